// The figures on the terminal, and the report folder: README.md (figures, method and
// the hand-written notes), results.json, the chart and the window images.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { CHROMIUM_SWITCHES } from "./chromium.mjs";
import { isStudio, RATIOS, ratioOf, SIDES, targetMet } from "./figures.mjs";
import { describePixels, diffImage, writePng } from "./pixels.mjs";
import { fmt, fmtSpread } from "./stats.mjs";

const log = (...m) => console.error("[compare]", ...m);
const ratioText = (r) => `${fmt(r.value, 2)}${Number.isFinite(r.lo) ? ` [${fmt(r.lo, 2)}-${fmt(r.hi, 2)}]` : ""}`;
const shownRatios = (sides) => RATIOS.filter(([a, b]) => sides.includes(a) && sides.includes(b));
// The targets of a row that this report's programs can be judged by.
const shownTargets = (row, sides) => row.targets.filter((t) => sides.includes(t.num) && sides.includes(t.den));
const targetText = (row, t, notMet = "not met") =>
  `${t.num}/${t.den} ${ratioText(ratioOf(row, t))} <= ${t.max.toFixed(2)} ${targetMet(row, t) ? "met" : notMet}`;

// A failed run in one line, and its stderr's last lines.
const failureLine = (f) => `${f.program}, ${f.phase} run ${f.round}: ${f.what}` +
  `${f.status !== null && f.status !== undefined ? `, exit status ${f.status}` : ""}${f.signal ? `, signal ${f.signal}` : ""}`;
const stderrTail = (text, lines = 25) => text.trim().split("\n").slice(-lines).join("\n");

export function printTable({ rows, sizes, correctness, sides, pixels, failures = [] }) {
  const ratios = shownRatios(sides);
  console.log("");
  console.log(`${"metric".padEnd(64)} ${sides.map((n) => n.padStart(9)).join(" ")} ${ratios.map(([a, b]) => `${a}/${b.slice(0, 3)}`.padStart(11)).join(" ")}`);
  for (const r of rows) {
    if (r.detail && r === rows.find((x) => x.detail)) console.log("-- details");
    console.log(`${(r.metric + (r.unit ? " [" + r.unit + "]" : "")).slice(0, 64).padEnd(64)} ${sides.map((n) => fmt(r.v[n]).padStart(9)).join(" ")} ` +
      ratios.map(([num, den]) => fmt(ratioOf(r, { num, den }).value, 2).padStart(11)).join(" "));
    for (const t of shownTargets(r, sides)) console.log(`    target ${targetText(r, t, "NOT MET")}`);
  }
  if (sizes.app !== undefined)
    console.log(`stripped executable: app ${sizes.app} B (${fmt(sizes.app / 1048576, 3)} MiB, target <= 1 MiB ${sizes.app <= 1048576 ? "met" : "NOT MET"}), bare ${sizes.bare} B`);
  console.log(`page: ${sizes.page} B, Brotli-compressed ${sizes.compressed} B (${sizes.compressedSource})`);
  for (const [n, c] of Object.entries(correctness))
    if (c.runs === 0) console.log(`${n}: no call workload ran to the end`);
    else console.log(`${n}: sequential ${c.sequential ? "all correct" : "WRONG"}, burst ${c.burst ? "all settled once, all correct" : "LOSS or WRONG"}, bytes ${c.bytes ? "all as expected" : "WRONG"}, stray answers ${c.stray}`);
  for (const f of failures) console.log(`FAILED RUN: ${failureLine(f)}`);
  if (pixels) console.log(`window, tuned vs defaults: ${describePixels(pixels.tunedVsDefaults)}; ${pixels.pass ? "within tolerance" : "OUTSIDE TOLERANCE"} in all ${pixels.all.length} pairs`);
}

