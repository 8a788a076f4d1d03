#!/usr/bin/env node
// Runs the studio, the studio with WebKit's default settings, the bare WebKitGTK
// baseline and a Chromium app window alternately (A B C D A B C D ...) under one Xvfb,
// reports medians and ratios, compares the studio's window with the defaults' window
// pixel by pixel, and regenerates bench/report/.
//
// Method
// - The WebKit programs are started by this driver with LD_PRELOAD=<probe> (probe.cpp):
//   the probe adds a user script that, after the window's load event, waits two
//   animation frames and posts "paint" to the UI process, which writes a
//   CLOCK_MONOTONIC stamp to a pipe. exec -> first paint is that stamp minus the
//   stamp taken here right before spawn (same clock). Neither program is changed,
//   the shipping build of the studio is measured, and both get the identical probe.
//   "defaults" is the same studio executable with CDM_BENCH_ENGINE_DEFAULTS=1: the
//   probe hands the app's own engine tuning a detached settings object.
// - Chromium (/usr/bin/chromium --app, fresh profile folder, 1180x760) loads the same
//   page from a loopback HTTP server run by this driver; the server puts the same
//   paint script at the top of <head> and the script posts its messages to a second
//   loopback port, stamped here on arrival (same clock).
// - Memory: VmHWM (peak RSS) and Pss (smaps_rollup) of every process in the program's
//   tree (for Chromium also the processes that name its profile folder, i.e. the crash
//   handler), read one second after first paint (start-up runs) and again at the end
//   of the call workload (workload runs).
// - Calls: after first paint the page runs page_workload.js: N sequential calls, N
//   issued at once, then 50 x 1 MiB raw-bytes calls; the studio through
//   window.__HOST__.bridge.call, the baseline and Chromium through fetch POST echoes.
//
// Usage: node compare.mjs --app EXE --bare EXE --probe SO [--chromium EXE | --no-chromium]
//          [--microbench EXE] [--runs N] [--workload-runs N] [--shot-runs N] [--calls N]
//          [--report DIR] [--smoke]
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");

// ---------------------------------------------------------------- arguments
const args = { runs: 10, workloadRuns: 5, shotRuns: 2, calls: 10000, bytes: 50, byteSize: 1 << 20,
  chromium: fs.existsSync("/usr/bin/chromium") ? "/usr/bin/chromium" : null };
{
  const a = process.argv.slice(2);
  for (let i = 0; i < a.length; i++) {
    const k = a[i];
    const v = () => a[++i];
    if (k === "--app") args.app = v();
    else if (k === "--bare") args.bare = v();
    else if (k === "--probe") args.probe = v();
    else if (k === "--microbench") args.microbench = v();
    else if (k === "--chromium") args.chromium = v();
    else if (k === "--no-chromium") args.chromium = null;
    else if (k === "--shot-runs") args.shotRuns = +v();
    else if (k === "--runs") args.runs = +v();
    else if (k === "--workload-runs") args.workloadRuns = +v();
    else if (k === "--calls") args.calls = +v();
    else if (k === "--report") args.report = v();
    else if (k === "--smoke") args.smoke = true;
    // Rewrite the report (notes included) from a saved results.json, without running.
    else if (k === "--render") args.render = v();
    // Extra environment for one side (experiments: e.g. --bare-env WEBKIT_DISABLE_COMPOSITING_MODE=1).
    else if (k === "--app-env" || k === "--bare-env") {
      const [name, ...value] = v().split("=");
      (args[k === "--app-env" ? "appEnv" : "bareEnv"] ??= {})[name] = value.join("=");
    }
    // Leave the defaults side out (faster experiments).
    else if (k === "--no-defaults") args.noDefaults = true;
    else { console.error(`unknown argument ${k}`); process.exit(2); }
  }
  if (args.smoke) Object.assign(args, { runs: 0, workloadRuns: 1, shotRuns: 0, calls: 300, bytes: 3, chromium: null });
  if (!args.render && (!args.bare || !args.probe || (!args.smoke && !args.app))) {
    console.error("usage: compare.mjs --app EXE --bare EXE --probe SO [--microbench EXE] [--runs N] " +
      "[--workload-runs N] [--calls N] [--report DIR] [--smoke]");
    process.exit(2);
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nowNs = () => process.hrtime.bigint(); // CLOCK_MONOTONIC, like the probe
const median = (xs) => {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!s.length) return NaN;
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const log = (...m) => console.error("[compare]", ...m);

// ---------------------------------------------------------------- Xvfb
const started = new Set(); // PIDs this driver started, ended by PID on exit
async function startXvfb() {
  for (let n = 90; n < 140; n++) {
    if (fs.existsSync(`/tmp/.X11-unix/X${n}`) || fs.existsSync(`/tmp/.X${n}-lock`)) continue;
    const x = spawn("Xvfb", [`:${n}`, "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"],
      { stdio: "ignore" });
    started.add(x.pid);
    for (let i = 0; i < 100; i++) {
      if (fs.existsSync(`/tmp/.X11-unix/X${n}`)) return { display: `:${n}`, proc: x };
      if (x.exitCode !== null) break;
      await sleep(50);
    }
    try { process.kill(x.pid); } catch {}
    started.delete(x.pid);
  }
  throw new Error("could not start Xvfb");
}
function endStarted() {
  for (const pid of started) { try { process.kill(pid, "SIGTERM"); } catch {} }
}
process.on("exit", endStarted);
for (const s of ["SIGINT", "SIGTERM"]) process.on(s, () => { endStarted(); process.exit(130); });

// ---------------------------------------------------------------- /proc
function procTable() {
  const t = new Map();
  for (const d of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      const comm = stat.slice(stat.indexOf("(") + 1, close);
      const ppid = +stat.slice(close + 2).split(" ")[1];
      t.set(+d, { pid: +d, ppid, comm });
    } catch {}
  }
  return t;
}
function cmdline(pid) {
  try { return fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0"); } catch { return []; }
}
// The program's processes: the started one, everything below it, and (Chromium)
// every process whose command line names `marker` (its crash handler leaves the tree).
function programTree(pid, marker = null) {
  const t = procTable();
  const out = new Map();
  const walk = (p) => { for (const e of t.values()) if (e.ppid === p && !out.has(e.pid)) { out.set(e.pid, e); walk(e.pid); } };
  if (t.has(pid)) out.set(pid, t.get(pid));
  walk(pid);
  if (marker) for (const e of t.values()) if (!out.has(e.pid) && cmdline(e.pid).some((a) => a.includes(marker))) { out.set(e.pid, e); walk(e.pid); }
  return [...out.values()];
}
function descendants(pid) { return programTree(pid).filter((e) => e.pid !== pid); }
function statusKb(pid, field) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"));
    return m ? +m[1] : NaN;
  } catch { return NaN; }
}
function pssKb(pid) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
    return m ? +m[1] : NaN;
  } catch { return NaN; }
}
// What role a process plays: "ui"/"web"/"network" for WebKit, "browser"/"renderer"/
// "gpu"/"utility"/"zygote"/"crashpad" for Chromium, "other" otherwise.
function roleOf(e, rootPid) {
  if (e.pid === rootPid) return e.comm.startsWith("chrom") ? "browser" : "ui";
  if (e.comm.startsWith("WebKitWebProc")) return "web";
  if (e.comm.startsWith("WebKitNetwork")) return "network";
  // Chromium rewrites its command lines into one string: look for the switch anywhere
  // (every child names the crash handler's pid, so the handler is told by its program).
  const line = cmdline(e.pid).join(" ");
  const type = (line.match(/--type=(\S+)/) || [])[1];
  if (e.comm.includes("crashpad") || /^\S*chrome_crashpad_handler/.test(line)) return "crashpad";
  if (type === "gpu-process") return "gpu";
  if (type) return type;
  return "other";
}
// Memory of the whole program, in MiB: peak RSS (VmHWM) and PSS, total and per role.
function treeMemory(pid, marker = null) {
  const r = { total: 0, pss: 0, rssNow: 0, processes: 0, byRole: {}, pssByRole: {} };
  for (const e of programTree(pid, marker)) {
    const hwm = statusKb(e.pid, "VmHWM") / 1024;
    if (!Number.isFinite(hwm)) continue;  // a kernel thread or gone already
    const pss = pssKb(e.pid) / 1024;
    const role = roleOf(e, pid);
    r.total += hwm;
    r.rssNow += statusKb(e.pid, "VmRSS") / 1024 || 0;
    r.pss += Number.isFinite(pss) ? pss : 0;
    r.byRole[role] = (r.byRole[role] ?? 0) + hwm;
    r.pssByRole[role] = (r.pssByRole[role] ?? 0) + (Number.isFinite(pss) ? pss : 0);
    r.processes++;
  }
  // The WebKit names used by the detail rows.
  r.ui = r.byRole.ui ?? NaN; r.web = r.byRole.web ?? NaN; r.network = r.byRole.network ?? NaN;
  return r;
}

