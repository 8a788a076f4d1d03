#!/usr/bin/env node
// Runs the studio, the studio over the bridge's previous transport, the studio with
// WebKit's default settings, the bare WebKitGTK baseline, the bare window with the
// engine's own message echo and a Chromium app window alternately (A B C D E F A B ...)
// under one Xvfb, reports medians, spreads and ratios against the targets, compares the
// studio's window with the defaults' window pixel by pixel, and writes the report
// folder (--report DIR). A run that fails (the program ends early, times out, or its
// page script reports an error) is recorded with the program's exit status and stderr,
// and the comparison goes on without its figures.
//
// Method
// - The WebKit programs are started with LD_PRELOAD=<probe> (probe.cpp): the probe
//   adds a user script that, after the window's load event, waits two animation
//   frames and posts "paint" to the UI process, which writes a CLOCK_MONOTONIC stamp
//   to a pipe. exec -> first paint is that stamp minus the stamp taken here right
//   before spawn (same clock). No program is changed, the shipping build of the studio
//   is measured, and all get the identical probe. "defaults" is the same studio
//   executable with CDM_BENCH_ENGINE_DEFAULTS=1 (the probe hands the app's own engine
//   tuning a detached settings object); "scheme" is the same executable with
//   CDM_BRIDGE_TRANSPORT=scheme.
// - Chromium (lib/chromium.mjs) loads the same page from a loopback server of this
//   driver, with the same paint signal.
// - Memory (lib/procfs.mjs): peak RSS, RSS now, PSS and private memory of every
//   process in the program's tree, one second after first paint (start-up runs) and
//   at the end of the call workload (workload runs).
// - Calls: after first paint the page runs page_workload.js: N sequential calls, N
//   issued at once, then 50 x 1 MiB raw-bytes calls; the studio through
//   window.__HOST__.bridge.call, the baseline and Chromium through fetch POST echoes,
//   the engine's echo through its web-process extension's user messages.
//
// Usage: see lib/options.mjs (bash bench/app/run.sh builds the programs and passes them).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startXvfb } from "../../tests/e2e/lib/processes.mjs";
import { launchChromium, startChromiumServers } from "./lib/chromium.mjs";
import { buildRows, correctnessOf } from "./lib/figures.mjs";
import { endStarted, launchWebkit, RunFailure, started } from "./lib/launch.mjs";
import { compressedPageSize, loadNote, machine, microbenchmarks, strippedSize } from "./lib/machine.mjs";
import { parseOptions, UsageError } from "./lib/options.mjs";
import { compareShots } from "./lib/pixels.mjs";
import { sh } from "./lib/procfs.mjs";
import { printTable, writeReport } from "./lib/report.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const pageFile = path.join(root, "ui/index.html");
const notesFile = path.join(here, "report-notes.md");
const log = (...m) => console.error("[compare]", ...m);

process.on("exit", endStarted);
for (const s of ["SIGINT", "SIGTERM"]) process.on(s, () => { endStarted(); process.exit(130); });

// The environment each side adds to the driver's.
function sideEnv(args, name) {
  return { ...(name === "bare" || name === "echo" ? args.bareEnv : args.appEnv),
    ...(name === "defaults" ? { CDM_BENCH_ENGINE_DEFAULTS: "1" } : {}),
    ...(name === "scheme" ? { CDM_BRIDGE_TRANSPORT: "scheme" } : {}) };
}

