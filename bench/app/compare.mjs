#!/usr/bin/env node
// Runs the studio and the bare WebKitGTK baseline alternately (A B A B ...) under
// one Xvfb and reports medians and app/bare ratios; regenerates bench/report/.
//
// Method
// - Both programs are started by this driver with LD_PRELOAD=<probe> (probe.cpp):
//   the probe adds a user script that, after the window's load event, waits two
//   animation frames and posts "paint" to the UI process, which writes a
//   CLOCK_MONOTONIC stamp to a pipe. exec -> first paint is that stamp minus the
//   stamp taken here right before spawn (same clock). Neither program is changed,
//   the shipping build of the studio is measured, and both get the identical probe.
// - Peak RSS: VmHWM of the UI process plus every WebKit* process below it in the
//   process tree, read from /proc one second after first paint (start-up runs) and
//   again at the end of the call workload (workload runs).
// - Calls: after first paint the probe evaluates page_workload.js in the page: N
//   sequential calls, N issued at once, then 50 x 1 MiB raw-bytes calls; the studio
//   through window.__HOST__.bridge.call, the baseline through fetch POST echoes.
//
// Usage: node compare.mjs --app EXE --bare EXE --probe SO [--microbench EXE]
//          [--runs N] [--workload-runs N] [--calls N] [--report DIR] [--smoke]
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");

// ---------------------------------------------------------------- arguments
const args = { runs: 10, workloadRuns: 5, calls: 10000, bytes: 50, byteSize: 1 << 20 };
{
  const a = process.argv.slice(2);
  for (let i = 0; i < a.length; i++) {
    const k = a[i];
    const v = () => a[++i];
    if (k === "--app") args.app = v();
    else if (k === "--bare") args.bare = v();
    else if (k === "--probe") args.probe = v();
    else if (k === "--microbench") args.microbench = v();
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
    else { console.error(`unknown argument ${k}`); process.exit(2); }
  }
  if (args.smoke) Object.assign(args, { runs: 0, workloadRuns: 1, calls: 300, bytes: 3 });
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
function descendants(pid) {
  const t = procTable();
  const out = [];
  const walk = (p) => { for (const e of t.values()) if (e.ppid === p) { out.push(e); walk(e.pid); } };
  walk(pid);
  return out;
}
function statusKb(pid, field) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"));
    return m ? +m[1] : NaN;
  } catch { return NaN; }
}
// Peak RSS (VmHWM) of the UI process and of its WebKit child processes, in MiB.
function peakRss(pid) {
  const kids = descendants(pid).filter((e) => e.comm.startsWith("WebKit"));
  const r = { ui: statusKb(pid, "VmHWM") / 1024, web: 0, network: 0, other: 0 };
  for (const k of kids) {
    const mb = statusKb(k.pid, "VmHWM") / 1024;
    if (!Number.isFinite(mb)) continue;
    if (k.comm.startsWith("WebKitWebProc")) r.web += mb;
    else if (k.comm.startsWith("WebKitNetwork")) r.network += mb;
    else r.other += mb;
  }
  r.total = r.ui + r.web + r.network + r.other;
  r.processes = 1 + kids.length;
  return r;
}

// CPU time (user + system, ms) of the UI process and of its WebKit processes.
const clockTick = 1000 / (+sh("getconf", ["CLK_TCK"]) || 100);
function cpuMs(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return (+f[11] + +f[12]) * clockTick; // utime, stime
  } catch { return NaN; }
}
function cpuTree(pid) {
  const r = { ui: cpuMs(pid), web: 0, network: 0 };
  for (const k of descendants(pid)) {
    if (k.comm.startsWith("WebKitWebProc")) r.web += cpuMs(k.pid);
    else if (k.comm.startsWith("WebKitNetwork")) r.network += cpuMs(k.pid);
  }
  return r;
}