// CPU time (user + system, ms) of the program's processes, total and per role.
const clockTick = 1000 / (+sh("getconf", ["CLK_TCK"]) || 100);
function cpuMs(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return (+f[11] + +f[12]) * clockTick; // utime, stime
  } catch { return NaN; }
}
function cpuTree(pid, marker = null) {
  const r = { ui: 0, web: 0, network: 0, total: 0 };
  for (const e of programTree(pid, marker)) {
    const ms = cpuMs(e.pid);
    if (!Number.isFinite(ms)) continue;
    const role = roleOf(e, pid);
    r[role] = (r[role] ?? 0) + ms;
    r.total += ms;
  }
  return r;
}
const cpuDelta = (a, b) => Object.fromEntries(Object.keys(b).map((k) => [k, b[k] - (a[k] ?? 0)]));

// ---------------------------------------------------------------- one launch
// Reads "<ns> <message>" lines (the probe's pipe) or single messages (Chromium's
// posts) into `events` and `marks`; `wake` is called on every message.
function collector(rootPid, marker) {
  const c = { events: {}, marks: {}, wake: () => {}, exited: false };
  c.message = (ns, msg) => {
    const word = msg.split(" ", 1)[0];
    if (word === "mark") { c.marks[msg.slice(5)] = cpuTree(rootPid(), marker); return c.wake(); }
    if (word === "paint" && !c.marks.paint) c.marks.paint = cpuTree(rootPid(), marker);
    if (!(word in c.events)) c.events[word] = { ns, text: msg.slice(word.length + 1) };
    c.wake();
  };
  return c;
}

// Waits for first paint (and the script's result when asked), then measures.
async function observe(c, name, t0, { untilResult, settleMs, timeoutMs, rootPid, marker, stderr }) {
  const deadline = Date.now() + timeoutMs;
  const waitFor = async (cond) => {
    while (!cond()) {
      if (c.exited) throw new Error(`${name} ended early: ${stderr().slice(-2000)}`);
      if (Date.now() > deadline) throw new Error(`${name}: timed out; events ${JSON.stringify(Object.keys(c.events))}; stderr ${stderr().slice(-2000)}`);
      await new Promise((r) => { c.wake = r; setTimeout(r, 100); });
    }
  };
  await waitFor(() => "paint" in c.events);
  if (untilResult) await waitFor(() => "result" in c.events || "error" in c.events);
  else await sleep(settleMs);
  const rss = treeMemory(rootPid, marker);
  // CPU per phase: ms of CPU per process between a phase's two marks.
  const cpu = {};
  for (const phase of ["sequential", "burst", "bytes"]) {
    const a = c.marks[phase], b = c.marks[phase + "-end"];
    if (a && b) cpu[phase] = cpuDelta(a, b);
  }
  const events = Object.fromEntries(Object.entries(c.events).map(([k, e]) => [k, { ms: Number(e.ns - t0) / 1e6, text: e.text }]));
  return { events, rss, cpu, cpuAtPaint: c.marks.paint };
}

// A WebKit program with the probe. `script` is evaluated after paint; `shot` names
// the PNG file a "shot" message saves the window to.
async function launchWebkit(exe, display, { script = null, shot = null, untilResult = false, settleMs = 1000, timeoutMs = 60000, extraEnv = {} }) {
  const env = { ...process.env, ...extraEnv, DISPLAY: display, LD_PRELOAD: args.probe, CDM_BENCH_FD: "3",
    XDG_DATA_HOME: path.join(sandbox, "data"), XDG_CACHE_HOME: path.join(sandbox, "cache"),
    XDG_CONFIG_HOME: path.join(sandbox, "config"), XDG_STATE_HOME: path.join(sandbox, "state") };
  delete env.WAYLAND_DISPLAY;
  if (script) env.CDM_BENCH_SCRIPT = script;
  if (shot) env.CDM_BENCH_SHOT = shot;
  const t0 = nowNs();
  const child = spawn(exe, [], { env, stdio: ["ignore", "ignore", "pipe", "pipe"] });
  started.add(child.pid);
  let stderr = "";
  child.stderr.on("data", (d) => { if (stderr.length < 20000) stderr += d; });
  const c = collector(() => child.pid, null);
  let buf = "";
  child.stdio[3].on("data", (d) => {
    buf += d;
    let nl;
    while ((nl = buf.indexOf("\n")) >= 0) {
      const line = buf.slice(0, nl);
      buf = buf.slice(nl + 1);
      const sp = line.indexOf(" ");
      c.message(BigInt(line.slice(0, sp)), line.slice(sp + 1));
    }
  });
  child.on("exit", () => { c.exited = true; c.wake(); });
  try {
    const r = await observe(c, path.basename(exe), t0, { untilResult, settleMs, timeoutMs, rootPid: child.pid, stderr: () => stderr });
    return { ...r, stderr };
  } finally {
    await stop(child);
  }
}

