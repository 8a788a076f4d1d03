// Starting one program, waiting for its first paint (and its page script's result),
// measuring it and ending it. Every process started here is ended by PID.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { cpuDelta, cpuTree, programTree, treeMemory } from "./procfs.mjs";

export const nowNs = () => process.hrtime.bigint(); // CLOCK_MONOTONIC, like the probe

// PIDs this driver started; whatever is left is ended when the driver exits.
export const started = new Set();
export function endStarted() {
  for (const pid of started) { try { process.kill(pid, "SIGTERM"); } catch {} }
}

// The XDG folders of every run point into the run's scratch folder.
export const xdgEnv = (scratch) => ({
  XDG_DATA_HOME: path.join(scratch, "data"), XDG_CACHE_HOME: path.join(scratch, "cache"),
  XDG_CONFIG_HOME: path.join(scratch, "config"), XDG_STATE_HOME: path.join(scratch, "state"),
});

// Reads "<ns> <message>" lines (the probe's pipe) or single messages (Chromium's
// posts) into `events` and `marks`; `wake` is called on every message.
export function collector(rootPid, marker) {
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

// A run that did not give its figures: the program ended early (its exit status or
// signal), timed out, or its page script reported an error. The driver records it as
// a failed run of that program and goes on.
export class RunFailure extends Error {
  constructor(program, what, { status = null, signal = null, stderr = "" } = {}) {
    super(`${program} ${what}`);
    Object.assign(this, { program, what, status, signal, stderr });
  }
}

// The program's end and its stderr, kept (the last 20,000 characters) for a failure.
export function watch(child, c) {
  const out = { text: "" };
  child.stderr.on("data", (d) => { out.text = (out.text + d).slice(-20000); });
  child.on("exit", (status, signal) => { Object.assign(c, { exited: true, status, signal }); c.wake(); });
  const closed = new Promise((r) => child.on("close", r));
  // Once the program has ended, what it still wrote to stderr (a second at most).
  out.settled = () => Promise.race([closed, sleep(1000)]);
  return out;
}

// Waits for first paint (and the script's result when asked), then measures.
export async function observe(c, name, t0, { untilResult, settleMs, timeoutMs, rootPid, marker, stderr }) {
  const deadline = Date.now() + timeoutMs;
  const waitFor = async (cond) => {
    while (!cond()) {
      if (c.exited) {
        await stderr.settled();
        throw new RunFailure(name, "ended early", { status: c.status, signal: c.signal, stderr: stderr.text });
      }
      if (Date.now() > deadline)
        throw new RunFailure(name, `timed out after ${timeoutMs} ms; events ${JSON.stringify(Object.keys(c.events))}`, { stderr: stderr.text });
      await new Promise((r) => { c.wake = r; setTimeout(r, 100); });
    }
  };
  await waitFor(() => "paint" in c.events);
  if (untilResult) {
    await waitFor(() => "result" in c.events || "error" in c.events);
    if (c.events.error) throw new RunFailure(name, `page script failed: ${c.events.error.text}`, { stderr: stderr.text });
  }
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
// the PNG file a "shot" message saves the window to. `env` is the side's own
// environment on top of the driver's (a variable the side does not set is not
// passed on from the driver's environment when it chooses the bridge's transport).
export async function launchWebkit(exe, { display, probe, scratch }, { script = null, shot = null, untilResult = false, settleMs = 1000, timeoutMs = 60000, env: extraEnv = {} }) {
  const env = { ...process.env };
  delete env.WAYLAND_DISPLAY;
  delete env.CDM_BRIDGE_TRANSPORT;
  Object.assign(env, extraEnv, { DISPLAY: display, LD_PRELOAD: probe, CDM_BENCH_FD: "3" }, xdgEnv(scratch));
  if (script) env.CDM_BENCH_SCRIPT = script;
  if (shot) env.CDM_BENCH_SHOT = shot;
  const t0 = nowNs();
  const child = spawn(exe, [], { env, stdio: ["ignore", "ignore", "pipe", "pipe"] });
  started.add(child.pid);
  const c = collector(() => child.pid, null);
  const stderr = watch(child, c);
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
  try {
    const r = await observe(c, path.basename(exe), t0, { untilResult, settleMs, timeoutMs, rootPid: child.pid, stderr });
    return { ...r, stderr: stderr.text };
  } finally {
    await stop(child);
  }
}

// Ends a started program and waits for all of its processes, so that runs never
// overlap. Only the program's own processes are touched.
export async function stop(child, marker = null) {
  const kids = programTree(child.pid, marker).filter((e) => e.pid !== child.pid);
  if (child.exitCode === null) {
    try { process.kill(child.pid, "SIGTERM"); } catch {}
    for (let i = 0; i < 100 && child.exitCode === null && child.signalCode === null; i++) await sleep(50);
    if (child.exitCode === null && child.signalCode === null) { try { process.kill(child.pid, "SIGKILL"); } catch {} }
  }
  started.delete(child.pid);
  for (let i = 0; i < 100; i++) {
    if (kids.every((k) => !fs.existsSync(`/proc/${k.pid}`))) return;
    await sleep(50);
  }
  for (const k of kids) { try { process.kill(k.pid, "SIGKILL"); } catch {} }
}