async function main(args, scratch) {
  const xvfb = await startXvfb({ width: 1600, height: 1000 });
  started.add(xvfb.child.pid);
  const ctx = { display: xvfb.display, probe: args.probe, scratch };
  log(`Xvfb on ${xvfb.display}; scratch folder ${scratch}`);
  const sides = args.smoke ? [["bare", args.bare], ...(args.echo ? [["echo", args.echo]] : []), ["early", endsEarly(scratch)]]
    : [["app", args.app], ...(args.noScheme ? [] : [["scheme", args.app]]), ...(args.noDefaults ? [] : [["defaults", args.app]]),
       ["bare", args.bare], ...(args.echo ? [["echo", args.echo]] : []), ...(args.chromium ? [["chromium", args.chromium]] : [])];
  const servers = sides.some(([n]) => n === "chromium") ? await startChromiumServers(pageFile) : [];
  const launch = (name, exe, opts) => name === "chromium" ? launchChromium(exe, ctx, opts)
    : launchWebkit(exe, ctx, { ...opts, env: sideEnv(args, name) });

  try {
    const scriptPath = path.join(scratch, "workload.js");
    fs.writeFileSync(scriptPath,
      `const CDM_BENCH = ${JSON.stringify({ calls: args.calls, bytes: args.bytes, byteSize: args.byteSize, burstTimeoutMs: 120000 })};\n` +
      fs.readFileSync(path.join(here, "page_workload.js"), "utf8"));

    // A run that fails is recorded and gives no figures (null in its round).
    const failures = [];
    const attempt = async (phase, round, name, exe, opts) => {
      try {
        return await launch(name, exe, opts);
      } catch (e) {
        if (!(e instanceof RunFailure)) throw e;
        failures.push({ program: name, phase, round, what: e.what, status: e.status, signal: e.signal, stderr: e.stderr.slice(-4000) });
        log(`${phase} ${round} ${name}: FAILED, ${e.what}${e.status !== null ? `, exit status ${e.status}` : ""}` +
          `${e.signal ? `, signal ${e.signal}` : ""}; stderr: ${e.stderr.slice(-500).trim() || "(empty)"}`);
        return null;
      }
    };

    // Warm-up: one discarded start of each (profile folders, page cache, disk cache).
    if (!args.smoke) for (const [name, exe] of sides) { log(`warm-up ${name}`); await attempt("warm-up", 1, name, exe, {}); }

    const startup = Object.fromEntries(sides.map(([n]) => [n, []]));
    for (let i = 0; i < args.runs; i++) {
      for (const [name, exe] of sides) {
        const r = await attempt("start-up", i + 1, name, exe, {});
        if (!r) { startup[name].push(null); continue; }
        const e = r.events;
        startup[name].push({ paint: e.paint.ms, loadUri: e["load-uri"]?.ms, cpuBeforeLoadUri: parseFloat(e["load-uri"]?.text),
          loaded: e.loaded?.ms, cpuLoading: parseFloat(e.loaded?.text), script: e.script?.ms,
          loadFinished: e["load-finished"]?.ms, rss: r.rss, cpu: r.cpuAtPaint });
        log(`start-up ${i + 1}/${args.runs} ${name}: paint ${e.paint.ms.toFixed(0)} ms, peak rss ${r.rss.total.toFixed(0)} MiB, ` +
          `pss ${r.rss.pss.toFixed(0)} MiB, private ${r.rss.private.toFixed(0)} MiB over ${r.rss.processes} processes`);
      }
    }

    const workload = Object.fromEntries(sides.map(([n]) => [n, []]));
    for (let i = 0; i < args.workloadRuns; i++) {
      for (const [name, exe] of sides) {
        const r = await attempt("workload", i + 1, name, exe, { script: scriptPath, untilResult: true, timeoutMs: args.workloadTimeoutMs });
        if (!r) { workload[name].push(null); continue; }
        const w = JSON.parse(r.events.result.text);
        w.rss = r.rss;
        w.cpu = r.cpu;
        workload[name].push(w);
        log(`workload ${i + 1}/${args.workloadRuns} ${name}: seq ${w.sequential_ms.toFixed(0)} ms ` +
          `(${w.sequential_ok} ok), burst ${w.burst_ms.toFixed(0)} ms (${w.burst_settled} settled, ${w.burst_ok} ok, ` +
          `${w.burst_settled_twice} twice${w.burst_rejected ? `, ${w.burst_rejected} rejected: ${w.burst_first_rejection}` : ""}), ` +
          `bytes ${w.bytes_ms.toFixed(0)} ms (${w.bytes_ok} ok), stray ${w.stray_warnings}; after: peak rss ${r.rss.total.toFixed(0)} MiB, ` +
          `rss ${r.rss.rssNow.toFixed(0)}, pss ${r.rss.pss.toFixed(0)}, private ${r.rss.private.toFixed(0)}`);
      }
    }

    const pixels = await windowShots(args, ctx, attempt);
    const names = sides.map(([n]) => n);
    const figures = { names, startup, workload, calls: args.calls, bytes: args.bytes };
    if (args.microbench) log("microbenchmarks");
    const micro = microbenchmarks(args.microbench);
    const rel = (p) => p && path.relative(root, p);
    const result = { machine: machine(), load: loadNote(),
      args: { ...args, app: rel(args.app), bare: rel(args.bare), echo: rel(args.echo), probe: rel(args.probe), microbench: rel(args.microbench) },
      sides: names, rows: buildRows(figures), correctness: correctnessOf(figures), failures,
      sizes: { ...(args.app ? { app: strippedSize(args.app, scratch), appUnstripped: fs.statSync(args.app).size } : {}),
        bare: strippedSize(args.bare, scratch), ...compressedPageSize(args.microbench, pageFile) },
      micro,
      pixels, chromiumVersion: args.chromium ? sh(args.chromium, ["--version"]) : null, raw: { startup, workload } };
    printTable(result);
    const reportDir = args.report ?? (args.smoke ? path.join(scratch, "report") : null);
    if (reportDir) writeReport(result, reportDir, notesFile);
    if (args.smoke) return smokeVerdict(args, result, workload, reportDir);
    return 0;
  } finally {
    for (const s of servers) s.close();
    await xvfb.stop();
    started.delete(xvfb.child.pid);
  }
}