// ---------------------------------------------------------------- Chromium
// One loopback server for the page and the echo, one for the paint script's messages
// (its own port, so that they never queue behind the page's own requests).
const chromiumState = { current: null, page: null, workload: null };
async function startChromiumServers() {
  const http = await import("node:http");
  const listen = (handler) => new Promise((resolve) => {
    const server = http.createServer(handler);
    server.keepAliveTimeout = 60000;
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
  const probe = await listen((req, res) => {
    const chunks = [];
    req.on("data", (d) => chunks.push(d));
    req.on("end", () => {
      const ns = nowNs();
      res.writeHead(204, { "Access-Control-Allow-Origin": "*" });
      res.end();
      if (req.method === "POST" && chromiumState.current) chromiumState.current.message(ns, Buffer.concat(chunks).toString("utf8").replace(/\n/g, " "));
    });
  });
  const page = await listen((req, res) => {
    if (req.method === "POST" && req.url === "/echo") {
      const chunks = [];
      req.on("data", (d) => chunks.push(d));
      req.on("end", () => {
        const body = Buffer.concat(chunks);
        res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": body.length });
        res.end(body);
      });
      return;
    }
    if (req.method === "GET" && req.url === "/workload.js" && chromiumState.workload) {
      res.writeHead(200, { "Content-Type": "text/javascript", "Cache-Control": "no-store" });
      return res.end(chromiumState.workload);
    }
    if (req.method === "GET" && (req.url === "/" || req.url === "/index.html")) {
      const run = chromiumState.current?.run ? "true" : "false";
      const html = chromiumState.page.replace("<head>", `<head><script>${chromiumPaintScript(probe.address().port, run)}</script>`);
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
      return res.end(html);
    }
    res.writeHead(404);
    res.end();
  });
  chromiumState.page = fs.readFileSync(path.join(root, "ui/index.html"), "utf8");
  chromiumState.url = `http://127.0.0.1:${page.address().port}/`;
  return [page, probe];
}
// The same paint signal as the probe's user script, posting to the probe port.
function chromiumPaintScript(port, run) {
  return `(function () {
  if (window.top !== window) return;
  const target = "http://127.0.0.1:${port}/probe";
  const post = (m) => { fetch(target, { method: "POST", body: String(m), mode: "no-cors", keepalive: true }).catch(() => {}); };
  window.webkit = { messageHandlers: { cdmBenchProbe: { postMessage: post } } };
  post("script " + document.readyState);
  const paint = () => requestAnimationFrame(() => requestAnimationFrame(() => {
    post("paint");
    if (${run}) { const s = document.createElement("script"); s.src = "/workload.js"; document.head.appendChild(s); }
  }));
  window.addEventListener("load", () => { post("load-finished"); paint(); }, { once: true });
})();`;
}
async function launchChromium(exe, display, { script = null, untilResult = false, settleMs = 1000, timeoutMs = 60000 }) {
  const profile = path.join(sandbox, "chromium-profile");
  const argv = [`--user-data-dir=${profile}`, `--app=${chromiumState.url}`, "--window-size=1180,760",
    "--no-first-run", "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
    "--password-store=basic", "--ozone-platform=x11"];
  if (process.getuid?.() === 0) argv.push("--no-sandbox");  // Chromium refuses to start as root otherwise
  const env = { ...process.env, DISPLAY: display, XDG_DATA_HOME: path.join(sandbox, "data"),
    XDG_CACHE_HOME: path.join(sandbox, "cache"), XDG_CONFIG_HOME: path.join(sandbox, "config"), XDG_STATE_HOME: path.join(sandbox, "state") };
  delete env.WAYLAND_DISPLAY;
  chromiumState.workload = script ? fs.readFileSync(script, "utf8") : null;
  let child = null;
  const c = collector(() => child.pid, profile);
  c.run = Boolean(script);
  chromiumState.current = c;
  const t0 = nowNs();
  child = spawn(exe, argv, { env, stdio: ["ignore", "ignore", "pipe"] });
  started.add(child.pid);
  let stderr = "";
  child.stderr.on("data", (d) => { if (stderr.length < 20000) stderr += d; });
  child.on("exit", () => { c.exited = true; c.wake(); });
  try {
    return { ...(await observe(c, "chromium", t0, { untilResult, settleMs, timeoutMs, rootPid: child.pid, marker: profile, stderr: () => stderr })), stderr };
  } finally {
    chromiumState.current = null;
    await stop(child, profile);
  }
}

async function stop(child, marker = null) {
  const kids = programTree(child.pid, marker).filter((e) => e.pid !== child.pid);
  if (child.exitCode === null) {
    try { process.kill(child.pid, "SIGTERM"); } catch {}
    for (let i = 0; i < 100 && child.exitCode === null && child.signalCode === null; i++) await sleep(50);
    if (child.exitCode === null && child.signalCode === null) { try { process.kill(child.pid, "SIGKILL"); } catch {} }
  }
  started.delete(child.pid);
  // Its other processes end when the main one is gone; wait for them so that runs do
  // not overlap. Only the started program's own processes are touched.
  for (let i = 0; i < 100; i++) {
    if (kids.every((k) => !fs.existsSync(`/proc/${k.pid}`))) return;
    await sleep(50);
  }
  for (const k of kids) { try { process.kill(k.pid, "SIGKILL"); } catch {} }
}

// ---------------------------------------------------------------- sizes
function strippedSize(exe) {
  const tmp = path.join(sandbox, "stripped-" + path.basename(exe));
  execFileSync("strip", ["-o", tmp, exe]);
  return fs.statSync(tmp).size;
}
function compressedPageSize() {
  // The studio's own embedded stream, as its asset map holds it (the microbenchmark
  // links the same library); without it, ui/index.html compressed here at quality 11.
  if (args.microbench && fs.existsSync(args.microbench)) {
    try {
      const j = JSON.parse(execFileSync(args.microbench, ["--page-sizes"], { encoding: "utf8" }));
      return { compressed: j.compressed, page: j.decoded, compressedSource: "embedded in the app" };
    } catch {}
  }
  const html = fs.readFileSync(path.join(root, "ui/index.html"));
  const out = zlib.brotliCompressSync(html, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } });
  return { compressed: out.length, page: html.length, compressedSource: "ui/index.html at Brotli quality 11" };
}