// ---------------------------------------------------------------- one launch
// Starts `exe` with the probe; resolves with the probe's events once `until`
// says so (or rejects on timeout / early exit). `script` is evaluated after paint.
async function launch(exe, display, { script = null, untilResult = false, settleMs = 1000, timeoutMs = 60000, extraEnv = {} }) {
  const env = { ...process.env, ...extraEnv, DISPLAY: display, LD_PRELOAD: args.probe, CDM_BENCH_FD: "3",
    XDG_DATA_HOME: path.join(sandbox, "data"), XDG_CACHE_HOME: path.join(sandbox, "cache"),
    XDG_CONFIG_HOME: path.join(sandbox, "config"), XDG_STATE_HOME: path.join(sandbox, "state") };
  delete env.WAYLAND_DISPLAY;
  if (script) env.CDM_BENCH_SCRIPT = script;
  const t0 = nowNs();
  const child = spawn(exe, [], { env, stdio: ["ignore", "ignore", "pipe", "pipe"] });
  started.add(child.pid);
  let stderr = "";
  child.stderr.on("data", (d) => { if (stderr.length < 20000) stderr += d; });
  const events = {};
  const marks = {};
  let buf = "";
  let wake = () => {};
  child.stdio[3].on("data", (d) => {
    buf += d;
    let nl;
    while ((nl = buf.indexOf("\n")) >= 0) {
      const line = buf.slice(0, nl);
      buf = buf.slice(nl + 1);
      const sp = line.indexOf(" ");
      const ns = BigInt(line.slice(0, sp));
      const msg = line.slice(sp + 1);
      const word = msg.split(" ", 1)[0];
      if (word === "mark") { marks[msg.slice(5)] = cpuTree(child.pid); continue; }
      if (word === "paint" && !marks.paint) marks.paint = cpuTree(child.pid);
      if (!(word in events)) events[word] = { ms: Number(ns - t0) / 1e6, text: msg.slice(word.length + 1) };
      wake();
    }
  });
  let exited = false;
  child.on("exit", () => { exited = true; wake(); });
  const deadline = Date.now() + timeoutMs;
  const waitFor = async (cond) => {
    while (!cond()) {
      if (exited) throw new Error(`${path.basename(exe)} ended early: ${stderr.slice(-2000)}`);
      if (Date.now() > deadline) throw new Error(`${path.basename(exe)}: timed out; events ${JSON.stringify(Object.keys(events))}; stderr ${stderr.slice(-2000)}`);
      await new Promise((r) => { wake = r; setTimeout(r, 100); });
    }
  };
  try {
    await waitFor(() => "paint" in events);
    if (untilResult) await waitFor(() => "result" in events || "error" in events);
    else await sleep(settleMs);
    const rss = peakRss(child.pid);
    // CPU per phase: ms of CPU per process between a phase's two marks.
    const cpu = {};
    for (const phase of ["sequential", "burst", "bytes"]) {
      const a = marks[phase], b = marks[phase + "-end"];
      if (a && b) cpu[phase] = { ui: b.ui - a.ui, web: b.web - a.web, network: b.network - a.network };
    }
    return { events, rss, cpu, cpuAtPaint: marks.paint, stderr };
  } finally {
    await stop(child);
  }
}