// Every targeted ratio as a bar (with the spread of its rounds) beside its target.
function writeChart(result, dir) {
  const { machine: m, rows } = result;
  const colours = { "app/bare": "#3b82f6", "scheme/bare": "#93c5fd", "app/echo": "#10b981", "app/chromium": "#f59e0b", "defaults/bare": "#9ca3af" };
  const bars = [];
  let x = 0;
  for (const r of rows.filter((row) => !row.detail && row.targets.length)) {
    // The previous transport beside the app, against the app's target.
    const withScheme = r.targets.flatMap((t) => t.num === "app" && t.den === "bare" && result.sides.includes("scheme")
      ? [t, { ...t, num: "scheme" }] : [t]);
    for (const t of withScheme) {
      const q = ratioOf(r, t);
      if (!Number.isFinite(q.value)) continue;
      const end = (v) => Number.isFinite(v) ? fmt(v, 4) : "NaN"; // no error bar without a spread
      bars.push(`${x} "${r.short ?? r.metric}\\n${t.num}/${t.den}" ${fmt(q.value, 4)} ${t.max} 0x${colours[`${t.num}/${t.den}`].slice(1)} ${end(q.lo)} ${end(q.hi)}`);
      x++;
    }
    x += 0.6;
  }
  if (!bars.length) return false; // no targeted ratio has a figure
  const dat = path.join(dir, "chart.dat"), script = path.join(dir, "chart.gp");
  fs.writeFileSync(dat, bars.join("\n") + "\n");
  fs.writeFileSync(script, `set terminal pngcairo size ${Math.max(1000, 85 * x + 200)},540 font "DejaVu Sans,10"
set output "${path.join(dir, "comparison.png")}"
set title "Brelvanth CDM Studio against bare WebKitGTK, the engine's own echo and Chromium --app; scheme: its previous transport, defaults: WebKit's default settings\\n(median ratio, spread of the rounds; lower is better)\\n${m.date}, ${m.nproc} cores, WebKitGTK ${m.webkitgtk}"
set style fill solid 0.85 border -1
set boxwidth 0.8
set yrange [0:*]
set ylabel "ratio"
set grid ytics
set key top left
set xtics nomirror font ",8"
set bmargin 4
plot "${dat}" using 1:3:5:xtic(2) with boxes lc rgb variable notitle, \\
     "" using 1:3:6:7 with yerrorbars lc rgb "#111111" pt 7 ps 0.01 notitle, \\
     "" using 1:($3/2):(sprintf("%.2f", $3)) with labels tc rgb "#ffffff" font ",10" notitle, \\
     "" using 1:4 with points pt 7 ps 1.4 lc rgb "#dc2626" title "target", \\
     1 with lines dt 2 lc rgb "#555555" title "ratio 1"
`);
  let ok = true;
  try { execFileSync("gnuplot", [script], { stdio: "inherit" }); }
  catch (e) { ok = false; log(`gnuplot failed (${e.message}); the report has no chart`); }
  fs.rmSync(script);
  fs.rmSync(dat);
  return ok;
}