// ---------------------------------------------------------------- machine
function sh(cmd, argv) { try { return execFileSync(cmd, argv, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim(); } catch { return "?"; } }
function machine() {
  const cpu = (fs.readFileSync("/proc/cpuinfo", "utf8").match(/^model name\s*:\s*(.*)$/m) || [])[1] || "?";
  const memKb = +((fs.readFileSync("/proc/meminfo", "utf8").match(/^MemTotal:\s+(\d+)/m) || [])[1] || 0);
  return {
    date: new Date().toISOString().replace(/\.\d+Z$/, "Z"),
    nproc: sh("nproc", []),
    cpu,
    memory: `${(memKb / 1048576).toFixed(1)} GiB`,
    webkitgtk: sh("pkg-config", ["--modversion", "webkit2gtk-4.1"]),
    gtk: sh("pkg-config", ["--modversion", "gtk+-3.0"]),
    kernel: os.release(),
    os: (fs.existsSync("/etc/os-release") && (fs.readFileSync("/etc/os-release", "utf8").match(/^PRETTY_NAME="?(.*?)"?$/m) || [])[1]) || "?",
  };
}

// ---------------------------------------------------------------- PNG
// Enough PNG for the window shots: 8-bit RGB/RGBA, not interlaced, in and out.
function readPng(file) {
  const b = fs.readFileSync(file);
  let o = 8, w = 0, h = 0, type = 0;
  const idat = [];
  while (o < b.length) {
    const len = b.readUInt32BE(o), kind = b.toString("ascii", o + 4, o + 8), data = b.subarray(o + 8, o + 8 + len);
    if (kind === "IHDR") {
      w = data.readUInt32BE(0); h = data.readUInt32BE(4); type = data[9];
      if (data[8] !== 8 || (type !== 2 && type !== 6) || data[12] !== 0) throw new Error(`${file}: unsupported PNG`);
    } else if (kind === "IDAT") idat.push(data);
    o += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = w * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const px = Buffer.alloc(w * h * 3);
  const prev = Buffer.alloc(stride), cur = Buffer.alloc(stride);
  for (let y = 0; y < h; y++) {
    const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? cur[i - bpp] : 0, up = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let v = line[i];
      if (f === 1) v += a;
      else if (f === 2) v += up;
      else if (f === 3) v += (a + up) >> 1;
      else if (f === 4) { const p = a + up - c, pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c); v += pa <= pb && pa <= pc ? a : pb <= pc ? up : c; }
      cur[i] = v & 255;
    }
    for (let x = 0; x < w; x++) for (let k = 0; k < 3; k++) px[(y * w + x) * 3 + k] = cur[x * bpp + k];
    cur.copy(prev);
  }
  return { w, h, px };
}
function writePng(file, { w, h, px }) {
  const chunk = (kind, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(kind, "ascii"), data]);
    const crc = Buffer.alloc(4); crc.writeUInt32BE(zlib.crc32(body) >>> 0);
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0); ihdr.writeUInt32BE(h, 4); ihdr[8] = 8; ihdr[9] = 2;
  const raw = Buffer.alloc(h * (w * 3 + 1));
  for (let y = 0; y < h; y++) px.copy(raw, y * (w * 3 + 1) + 1, y * w * 3, (y + 1) * w * 3);
  fs.writeFileSync(file, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw, { level: 9 })), chunk("IEND", Buffer.alloc(0))]));
}

// "Nothing visible changed": a pixel passes when no channel differs by more than
// 1 % (2.55 of 255, i.e. by 3 or more); the comparison passes when at most
// SHOT_TOLERANCE.share of the window's pixels fail and none is off by more than
// SHOT_TOLERANCE.maxChannel. Painting without the GPU rounds anti-aliased edges
// (rounded corners, some glyph edges) differently by up to about 30/255; a changed
// glyph, border, colour or a shift by one pixel is off by 100/255 and more.
const SHOT_TOLERANCE = { channel: 3, share: 0.002, maxChannel: 64 };
function comparePixels(a, b) {
  if (a.w !== b.w || a.h !== b.h) return { sameSize: false, pass: false, size: `${a.w}x${a.h} vs ${b.w}x${b.h}` };
  let differ = 0, over = 0, max = 0, sum = 0;
  const n = a.w * a.h;
  for (let i = 0; i < n; i++) {
    let d = 0;
    for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(a.px[i * 3 + k] - b.px[i * 3 + k]));
    if (d > 0) differ++;
    if (d >= SHOT_TOLERANCE.channel) over++;
    if (d > max) max = d;
    sum += d;
  }
  return { sameSize: true, size: `${a.w}x${a.h}`, pixels: n, differ, over, overShare: over / n, maxChannel: max, meanChannel: sum / n,
    pass: over / n <= SHOT_TOLERANCE.share && max <= SHOT_TOLERANCE.maxChannel };
}
// The defaults' window dimmed to grey, with every pixel over the threshold in red.
function diffImage(a, b) {
  const px = Buffer.alloc(a.px.length);
  for (let i = 0; i < a.w * a.h; i++) {
    let d = 0;
    for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(a.px[i * 3 + k] - b.px[i * 3 + k]));
    const g = Math.round((b.px[i * 3] + b.px[i * 3 + 1] + b.px[i * 3 + 2]) / 3 * 0.35);
    if (d >= SHOT_TOLERANCE.channel) { px[i * 3] = 255; px[i * 3 + 1] = 32; px[i * 3 + 2] = 32; }
    else px[i * 3] = px[i * 3 + 1] = px[i * 3 + 2] = g;
  }
  return { w: a.w, h: a.h, px };
}

// ---------------------------------------------------------------- main
const sandbox = fs.mkdtempSync(path.join(os.tmpdir(), "cdm-compare-"));
const SIDES = {
  app: "the studio as shipped",
  defaults: "the same studio with WebKit's default settings",
  bare: "bare WebKitGTK",
  chromium: "Chromium --app",
};