async function stop(child) {
  const kids = descendants(child.pid);
  if (child.exitCode === null) {
    try { process.kill(child.pid, "SIGTERM"); } catch {}
    for (let i = 0; i < 100 && child.exitCode === null && child.signalCode === null; i++) await sleep(50);
    if (child.exitCode === null && child.signalCode === null) { try { process.kill(child.pid, "SIGKILL"); } catch {} }
  }
  started.delete(child.pid);
  // Its WebKit processes end when the UI process is gone; wait for them so that
  // runs do not overlap. Only the started program's own descendants are touched.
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
function sh(cmd, argv) { try { return execFileSync(cmd, argv, { encoding: "utf8" }).trim(); } catch { return "?"; } }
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

// ---------------------------------------------------------------- main
const sandbox = fs.mkdtempSync(path.join(os.tmpdir(), "cdm-compare-"));

async function main() {
  const { display } = await startXvfb();
  log(`Xvfb on ${display}; sandbox ${sandbox}`);
  const sides = args.smoke ? [["bare", args.bare]] : [["app", args.app], ["bare", args.bare]];
  const envOf = (name) => (name === "app" ? args.appEnv : args.bareEnv) ?? {};

  const scriptPath = path.join(sandbox, "workload.js");
  fs.writeFileSync(scriptPath,
    `const CDM_BENCH = ${JSON.stringify({ calls: args.calls, bytes: args.bytes, byteSize: args.byteSize, burstTimeoutMs: 120000 })};\n` +
    fs.readFileSync(path.join(here, "page_workload.js"), "utf8"));

  // Warm-up: one discarded start of each (profile folders, page cache, disk cache).
  if (!args.smoke) for (const [name, exe] of sides) { log(`warm-up ${name}`); await launch(exe, display, { extraEnv: envOf(name) }); }

  const startup = Object.fromEntries(sides.map(([n]) => [n, []]));
  for (let i = 0; i < args.runs; i++) {
    for (const [name, exe] of sides) {
      const r = await launch(exe, display, { extraEnv: envOf(name) });
      const e = r.events;
      startup[name].push({ paint: e.paint.ms, loadUri: e["load-uri"]?.ms, cpuBeforeLoadUri: parseFloat(e["load-uri"]?.text), script: e.script?.ms,
        loadFinished: e["load-finished"]?.ms, rss: r.rss, cpu: r.cpuAtPaint });
      log(`start-up ${i + 1}/${args.runs} ${name}: paint ${e.paint.ms.toFixed(0)} ms, ` +
        `rss ${r.rss.total.toFixed(0)} MiB (ui ${r.rss.ui.toFixed(0)}, web ${r.rss.web.toFixed(0)}, net ${r.rss.network.toFixed(0)})`);
    }
  }

  const workload = Object.fromEntries(sides.map(([n]) => [n, []]));
  for (let i = 0; i < args.workloadRuns; i++) {
    for (const [name, exe] of sides) {
      const r = await launch(exe, display, { script: scriptPath, untilResult: true, timeoutMs: 300000, extraEnv: envOf(name) });
      if (r.events.error) throw new Error(`${name} workload failed: ${r.events.error.text}`);
      const w = JSON.parse(r.events.result.text);
      w.rss = r.rss;
      w.cpu = r.cpu;
      workload[name].push(w);
      log(`workload ${i + 1}/${args.workloadRuns} ${name}: seq ${w.sequential_ms.toFixed(0)} ms ` +
        `(${w.sequential_ok} ok), burst ${w.burst_ms.toFixed(0)} ms (${w.burst_settled} settled, ${w.burst_ok} ok, ` +
        `${w.burst_settled_twice} twice), bytes ${w.bytes_ms.toFixed(0)} ms (${w.bytes_ok} ok), stray ${w.stray_warnings}`);
    }
  }

  if (args.smoke) {
    const w = workload.bare[0];
    const ok = w.sequential_ok === args.calls && w.burst_ok === args.calls && w.bytes_ok === args.bytes;
    console.log(ok ? "1 passed, 0 failed" : "0 passed, 1 failed");
    return ok ? 0 : 1;
  }

  // ------------------------------------------------------------ figures
  const med = (side, f) => median(startup[side].map(f));
  const wmed = (side, f) => median(workload[side].map(f));
  const rows = [];
  const add = (metric, unit, app, bare, target = null, detail = false) =>
    rows.push({ metric, unit, app, bare, ratio: app / bare, target, detail });
  const PROCS = [["ui", "UI process"], ["web", "WebKitWebProcess"], ["network", "WebKitNetworkProcess"]];
  // Targets.
  add("exec -> first paint", "ms", med("app", (r) => r.paint), med("bare", (r) => r.paint), 1.10);
  add("peak RSS, UI + WebKit processes, 1 s after first paint", "MiB", med("app", (r) => r.rss.total), med("bare", (r) => r.rss.total), 1.10);
  add(`${args.calls} sequential calls (app: query_cdm_matrix, bare: echo)`, "ms", wmed("app", (w) => w.sequential_ms), wmed("bare", (w) => w.sequential_ms), 1.20);
  add(`${args.calls} calls issued at once, until all settle`, "ms", wmed("app", (w) => w.burst_ms), wmed("bare", (w) => w.burst_ms), 1.25);
  // Details: where the time and the memory go.
  add(`${args.bytes} x 1 MiB raw bytes (app: refused with the bytes detail, bare: echoed)`, "ms", wmed("app", (w) => w.bytes_ms), wmed("bare", (w) => w.bytes_ms), null, true);
  for (const [proc, pname] of PROCS)
    add(`peak RSS 1 s after first paint, ${pname}`, "MiB", med("app", (r) => r.rss[proc]), med("bare", (r) => r.rss[proc]), null, true);
  add("peak RSS, UI + WebKit processes, after the call workload", "MiB", wmed("app", (w) => w.rss.total), wmed("bare", (w) => w.rss.total), null, true);
  add("exec -> load-uri called", "ms", med("app", (r) => r.loadUri), med("bare", (r) => r.loadUri), null, true);
  add("exec -> page script starts", "ms", med("app", (r) => r.script), med("bare", (r) => r.script), null, true);
  add("exec -> load finished", "ms", med("app", (r) => r.loadFinished), med("bare", (r) => r.loadFinished), null, true);
  add("CPU of the UI process before load-uri", "ms", med("app", (r) => r.cpuBeforeLoadUri), med("bare", (r) => r.cpuBeforeLoadUri), null, true);
  for (const [proc, pname] of PROCS)
    add(`CPU until first paint, ${pname}`, "ms", med("app", (r) => r.cpu?.[proc]), med("bare", (r) => r.cpu?.[proc]), null, true);
  for (const [phase, n] of [["sequential", args.calls], ["burst", args.calls]])
    for (const [proc, pname] of PROCS) {
      const f = (w) => (w.cpu?.[phase]?.[proc] ?? NaN) * 1000 / n;
      add(`CPU per ${phase} call, ${pname}`, "us", wmed("app", f), wmed("bare", f), null, true);
    }

  const correctness = {};
  for (const [name] of sides) {
    const ws = workload[name];
    correctness[name] = {
      sequential: ws.every((w) => w.sequential_ok === args.calls),
      burst: ws.every((w) => !w.burst_timed_out && w.burst_settled === args.calls && w.burst_ok === args.calls && w.burst_settled_twice === 0),
      bytes: ws.every((w) => w.bytes_ok === args.bytes),
      stray: ws.reduce((n, w) => n + w.stray_warnings, 0),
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

  const result = { machine: machine(), args: { ...args, app: path.relative(root, args.app), bare: path.relative(root, args.bare), probe: path.relative(root, args.probe), microbench: args.microbench && path.relative(root, args.microbench) },
    rows, correctness, sizes, micro, raw: { startup, workload } };
  printTable(result);
  if (args.report) writeReport(result, args.report);
  const failed = rows.filter((r) => r.target && !(r.ratio <= r.target));
  return 0;
}

function fmt(x, d = 1) { return Number.isFinite(x) ? x.toFixed(d) : "n/a"; }
function printTable({ rows, sizes, correctness }) {
  console.log("");
  console.log(`${"metric".padEnd(62)} ${"app".padStart(9)} ${"bare".padStart(9)} ${"app/bare".padStart(9)}  target`);
  for (const r of rows) {
    if (r.detail && r === rows.find((x) => x.detail)) console.log("-- details");
    const verdict = r.target ? `<= ${r.target.toFixed(2)} ${r.ratio <= r.target ? "met" : "MISSED"}` : "";
    console.log(`${(r.metric + " [" + r.unit + "]").padEnd(62)} ${fmt(r.app).padStart(9)} ${fmt(r.bare).padStart(9)} ${fmt(r.ratio, 2).padStart(9)}  ${verdict}`);
  }
  console.log(`stripped executable: app ${sizes.app} B (${fmt(sizes.app / 1048576, 3)} MiB, target <= 1 MiB ${sizes.app <= 1048576 ? "met" : "MISSED"}), bare ${sizes.bare} B`);
  console.log(`page: ${sizes.page} B, Brotli-compressed ${sizes.compressed} B (${sizes.compressedSource})`);
  for (const [n, c] of Object.entries(correctness))
    console.log(`${n}: sequential ${c.sequential ? "all correct" : "WRONG"}, burst ${c.burst ? "all settled once, all correct" : "LOSS or WRONG"}, bytes ${c.bytes ? "all as expected" : "WRONG"}, stray answers ${c.stray}`);
}

function writeReport(result, dir) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, "results.json"), JSON.stringify(result, null, 1) + "\n");
  const { machine: m, rows, sizes, correctness, micro, args: a } = result;

  // Chart: app/bare ratio per targeted metric, with the target beside it.
  const charted = rows.filter((r) => !r.detail);
  const labels = ["start-up", "peak RSS", "sequential calls", "burst"];
  const dat = charted.map((r, i) => `${i} "${labels[i] || r.metric}" ${fmt(r.ratio, 4)} ${r.target}`).join("\n");
  fs.writeFileSync(path.join(dir, "chart.dat"), dat + "\n");
  const gp = `set terminal pngcairo size 900,480 font "DejaVu Sans,11"
set output "${path.join(dir, "comparison.png")}"
set title "Brelvanth CDM Studio vs bare WebKitGTK (app/bare, median; lower is better)\\n${m.date}, ${m.nproc} cores, WebKitGTK ${m.webkitgtk}"
set style data histogram
set style fill solid 0.8 border -1
set boxwidth 0.5
set yrange [0:*]
set ylabel "app / bare"
set grid ytics
set key top left
set xtics nomirror
plot "${path.join(dir, "chart.dat")}" using 1:3:xtic(2) with boxes lc rgb "#3b82f6" title "app / bare", \\
     "" using 1:($3/2):(sprintf("%.2f", $3)) with labels tc rgb "#ffffff" font ",13" notitle, \\
     "" using 1:4 with points pt 7 ps 1.5 lc rgb "#dc2626" title "target", \\
     1 with lines dt 2 lc rgb "#555555" title "bare = 1"
`;
  fs.writeFileSync(path.join(dir, "chart.gp"), gp);
  let chartOk = true;
  try { execFileSync("gnuplot", [path.join(dir, "chart.gp")], { stdio: "inherit" }); }
  catch (e) { chartOk = false; log(`gnuplot failed (${e.message}); the report has no chart`); }
  fs.rmSync(path.join(dir, "chart.gp"));
  fs.rmSync(path.join(dir, "chart.dat"));

  const L = [];
  L.push("# Studio vs bare WebKitGTK", "");
  L.push("Generated by `bash bench/app/run.sh` (bench/app/compare.mjs); do not edit by hand.", "");
  L.push(`- Date: ${m.date}`);
  L.push(`- Machine: ${m.nproc} cores (\`nproc\`), ${m.cpu}, ${m.memory} memory, ${m.os}, Linux ${m.kernel}`);
  L.push(`- WebKitGTK ${m.webkitgtk}, GTK ${m.gtk}; both programs under one Xvfb (1600x1000x24), window 1180x760`);
  L.push(`- Runs: ${a.runs} start-ups and ${a.workloadRuns} call workloads per program, alternating app, bare, app, bare, ...; medians`, "");
  if (chartOk) L.push("![app/bare ratios](comparison.png)", "");
  const notes = path.join(here, "report-notes.md");
  const table = (list) => {
    L.push("| metric | app | bare | app/bare | target |", "|---|---:|---:|---:|---|");
    for (const r of list) {
      const t = r.target ? `<= ${r.target.toFixed(2)} ${r.ratio <= r.target ? "met" : "**missed**"}` : "";
      L.push(`| ${r.metric} [${r.unit}] | ${fmt(r.app)} | ${fmt(r.bare)} | ${fmt(r.ratio, 2)} | ${t} |`);
    }
  };
  L.push("## Targets", "");
  table(rows.filter((r) => !r.detail));
  L.push(`| stripped executable [bytes] | ${sizes.app} | ${sizes.bare} | | <= 1048576 ${sizes.app <= 1048576 ? "met" : "**missed**"} |`, "");
  L.push("## Details", "");
  table(rows.filter((r) => r.detail));
  L.push(`| page as embedded [bytes]: app Brotli, bare raw | ${sizes.compressed} | ${sizes.page} | ${fmt(sizes.compressed / sizes.page, 2)} | |`, "");
  L.push("Correctness of the call workloads (every run):", "");
  for (const [n, c] of Object.entries(correctness))
    L.push(`- ${n}: sequential ${c.sequential ? "all answers correct" : "**wrong answers**"}; ` +
      `burst ${c.burst ? "every call settled exactly once with its own answer" : "**loss or wrong answers**"}; ` +
      `raw bytes ${c.bytes ? (n === "app" ? "all refused with the bytes detail" : "all echoed intact") : "**unexpected outcome**"}; ` +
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
  L.push("- The bare baseline (bench/app/bare/bare.cpp) is a GTK 3 window with one WebKitWebView and no application code. " +
    "It serves ui/index.html embedded **uncompressed** (the floor: no decode) from the custom scheme `bare://localhost/`, " +
    "answered at once on the UI thread, and answers `fetch` POSTs to `bare-ipc://localhost/echo` asynchronously on the UI " +
    "thread (body read with an async splice, then `webkit_uri_scheme_response_new` with status, content type and " +
    "`Access-Control-Allow-Origin`).");
  L.push("- Both programs run unchanged (the studio's shipping build, not the automation build) with the same LD_PRELOAD probe " +
    "(bench/app/probe.cpp). Before the first page load the probe adds a user script that waits for the window's `load` " +
    "event and two `requestAnimationFrame`s and posts `paint` to the UI process, which stamps it with CLOCK_MONOTONIC; " +
    "the driver stamps the same clock right before spawning. The probe removes itself from the environment, so the " +
    "WebKit child processes run without it.");
  L.push("- Peak RSS is VmHWM from /proc/<pid>/status of the UI process plus every WebKit* process below it " +
    "(WebKitWebProcess, WebKitNetworkProcess), read 1 s after first paint.");
  L.push("- Calls run in the page (bench/app/page_workload.js, evaluated by the probe after first paint, 50 unmeasured warm-up " +
    "calls first): the studio calls `window.__HOST__.bridge.call('query_cdm_matrix', {query})` and checks each answer " +
    "sentence; the baseline POSTs the same JSON with `fetch` and checks the echo. The burst issues all calls in one go " +
    "and counts the settlements of every promise. Raw bytes: a 1 MiB `Uint8Array` per call.");
  L.push("- A warm-up start of each program comes first and is discarded; every run has fresh processes; XDG folders point " +
    "into one temporary folder shared by all runs.", "");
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