export function writeReport(result, dir, notesFile) {
  fs.mkdirSync(dir, { recursive: true });
  // The window images go into PNG files, not into results.json, and each row's runs are
  // in its raw runs already.
  const saved = { ...result, rows: result.rows.map(({ runs, ...row }) => row),
    pixels: result.pixels && { ...result.pixels, images: undefined } };
  fs.writeFileSync(path.join(dir, "results.json"), JSON.stringify(saved, null, 1) + "\n");
  const { machine: m, rows, sizes, correctness, micro, args: a, sides, pixels, failures = [] } = result;
  const ratios = shownRatios(sides);
  const chartOk = writeChart(result, dir);
  if (pixels?.images) {
    writePng(path.join(dir, "window-app.png"), pixels.images.a);
    writePng(path.join(dir, "window-defaults.png"), pixels.images.d);
    writePng(path.join(dir, "window-diff.png"), diffImage(pixels.images.a, pixels.images.d));
  }

  const L = [];
  L.push("# Studio vs bare WebKitGTK vs Chromium app window", "");
  L.push("Generated by `bash bench/app/run.sh` (bench/app/compare.mjs); do not edit by hand: the notes at the end come from " +
    "bench/app/report-notes.md.", "");
  L.push(`- Date: ${m.date}`);
  L.push(`- Machine: ${m.nproc} cores (\`nproc\`), ${m.cpu}, ${m.memory} memory, ${m.os}, Linux ${m.kernel}; load average at the end ${result.load ?? "?"} (other engineers' builds and tests share the machine)`);
  L.push(`- WebKitGTK ${m.webkitgtk}, GTK ${m.gtk}${result.chromiumVersion ? `, ${result.chromiumVersion}` : ""}; all programs under one Xvfb (1600x1000x24), window 1180x760`);
  L.push(`- Programs: ${sides.map((n) => `**${n}** (${SIDES[n]})`).join(", ")}`);
  L.push(`- Runs: ${a.runs} start-ups and ${a.workloadRuns} call workloads per program, alternating ${sides.join(", ")}, ...; ` +
    "medians, the smallest and largest run in parentheses; ratios of the medians, the smallest and largest ratio of one round " +
    "(the runs of the same round side by side) in brackets");
  L.push(`- Failed runs: ${failures.length ? `**${failures.length}** (listed under [Failed runs](#failed-runs)); a figure resting on fewer runs than ran says so (\`n=\` the runs it rests on)` :
    `none; every figure rests on all ${a.runs} start-ups or all ${a.workloadRuns} call workloads of its program`}`, "");
  if (chartOk) L.push("![ratios](comparison.png)", "");
  const table = (list, withTargets) => {
    L.push(`| metric | ${sides.join(" | ")} | ${ratios.map(([x, y]) => `${x}/${y}`).join(" | ")} |` + (withTargets ? " targets |" : ""),
      "|---|" + sides.map(() => "---:|").join("") + ratios.map(() => "---:|").join("") + (withTargets ? "---|" : ""));
    for (const r of list) {
      const cells = sides.map((n) => {
        const range = r.runs?.[n]?.length > 1 ? fmtSpread(r.spread[n]) : "";
        const fewer = r.n && r.n[n] < r.of[n] ? ` n=${r.n[n]}` : "";
        return (range && Number.isFinite(r.v[n]) ? `${fmt(r.v[n])} (${range})` : fmt(r.v[n])) + fewer;
      });
      const q = ratios.map(([num, den]) => ratioText(ratioOf(r, { num, den })));
      const t = shownTargets(r, sides).map((t) => targetText(r, t, "**not met**")).join("<br>");
      L.push(`| ${r.metric}${r.unit ? ` [${r.unit}]` : ""} | ${cells.join(" | ")} | ${q.join(" | ")} |` + (withTargets ? ` ${t} |` : ""));
    }
  };
  const sizeCells = (value) => sides.map((n) => isStudio(n) ? value.studio : n === "bare" || n === "echo" ? value.bare : "").join(" | ");
  const blanks = ratios.map(() => "").join(" | ");
  L.push("## Targets", "");
  const judged = rows.filter((r) => !r.detail).flatMap((r) => shownTargets(r, sides).map((t) => targetMet(r, t)));
  L.push(`${judged.filter(Boolean).length} of ${judged.length} ratio targets met in this report (every target is on the median ratio).`, "");
  table(rows.filter((r) => !r.detail), true);
  if (sizes.app !== undefined)
    L.push(`| stripped executable [bytes] | ${sizeCells({ studio: sizes.app, bare: sizes.bare })} | ${blanks} | <= 1048576 ${sizes.app <= 1048576 ? "met" : "**not met**"} |`);
  L.push("");
  if (failures.length) {
    L.push("## Failed runs", "");
    L.push("Runs that gave no figures: the program ended early, timed out or its page script reported an error. The " +
      "comparison went on without them; their rounds leave them out of the ratios' spreads.", "");
    for (const f of failures) {
      L.push(`- ${failureLine(f)}; stderr${f.stderr.trim() ? ", last lines:" : ": empty"}`);
      if (f.stderr.trim()) L.push("", "  ```", ...stderrTail(f.stderr).split("\n").map((x) => `  ${x}`), "  ```");
    }
    L.push("");
  }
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
  L.push(`| page as embedded [bytes]: studio Brotli, bare raw | ${sizeCells({ studio: sizes.compressed, bare: sizes.page })} | ${blanks} |`, "");
  L.push("Correctness of the call workloads (every run):", "");
  for (const [n, c] of Object.entries(correctness))
    if (c.runs === 0) L.push(`- ${n}: **no call workload ran to the end**`);
    else L.push(`- ${n}: sequential ${c.sequential ? "all answers correct" : "**wrong answers**"}; ` +
      `burst ${c.burst ? "every call settled exactly once with its own answer" : `**not every call got its own answer** (correct answers per run: ${c.burstOk.join(", ")} of ${a.calls}` +
        `${c.firstRejection ? `; the others were rejected with \`${c.firstRejection}\`` : ""})`}; ` +
      `raw bytes ${c.bytes ? (isStudio(n) ? "all refused with the bytes detail" : "all echoed intact") : "**unexpected outcome**"}; ` +
      `stray answers ${c.stray}` + (c.runs !== undefined && c.runs < a.workloadRuns ? ` (of the ${c.runs} workloads that ran to the end)` : ""));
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
  L.push(...method(result), "");
  if (notesFile && fs.existsSync(notesFile)) L.push(fs.readFileSync(notesFile, "utf8").trim(), "");
  fs.writeFileSync(path.join(dir, "README.md"), L.join("\n"));
  log(`report written to ${dir}`);
}