async function main() {
  const { display } = await startXvfb();
  log(`Xvfb on ${display}; sandbox ${sandbox}`);
  const sides = args.smoke ? [["bare", args.bare]]
    : [["app", args.app], ...(args.noDefaults ? [] : [["defaults", args.app]]), ["bare", args.bare],
       ...(args.chromium ? [["chromium", args.chromium]] : [])];
  const envOf = (name) => ({ ...(name === "bare" ? args.bareEnv : args.appEnv),
    ...(name === "defaults" ? { CDM_BENCH_ENGINE_DEFAULTS: "1" } : {}) });
  let servers = [];
  if (sides.some(([n]) => n === "chromium")) servers = await startChromiumServers();
  const launch = (name, exe, opts) => name === "chromium" ? launchChromium(exe, display, opts)
    : launchWebkit(exe, display, { ...opts, extraEnv: envOf(name) });

  try {
    const scriptPath = path.join(sandbox, "workload.js");
    fs.writeFileSync(scriptPath,
      `const CDM_BENCH = ${JSON.stringify({ calls: args.calls, bytes: args.bytes, byteSize: args.byteSize, burstTimeoutMs: 120000 })};\n` +
      fs.readFileSync(path.join(here, "page_workload.js"), "utf8"));

    // Warm-up: one discarded start of each (profile folders, page cache, disk cache).
    if (!args.smoke) for (const [name, exe] of sides) { log(`warm-up ${name}`); await launch(name, exe, {}); }

    const startup = Object.fromEntries(sides.map(([n]) => [n, []]));
    for (let i = 0; i < args.runs; i++) {
      for (const [name, exe] of sides) {
        const r = await launch(name, exe, {});
        const e = r.events;
        startup[name].push({ paint: e.paint.ms, loadUri: e["load-uri"]?.ms, cpuBeforeLoadUri: parseFloat(e["load-uri"]?.text),
          loaded: e.loaded?.ms, cpuLoading: parseFloat(e.loaded?.text), script: e.script?.ms,
          loadFinished: e["load-finished"]?.ms, rss: r.rss, cpu: r.cpuAtPaint });
        log(`start-up ${i + 1}/${args.runs} ${name}: paint ${e.paint.ms.toFixed(0)} ms, ` +
          `peak rss ${r.rss.total.toFixed(0)} MiB, pss ${r.rss.pss.toFixed(0)} MiB over ${r.rss.processes} processes`);
      }
    }

    const workload = Object.fromEntries(sides.map(([n]) => [n, []]));
    for (let i = 0; i < args.workloadRuns; i++) {
      for (const [name, exe] of sides) {
        const r = await launch(name, exe, { script: scriptPath, untilResult: true, timeoutMs: 400000 });
        if (r.events.error) throw new Error(`${name} workload failed: ${r.events.error.text}`);
        const w = JSON.parse(r.events.result.text);
        w.rss = r.rss;
        w.cpu = r.cpu;
        workload[name].push(w);
        log(`workload ${i + 1}/${args.workloadRuns} ${name}: seq ${w.sequential_ms.toFixed(0)} ms ` +
          `(${w.sequential_ok} ok), burst ${w.burst_ms.toFixed(0)} ms (${w.burst_settled} settled, ${w.burst_ok} ok, ` +
          `${w.burst_settled_twice} twice${w.burst_rejected ? `, ${w.burst_rejected} rejected: ${w.burst_first_rejection}` : ""}), bytes ${w.bytes_ms.toFixed(0)} ms (${w.bytes_ok} ok), stray ${w.stray_warnings}`);
      }
    }

    if (args.smoke) {
      const w = workload.bare[0];
      const ok = w.sequential_ok === args.calls && w.burst_ok === args.calls && w.bytes_ok === args.bytes;
      console.log(ok ? "1 passed, 0 failed" : "0 passed, 1 failed");
      return ok ? 0 : 1;
    }

    // The window after a run of the page's own ingestion, tuned vs WebKit's defaults.
    const shots = { app: [], defaults: [] };
    if (args.shotRuns > 0 && !args.noDefaults) {
      const folder = path.join(sandbox, "documents");
      fs.mkdirSync(folder, { recursive: true });
      for (const f of ["invoice-2024-001.pdf", "statement-nov.pdf", "claim-3.pdf", "notes.txt"]) fs.writeFileSync(path.join(folder, f), "x");
      const shotScript = path.join(sandbox, "ui_run.js");
      fs.writeFileSync(shotScript, `const CDM_SHOT = ${JSON.stringify({ folder })};\n` + fs.readFileSync(path.join(here, "ui_run.js"), "utf8"));
      for (let i = 0; i < args.shotRuns; i++) {
        for (const name of ["app", "defaults"]) {
          const file = path.join(sandbox, `shot-${name}-${i}.png`);
          const r = await launchWebkit(args.app, display, { script: shotScript, shot: file, untilResult: true, extraEnv: envOf(name) });
          if (r.events.error) throw new Error(`${name} screenshot run failed: ${r.events.error.text}`);
          log(`screenshot ${i + 1}/${args.shotRuns} ${name}: ${r.events.shot?.text} ${r.events.result?.text}`);
          shots[name].push(file);
        }
      }
    }
    let pixels = null;
    if (shots.app.length && shots.defaults.length) {
      const img = (f) => readPng(f);
      const a = img(shots.app[0]), d = img(shots.defaults[0]);
      pixels = { tolerance: SHOT_TOLERANCE, tunedVsDefaults: comparePixels(a, d), images: { a, d } };
      if (shots.app.length > 1) pixels.appVsApp = comparePixels(a, img(shots.app[1]));
      if (shots.defaults.length > 1) pixels.defaultsVsDefaults = comparePixels(d, img(shots.defaults[1]));
      // Every tuned shot against every defaults shot: the worst one counts.
      pixels.all = [];
      for (const fa of shots.app) for (const fd of shots.defaults) pixels.all.push(comparePixels(img(fa), img(fd)));
      pixels.pass = pixels.all.every((c) => c.pass);
    }

    // ------------------------------------------------------------ figures
    const names = sides.map(([n]) => n);
    const rows = [];
    const add = (metric, unit, pick, targets = [], detail = false) => {
      const v = {};
      for (const n of names) v[n] = pick(n);
      rows.push({ metric, unit, v, targets, detail });
    };
    const med = (f) => (n) => median(startup[n].map(f));
    const wmed = (f) => (n) => median(workload[n].map(f));
    const T = (num, den, max) => ({ num, den, max });
    // Targets: the tuned app against the bare window and Chromium; the app with WebKit's
    // defaults against the bare window (the earlier targets).
    add("exec -> first paint", "ms", med((r) => r.paint), [T("app", "bare", 0.85), T("defaults", "bare", 1.10)]);
    add("peak RSS, whole process tree, 1 s after first paint", "MiB", med((r) => r.rss.total),
      [T("app", "bare", 0.80), T("app", "chromium", 0.60), T("defaults", "bare", 1.10)]);
    add(`${args.calls} sequential calls (app: query_cdm_matrix; bare, Chromium: echo)`, "ms", wmed((w) => w.sequential_ms),
      [T("app", "bare", 1.05), T("defaults", "bare", 1.20)]);
    add(`${args.calls} calls issued at once, until all settle`, "ms", wmed((w) => w.burst_ms), [T("app", "bare", 1.10), T("defaults", "bare", 1.25)]);
    // Details: where the time and the memory go.
    add(`calls of the burst answered, each with its own answer (of ${args.calls})`, "", wmed((w) => w.burst_ok), [], true);
    add("PSS, whole process tree, 1 s after first paint", "MiB", med((r) => r.rss.pss), [], true);
    add("processes in the tree", "", med((r) => r.rss.processes), [], true);
    const roles = [...new Set(names.flatMap((n) => startup[n].flatMap((r) => Object.keys(r.rss.byRole))))];
    for (const role of roles)
      add(`peak RSS 1 s after first paint, ${role} process(es)`, "MiB", med((r) => r.rss.byRole[role] ?? NaN), [], true);
    add("peak RSS, whole process tree, after the call workload", "MiB", wmed((w) => w.rss.total), [], true);
    add(`${args.bytes} x 1 MiB raw bytes (app: refused with the bytes detail; bare, Chromium: echoed)`, "ms", wmed((w) => w.bytes_ms), [], true);
    add("exec -> load-uri called", "ms", med((r) => r.loadUri), [], true);
    add("exec -> page script starts", "ms", med((r) => r.script), [], true);
    add("exec -> load finished", "ms", med((r) => r.loadFinished), [], true);
    add("exec -> libraries loaded (before main)", "ms", med((r) => r.loaded), [], true);
    add("CPU of the UI process loading its libraries (before main)", "ms", med((r) => r.cpuLoading), [], true);
    add("CPU of the UI process before load-uri", "ms", med((r) => r.cpuBeforeLoadUri), [], true);
    add("CPU until first paint, whole tree", "ms", med((r) => r.cpu?.total), [], true);
    for (const [proc, pname] of [["ui", "UI process"], ["web", "WebKitWebProcess"], ["network", "WebKitNetworkProcess"]])
      add(`CPU until first paint, ${pname}`, "ms", med((r) => r.cpu?.[proc] ?? NaN), [], true);
    for (const phase of ["sequential", "burst"]) {
      add(`CPU per ${phase} call, whole tree`, "us", wmed((w) => (w.cpu?.[phase]?.total ?? NaN) * 1000 / args.calls), [], true);
      for (const [proc, pname] of [["ui", "UI process"], ["web", "WebKitWebProcess"]])
        add(`CPU per ${phase} call, ${pname}`, "us", wmed((w) => (w.cpu?.[phase]?.[proc] ?? NaN) * 1000 / args.calls), [], true);
    }

    const correctness = {};
    for (const n of names) {
      const ws = workload[n];
      correctness[n] = {
        sequential: ws.every((w) => w.sequential_ok === args.calls),
        burst: ws.every((w) => !w.burst_timed_out && w.burst_settled === args.calls && w.burst_ok === args.calls && w.burst_settled_twice === 0),
        bytes: ws.every((w) => w.bytes_ok === args.bytes),
        stray: ws.reduce((k, w) => k + w.stray_warnings, 0),
        burstOk: ws.map((w) => w.burst_ok),
        burstRejected: ws.map((w) => w.burst_rejected ?? NaN),
        firstRejection: ws.map((w) => w.burst_first_rejection).find((x) => x) ?? null,
      };
    }

    const sizes = {
      app: strippedSize(args.app), bare: strippedSize(args.bare), appUnstripped: fs.statSync(args.app).size,
      ...compressedPageSize(),
    };

    let micro = null;
    if (args.microbench && fs.existsSync(args.microbench)) {
      log("microbenchmarks");
      const out = execFileSync(args.microbench, ["--benchmark_format=json", "--benchmark_min_time=0.2"],
        { encoding: "utf8", maxBuffer: 64 << 20, stdio: ["ignore", "pipe", "inherit"] });
      micro = JSON.parse(out).benchmarks.filter((b) => b.run_type !== "aggregate");
    }

    const images = pixels?.images;
    if (pixels) delete pixels.images;
    const rel = (p) => p && path.relative(root, p);
    const result = { machine: machine(), load: loadNote(), args: { ...args, app: rel(args.app), bare: rel(args.bare), probe: rel(args.probe), microbench: rel(args.microbench) },
      sides: names, rows, correctness, sizes, micro, pixels, chromiumVersion: args.chromium ? sh(args.chromium, ["--version"]) : null,
      raw: { startup, workload } };
    printTable(result);
    if (args.report) {
      writeReport(result, args.report);
      if (images) {
        writePng(path.join(args.report, "window-app.png"), images.a);
        writePng(path.join(args.report, "window-defaults.png"), images.d);
        writePng(path.join(args.report, "window-diff.png"), diffImage(images.a, images.d));
      }
    }
    return 0;
  } finally {
    for (const s of servers) s.close();
  }
}