// The smoke's stand-in for a program that dies under the driver: it writes a line to
// stderr and ends with status 3 before it paints.
const EARLY_STATUS = 3;
const EARLY_LINE = "made to end early for the smoke test";
function endsEarly(scratch) {
  const file = path.join(scratch, "ends-early.sh");
  fs.writeFileSync(file, `#!/bin/sh\necho "${EARLY_LINE}" >&2\nexit ${EARLY_STATUS}\n`, { mode: 0o755 });
  return file;
}

// The smoke passes when both baselines answered every call correctly, the program that
// ends early has each of its runs recorded as failed with its status and stderr, and
// the report was still written, saying so.
function smokeVerdict(args, result, workload, reportDir) {
  const checks = [];
  const check = (what, ok) => { checks.push(ok); if (!ok) console.error(`smoke: ${what}: NO`); };
  for (const name of result.sides.filter((n) => n !== "early")) {
    const w = workload[name][0];
    check(`${name} workload ran`, Boolean(w));
    if (!w) continue;
    check(`${name} answered every call`, w.sequential_ok === args.calls && w.burst_ok === args.calls && w.bytes_ok === args.bytes);
    check(`${name} memory read`, Number.isFinite(w.rss.pss) && w.rss.private > 0);
  }
  const early = result.failures.filter((f) => f.program === "early");
  check("every failed run is the early program's", early.length === result.failures.length);
  check("both runs of the early program recorded", early.length === args.runs + args.workloadRuns);
  check("each with its status and stderr", early.every((f) => f.status === EARLY_STATUS && f.stderr.includes(EARLY_LINE)));
  const readme = fs.readFileSync(path.join(reportDir, "README.md"), "utf8");
  check("the report lists them", readme.includes("## Failed runs") && readme.includes(`exit status ${EARLY_STATUS}`) && readme.includes(EARLY_LINE));
  check("the report counts runs", readme.includes("n=0"));
  const ok = checks.every(Boolean);
  console.log(ok ? "1 passed, 0 failed" : "0 passed, 1 failed");
  return ok ? 0 : 1;
}

// The window after a run of the page's own ingestion, tuned vs WebKit's defaults. A
// round whose either run failed is left out.
async function windowShots(args, ctx, attempt) {
  if (args.shotRuns <= 0 || args.noDefaults) return null;
  const folder = path.join(ctx.scratch, "documents");
  fs.mkdirSync(folder, { recursive: true });
  for (const f of ["invoice-2024-001.pdf", "statement-nov.pdf", "claim-3.pdf", "notes.txt"]) fs.writeFileSync(path.join(folder, f), "x");
  const shotScript = path.join(ctx.scratch, "ui_run.js");
  fs.writeFileSync(shotScript, `const CDM_SHOT = ${JSON.stringify({ folder })};\n` + fs.readFileSync(path.join(here, "ui_run.js"), "utf8"));
  const shots = { app: [], defaults: [] };
  for (let i = 0; i < args.shotRuns; i++) {
    const round = {};
    for (const name of ["app", "defaults"]) {
      const file = path.join(ctx.scratch, `shot-${name}-${i}.png`);
      const r = await attempt("screenshot", i + 1, name, args.app, { script: shotScript, shot: file, untilResult: true });
      if (!r) continue;
      log(`screenshot ${i + 1}/${args.shotRuns} ${name}: ${r.events.shot?.text} ${r.events.result?.text}`);
      round[name] = file;
    }
    if (round.app && round.defaults) for (const name of ["app", "defaults"]) shots[name].push(round[name]);
  }
  return shots.app.length ? compareShots(shots) : null;
}

// A saved results.json written again with today's tables and notes: the rows are
// rebuilt from its raw runs, so a report keeps its measurements and shows the
// current targets.
function render(args) {
  const saved = JSON.parse(fs.readFileSync(args.render, "utf8"));
  if (saved.raw) {
    const figures = { names: saved.sides, ...saved.raw, calls: saved.args.calls, bytes: saved.args.bytes };
    saved.rows = buildRows(figures);
  }
  printTable(saved);
  writeReport(saved, args.report ?? path.dirname(args.render), notesFile);
}

let code = 1;
let scratch = null;
try {
  const args = parseOptions(process.argv.slice(2));
  if (args.render) {
    render(args);
    code = 0;
  } else {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), "cdm-compare-"));
    code = await main(args, scratch);
  }
} catch (e) {
  if (e instanceof UsageError) { console.error(e.message); code = 2; }
  else console.error(e.stack || String(e));
} finally {
  endStarted();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
}
process.exit(code);