function method(result) {
  const L = ["## Method", ""];
  L.push("- **app** is the studio's shipping build. **defaults** is the same executable with `CDM_BENCH_ENGINE_DEFAULTS=1`: the probe " +
    "hands the app's own `webkit_web_view_get_settings` call a detached settings object and skips the app's own `g_setenv` calls, so " +
    "the view runs with WebKit's default settings and environment.");
  if (result.sides.includes("scheme"))
    L.push("- **scheme** is the same executable with `CDM_BRIDGE_TRANSPORT=scheme`, which selects the bridge's previous transport " +
      "(each call a `fetch` to the app's request scheme) where the app carries both; an app with one transport ignores the " +
      "variable, and the two columns then measure the same thing. The other programs run without the variable.");
  L.push("- The bare baseline (bench/app/bare/bare.cpp) is a GTK 3 window with one WebKitWebView, WebKit's defaults and no application code. " +
    "It serves ui/index.html embedded **uncompressed** (the floor: no decode) from the custom scheme `bare://localhost/`, " +
    "answered at once on the UI thread, and answers `fetch` POSTs to `bare-ipc://localhost/echo` asynchronously on the UI " +
    "thread (body read with an async splice, then `webkit_uri_scheme_response_new` with status, content type and " +
    "`Access-Control-Allow-Origin`).");
  if (result.sides.includes("echo"))
    L.push("- **echo** is the engine's own round trip: the same bare window (cdm-bare-echo, bench/app/bare/) with a web-process " +
      "extension (bench/app/bare/echo_extension.cpp) that gives the page `window.__bareEcho(body, onAnswer)`. Each call sends " +
      "the body (the same JSON text as the bare program's echo, or the raw bytes) to the UI process as one " +
      "`WebKitUserMessage`; the UI process's `user-message-received` handler replies with the same parameters on the main " +
      "thread (no worker, no JSON, no checks), and the extension hands the reply's text (or a Uint8Array) to `onAnswer`. " +
      "The page compares the text that comes back with what it sent. It is the least a call over the studio's transport can cost.");
  L.push("- The WebKit programs run with the same LD_PRELOAD probe " +
    "(bench/app/probe.cpp). Before the first page load the probe adds a user script that waits for the window's `load` " +
    "event and two `requestAnimationFrame`s and posts `paint` to the UI process, which stamps it with CLOCK_MONOTONIC; " +
    "the driver stamps the same clock right before spawning. The probe removes itself from the environment, so the " +
    "WebKit child processes run without it.");
  L.push(`- Chromium: Debian's \`/usr/bin/chromium\` with \`--app=http://127.0.0.1:PORT/ --user-data-dir=<fresh folder under the run's ` +
    `temporary folder> ${CHROMIUM_SWITCHES.join(" ")}\`` + (process.getuid?.() === 0 ? " and `--no-sandbox` (the benchmark ran as root, where Chromium refuses to start without it)" : "") +
    ". A loopback HTTP server in the driver serves the same ui/index.html with the same paint script first in `<head>`, " +
    "and echoes POSTs to `/echo`; the script posts its messages to a second loopback port, stamped on arrival with the " +
    "same clock. One profile folder for all its runs, like the WebKit programs' XDG folders.");
  L.push("- Memory, summed over every process of the program (the started process and everything below it; for Chromium also " +
    "every process naming its profile folder, i.e. the crash handler): peak RSS (`VmHWM`), RSS now (`VmRSS`), PSS and " +
    "private memory (`Pss`, `Private_Clean` + `Private_Dirty` of `/proc/<pid>/smaps_rollup`), read 1 s after first paint " +
    "in the start-up runs and once the page has reported its result in the call workloads. RSS counts a shared page once " +
    "per process that maps it; PSS splits it among them (other programs on the machine included); private memory is what " +
    "only that process maps, what closing the program gives back for certain.");
  L.push("- Calls run in the page (bench/app/page_workload.js, evaluated after first paint, 50 unmeasured warm-up " +
    "calls first): the studio calls `window.__HOST__.bridge.call('query_cdm_matrix', {query})` and checks each answer " +
    "sentence; the baseline and Chromium POST the same JSON with `fetch` and check the echo. The burst issues all calls in one go " +
    "and counts the settlements of every promise. Raw bytes: a 1 MiB `Uint8Array` per call.");
  L.push("- A warm-up start of each program comes first and is discarded; every run has fresh processes; XDG folders point " +
    "into one temporary folder shared by all runs.");
  return L;
}