// Other work on the machine while the benchmark ran (the load average at the end).
function loadNote() {
  try { return fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" "); } catch { return "?"; }
}

function fmt(x, d = 1) { return Number.isFinite(x) ? x.toFixed(d) : "n/a"; }
const ratioOf = (r, t) => r.v[t.num] / r.v[t.den];
const verdict = (r, t) => `${t.num}/${t.den} <= ${t.max.toFixed(2)}: ${fmt(ratioOf(r, t), 2)} ${ratioOf(r, t) <= t.max ? "met" : "MISSED"}`;
function printTable({ rows, sizes, correctness, sides, pixels }) {
  console.log("");
  console.log(`${"metric".padEnd(70)} ${sides.map((n) => n.padStart(9)).join(" ")} ${"app/bare".padStart(9)} ${"app/chr".padStart(9)}`);
  for (const r of rows) {
    if (r.detail && r === rows.find((x) => x.detail)) console.log("-- details");
    console.log(`${(r.metric + (r.unit ? " [" + r.unit + "]" : "")).slice(0, 70).padEnd(70)} ${sides.map((n) => fmt(r.v[n]).padStart(9)).join(" ")} ` +
      `${fmt(r.v.app / r.v.bare, 2).padStart(9)} ${fmt(r.v.app / r.v.chromium, 2).padStart(9)}`);
    for (const t of r.targets) console.log(`    target ${verdict(r, t)}`);
  }
  console.log(`stripped executable: app ${sizes.app} B (${fmt(sizes.app / 1048576, 3)} MiB, target <= 1 MiB ${sizes.app <= 1048576 ? "met" : "MISSED"}), bare ${sizes.bare} B`);
  console.log(`page: ${sizes.page} B, Brotli-compressed ${sizes.compressed} B (${sizes.compressedSource})`);
  for (const [n, c] of Object.entries(correctness))
    console.log(`${n}: sequential ${c.sequential ? "all correct" : "WRONG"}, burst ${c.burst ? "all settled once, all correct" : "LOSS or WRONG"}, bytes ${c.bytes ? "all as expected" : "WRONG"}, stray answers ${c.stray}`);
  if (pixels) console.log(`window, tuned vs defaults: ${describePixels(pixels.tunedVsDefaults)}; ${pixels.pass ? "within tolerance" : "OUTSIDE TOLERANCE"} in all ${pixels.all.length} pairs`);
}
function describePixels(c) {
  if (!c.sameSize) return `different sizes (${c.size})`;
  return `${c.size}, ${c.differ} pixels differ at all, ${c.over} (${fmt(c.overShare * 100, 3)} %) by 1 % or more, largest channel difference ${c.maxChannel}/255`;
}

function writeReport(result, dir) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "results.json"), JSON.stringify(result, null, 1) + "\n");
  const { machine: m, rows, sizes, correctness, micro, args: a, sides, pixels } = result;

  // Chart: every targeted ratio, with its target beside it.
  const shortName = ["start-up", "peak RSS", "sequential", "burst"];
  const colours = { "app/bare": "#3b82f6", "app/chromium": "#f59e0b", "defaults/bare": "#9ca3af" };
  const bars = [];
  let x = 0;
  rows.filter((r) => !r.detail).forEach((r, i) => {
    for (const t of r.targets) {
      const ratio = ratioOf(r, t);
      if (!Number.isFinite(ratio)) continue;
      bars.push(`${x} "${shortName[i] || r.metric}\\n${t.num}/${t.den}" ${fmt(ratio, 4)} ${t.max} 0x${colours[`${t.num}/${t.den}`].slice(1)}`);
      x++;
    }
    x += 0.6;
  });
  fs.writeFileSync(path.join(dir, "chart.dat"), bars.join("\n") + "\n");
  const gp = `set terminal pngcairo size 1100,520 font "DejaVu Sans,10"
set output "${path.join(dir, "comparison.png")}"
set title "Brelvanth CDM Studio: app/bare WebKitGTK, app/Chromium --app, app with WebKit defaults/bare (median; lower is better)\\n${m.date}, ${m.nproc} cores, WebKitGTK ${m.webkitgtk}"
set style fill solid 0.85 border -1
set boxwidth 0.8
set yrange [0:*]
set ylabel "ratio"
set grid ytics
set key top left
set xtics nomirror font ",9"
set bmargin 4
plot "${path.join(dir, "chart.dat")}" using 1:3:5:xtic(2) with boxes lc rgb variable notitle, \\
     "" using 1:($3/2):(sprintf("%.2f", $3)) with labels tc rgb "#ffffff" font ",11" notitle, \\
     "" using 1:4 with points pt 7 ps 1.4 lc rgb "#dc2626" title "target", \\
     1 with lines dt 2 lc rgb "#555555" title "ratio 1"
`;
  fs.writeFileSync(path.join(dir, "chart.gp"), gp);
  let chartOk = true;
  try { execFileSync("gnuplot", [path.join(dir, "chart.gp")], { stdio: "inherit" }); }
  catch (e) { chartOk = false; log(`gnuplot failed (${e.message}); the report has no chart`); }
  fs.rmSync(path.join(dir, "chart.gp"));
  fs.rmSync(path.join(dir, "chart.dat"));

  const L = [];
  L.push("# Studio vs bare WebKitGTK vs Chromium app window", "");
  L.push("Generated by `bash bench/app/run.sh` (bench/app/compare.mjs); do not edit by hand.", "");
  L.push(`- Date: ${m.date}`);
  L.push(`- Machine: ${m.nproc} cores (\`nproc\`), ${m.cpu}, ${m.memory} memory, ${m.os}, Linux ${m.kernel}; load average at the end ${result.load ?? "?"} (other engineers' builds and tests share the machine)`);
  L.push(`- WebKitGTK ${m.webkitgtk}, GTK ${m.gtk}${result.chromiumVersion ? `, ${result.chromiumVersion}` : ""}; all programs under one Xvfb (1600x1000x24), window 1180x760`);
  L.push(`- Programs: ${sides.map((n) => `**${n}** (${SIDES[n]})`).join(", ")}`);
  L.push(`- Runs: ${a.runs} start-ups and ${a.workloadRuns} call workloads per program, alternating ${sides.join(", ")}, ...; medians`, "");
  if (chartOk) L.push("![ratios](comparison.png)", "");
  const header = `| metric | ${sides.join(" | ")} | app/bare | app/chromium |`;
  const table = (list, withTargets) => {
    L.push(header + (withTargets ? " targets |" : ""), "|---|" + sides.map(() => "---:|").join("") + "---:|---:|" + (withTargets ? "---|" : ""));
    for (const r of list) {
      const t = r.targets.map((t) => `${t.num}/${t.den} ${fmt(ratioOf(r, t), 2)} <= ${t.max.toFixed(2)} ${ratioOf(r, t) <= t.max ? "met" : "**missed**"}`).join("<br>");
      L.push(`| ${r.metric}${r.unit ? ` [${r.unit}]` : ""} | ${sides.map((n) => fmt(r.v[n])).join(" | ")} | ${fmt(r.v.app / r.v.bare, 2)} | ${fmt(r.v.app / r.v.chromium, 2)} |` +
        (withTargets ? ` ${t} |` : ""));
    }
  };
  L.push("## Targets", "");
  table(rows.filter((r) => !r.detail), true);
  L.push(`| stripped executable [bytes] | ${sides.map((n) => (n === "app" || n === "defaults") ? sizes.app : n === "bare" ? sizes.bare : "").join(" | ")} | | | <= 1048576 ${sizes.app <= 1048576 ? "met" : "**missed**"} |`, "");
  L.push("## The window: tuned vs WebKit's defaults", "");
  if (pixels) {
    const tol = pixels.tolerance;
    L.push(`After a run of the page's own ingestion (its button, a folder of four files), the window as the X server shows it, ` +
      `saved by the probe, the app against the same app with WebKit's defaults. Tolerance: a pixel counts as different when a ` +
      `channel differs by ${tol.channel}/255 (1 %) or more; the comparison passes when at most ${fmt(tol.share * 100, 1)} % of the ` +
      `window's pixels differ and no channel anywhere is off by more than ${tol.maxChannel}/255 (a changed glyph, border or colour ` +
      `is off by far more).`, "");
    L.push(`- tuned vs defaults: ${describePixels(pixels.tunedVsDefaults)}`);
    if (pixels.appVsApp) L.push(`- tuned vs tuned (two runs): ${describePixels(pixels.appVsApp)}`);
    if (pixels.defaultsVsDefaults) L.push(`- defaults vs defaults (two runs): ${describePixels(pixels.defaultsVsDefaults)}`);
    L.push(`- verdict over all ${pixels.all.length} tuned/defaults pairs: ${pixels.pass ? "**within tolerance**" : "**outside tolerance**"} ` +
      `(worst: ${Math.max(...pixels.all.map((c) => c.over ?? Infinity))} pixels over 1 %, largest channel difference ${Math.max(...pixels.all.map((c) => c.maxChannel ?? Infinity))}/255)`, "");
    L.push("| app | app, WebKit defaults | differences (red) |", "|---|---|---|",
      "| ![app](window-app.png) | ![defaults](window-defaults.png) | ![diff](window-diff.png) |", "");
  } else L.push("Not run in this report.", "");
  L.push("## Details", "");
  table(rows.filter((r) => r.detail), false);
  L.push(`| page as embedded [bytes]: app Brotli, bare raw | ${sides.map((n) => (n === "app" || n === "defaults") ? sizes.compressed : n === "bare" ? sizes.page : "").join(" | ")} | ${fmt(sizes.compressed / sizes.page, 2)} | |`, "");
  L.push("Correctness of the call workloads (every run):", "");
  for (const [n, c] of Object.entries(correctness))
    L.push(`- ${n}: sequential ${c.sequential ? "all answers correct" : "**wrong answers**"}; ` +
      `burst ${c.burst ? "every call settled exactly once with its own answer" : `**not every call got its own answer** (correct answers per run: ${c.burstOk.join(", ")} of ${a.calls}` +
        `${c.firstRejection ? `; the others were rejected with \`${c.firstRejection}\`` : ""})`}; ` +
      `raw bytes ${c.bytes ? ((n === "app" || n === "defaults") ? "all refused with the bytes detail" : "all echoed intact") : "**unexpected outcome**"}; ` +
      `stray answers ${c.stray}`);
  L.push("");
  if (micro) {
    L.push("## Microbenchmarks (Google Benchmark, bench/app/microbench.cpp)", "");
    L.push("Calls: one at a time from dispatch() to the answer on a pool worker; \"in dispatch()\" is the part " +
      "the UI thread pays.", "");
    L.push("| benchmark | time per iteration | CPU per iteration (calling thread) | in dispatch() |", "|---|---:|---:|---:|");
    for (const b of micro)
      L.push(`| ${b.name} | ${fmt(b.real_time, 0)} ${b.time_unit} | ${fmt(b.cpu_time, 0)} ${b.time_unit} | ` +
        `${b.ui_thread_ns !== undefined ? fmt(b.ui_thread_ns, 0) + " ns" : ""} |`);
    L.push("");
  }
  L.push("## Method", "");
  L.push("- **app** is the studio's shipping build. **defaults** is the same executable with `CDM_BENCH_ENGINE_DEFAULTS=1`: the probe " +
    "hands the app's own `webkit_web_view_get_settings` call a detached settings object and skips the app's own `g_setenv` calls, so " +
    "the view runs with WebKit's default settings and environment.");
  L.push("- The bare baseline (bench/app/bare/bare.cpp) is a GTK 3 window with one WebKitWebView, WebKit's defaults and no application code. " +
    "It serves ui/index.html embedded **uncompressed** (the floor: no decode) from the custom scheme `bare://localhost/`, " +
    "answered at once on the UI thread, and answers `fetch` POSTs to `bare-ipc://localhost/echo` asynchronously on the UI " +
    "thread (body read with an async splice, then `webkit_uri_scheme_response_new` with status, content type and " +
    "`Access-Control-Allow-Origin`).");
  L.push("- The WebKit programs run with the same LD_PRELOAD probe " +
    "(bench/app/probe.cpp). Before the first page load the probe adds a user script that waits for the window's `load` " +
    "event and two `requestAnimationFrame`s and posts `paint` to the UI process, which stamps it with CLOCK_MONOTONIC; " +
    "the driver stamps the same clock right before spawning. The probe removes itself from the environment, so the " +
    "WebKit child processes run without it.");
  L.push("- Chromium: Debian's `/usr/bin/chromium` with `--app=http://127.0.0.1:PORT/ --window-size=1180,760 --user-data-dir=<fresh " +
    "folder under the run's temporary folder> --no-first-run --no-default-browser-check --disable-background-networking " +
    "--disable-component-update --password-store=basic --ozone-platform=x11`" + (process.getuid?.() === 0 ? " and `--no-sandbox` (the benchmark ran as root, where Chromium refuses to start without it)" : "") +
    ". A loopback HTTP server in the driver serves the same ui/index.html with the same paint script first in `<head>`, " +
    "and echoes POSTs to `/echo`; the script posts its messages to a second loopback port, stamped on arrival with the " +
    "same clock. One profile folder for all its runs, like the WebKit programs' XDG folders.");
  L.push("- Memory: peak RSS (VmHWM) and PSS (smaps_rollup) summed over every process of the program (the started process " +
    "and everything below it; for Chromium also every process naming its profile folder, i.e. the crash handler), " +
    "read 1 s after first paint. RSS counts shared pages once per process; PSS splits them.");
  L.push("- Calls run in the page (bench/app/page_workload.js, evaluated after first paint, 50 unmeasured warm-up " +
    "calls first): the studio calls `window.__HOST__.bridge.call('query_cdm_matrix', {query})` and checks each answer " +
    "sentence; the baseline and Chromium POST the same JSON with `fetch` and check the echo. The burst issues all calls in one go " +
    "and counts the settlements of every promise. Raw bytes: a 1 MiB `Uint8Array` per call.");
  L.push("- A warm-up start of each program comes first and is discarded; every run has fresh processes; XDG folders point " +
    "into one temporary folder shared by all runs.", "");
  const notes = path.join(here, "report-notes.md");
  if (fs.existsSync(notes)) L.push(fs.readFileSync(notes, "utf8").trim(), "");
  fs.writeFileSync(path.join(dir, "README.md"), L.join("\n"));
  log(`report written to ${dir}`);
}

let code = 1;
try {
  if (args.render) {
    const saved = JSON.parse(fs.readFileSync(args.render, "utf8"));
    printTable(saved);
    writeReport(saved, args.report ?? path.dirname(args.render));
    code = 0;
  } else code = await main();
}
catch (e) { console.error(e.stack || String(e)); code = 1; }
finally {
  endStarted();
  fs.rmSync(sandbox, { recursive: true, force: true });
}
process.exit(code);
