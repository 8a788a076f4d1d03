// The report's rows: one value per program per run, their medians and spreads, and
// the targets each row is judged by.
import { median, ratio, spread } from "./stats.mjs";

// The programs a report can hold, in the order they alternate.
export const SIDES = {
  app: "the studio as shipped",
  scheme: "the same studio with `CDM_BRIDGE_TRANSPORT=scheme`, the bridge's previous transport",
  defaults: "the same studio with WebKit's default settings",
  bare: "bare WebKitGTK",
  echo: "bare WebKitGTK with the engine's own message echo",
  chromium: "Chromium --app",
  early: "a stand-in that ends at once, before it paints (the smoke test's)",
};
// The programs that are the studio (they answer raw bytes with a refusal).
export const isStudio = (name) => name === "app" || name === "scheme" || name === "defaults";

// The ratios every table shows: the studio against the baselines and the engine's echo,
// and the previous transport against the bare window.
export const RATIOS = [["app", "bare"], ["app", "echo"], ["app", "chromium"], ["scheme", "bare"]];

const T = (num, den, max) => ({ num, den, max });

export function ratioOf(row, { num, den }) {
  if (!row.runs) return { value: row.v[num] / row.v[den], lo: NaN, hi: NaN }; // a row read back from results.json
  return ratio(row.runs[num] ?? [], row.runs[den] ?? []);
}
export const targetMet = (row, t) => ratioOf(row, t).value <= t.max;

// startup[name]: one entry per start-up run; workload[name]: one per call workload; a
// failed run is null there, so that round i of every program stays side by side.
// Each row keeps, per program, how many runs its figure rests on (n) of how many ran (of).
export function buildRows({ names, startup, workload, calls, bytes }) {
  const rows = [];
  const add = (metric, unit, perRun, { targets = [], detail = false, short = null } = {}) => {
    const runs = {}, v = {}, range = {}, n = {}, of = {};
    for (const name of names) {
      runs[name] = perRun(name);
      v[name] = median(runs[name]);
      range[name] = spread(runs[name]);
      n[name] = runs[name].filter(Number.isFinite).length;
      of[name] = runs[name].length;
    }
    rows.push({ metric, unit, runs, v, spread: range, n, of, targets, detail, short });
  };
  const s = (f) => (n) => startup[n].map((r) => (r ? f(r) : NaN));
  const w = (f) => (n) => workload[n].map((x) => (x ? f(x) : NaN));

  // Targets: the shipped studio against the bare window and Chromium; the studio with
  // WebKit's defaults against the bare window (an A/A measure of the noise: both run
  // the same engine with the same settings).
  add("exec -> first paint", "ms", s((r) => r.paint),
    { short: "first paint", targets: [T("app", "bare", 0.60), T("app", "chromium", 0.85), T("defaults", "bare", 1.10)] });
  add("peak RSS, whole process tree, 1 s after first paint", "MiB", s((r) => r.rss.total),
    { short: "RSS at paint", targets: [T("app", "bare", 0.80), T("app", "chromium", 0.60), T("defaults", "bare", 1.10)] });
  add("PSS, whole process tree, 1 s after first paint", "MiB", s((r) => r.rss.pss));
  add("private memory, whole process tree, 1 s after first paint", "MiB", s((r) => r.rss.private ?? NaN));
  add(`${calls} sequential calls (studio: query_cdm_matrix; bare, Chromium: echo)`, "ms", w((x) => x.sequential_ms),
    { short: "sequential", targets: [T("app", "echo", 1.50), T("app", "bare", 0.30), T("defaults", "bare", 1.20)] });
  add(`${calls} calls issued at once, until all settle`, "ms", w((x) => x.burst_ms),
    { short: "at once", targets: [T("app", "bare", 0.25), T("defaults", "bare", 1.25)] });
  add("peak RSS, whole process tree, after the call workload", "MiB", w((x) => x.rss.total),
    { short: "RSS after calls", targets: [T("app", "bare", 0.70)] });
  add("RSS now, whole process tree, after the call workload", "MiB", w((x) => x.rss.rssNow));
  add("PSS, whole process tree, after the call workload", "MiB", w((x) => x.rss.pss));
  add("private memory, whole process tree, after the call workload", "MiB", w((x) => x.rss.private ?? NaN));

  // Details: where the time and the memory go.
  const detail = (metric, unit, perRun) => add(metric, unit, perRun, { detail: true });
  detail(`calls of the burst answered, each with its own answer (of ${calls})`, "", w((x) => x.burst_ok));
  detail("processes in the tree", "", s((r) => r.rss.processes));
  const roles = [...new Set(names.flatMap((n) => startup[n].flatMap((r) => (r ? Object.keys(r.rss.byRole) : []))))];
  for (const [what, table] of [["peak RSS", "byRole"], ["PSS", "pssByRole"], ["private memory", "privateByRole"]])
    for (const role of roles)
      detail(`${what} 1 s after first paint, ${role} process(es)`, "MiB", s((r) => r.rss[table]?.[role] ?? NaN));
  detail(`${bytes} x 1 MiB raw bytes (studio: refused with the bytes detail; bare, Chromium: echoed)`, "ms", w((x) => x.bytes_ms));
  detail("exec -> load-uri called", "ms", s((r) => r.loadUri));
  detail("exec -> page script starts", "ms", s((r) => r.script));
  detail("exec -> load finished", "ms", s((r) => r.loadFinished));
  detail("exec -> libraries loaded (before main)", "ms", s((r) => r.loaded));
  detail("CPU of the UI process loading its libraries (before main)", "ms", s((r) => r.cpuLoading));
  detail("CPU of the UI process before load-uri", "ms", s((r) => r.cpuBeforeLoadUri));
  detail("CPU until first paint, whole tree", "ms", s((r) => r.cpu?.total));
  for (const [proc, pname] of [["ui", "UI process"], ["web", "WebKitWebProcess"], ["network", "WebKitNetworkProcess"]])
    detail(`CPU until first paint, ${pname}`, "ms", s((r) => r.cpu?.[proc] ?? NaN));
  for (const phase of ["sequential", "burst"]) {
    detail(`CPU per ${phase} call, whole tree`, "us", w((x) => (x.cpu?.[phase]?.total ?? NaN) * 1000 / calls));
    for (const [proc, pname] of [["ui", "UI process"], ["web", "WebKitWebProcess"]])
      detail(`CPU per ${phase} call, ${pname}`, "us", w((x) => (x.cpu?.[phase]?.[proc] ?? NaN) * 1000 / calls));
  }
  // A detail no program has a figure for (a reading older reports lack) is left out.
  return rows.filter((r) => !r.detail || names.some((n) => Number.isFinite(r.v[n])));
}

// Whether every call of every workload run got its own answer, once.
export function correctnessOf({ names, workload, calls, bytes }) {
  const out = {};
  for (const n of names) {
    const ws = workload[n].filter(Boolean);
    out[n] = {
      runs: ws.length,
      sequential: ws.every((w) => w.sequential_ok === calls),
      burst: ws.every((w) => !w.burst_timed_out && w.burst_settled === calls && w.burst_ok === calls && w.burst_settled_twice === 0),
      bytes: ws.every((w) => w.bytes_ok === bytes),
      stray: ws.reduce((k, w) => k + w.stray_warnings, 0),
      burstOk: ws.map((w) => w.burst_ok),
      burstRejected: ws.map((w) => w.burst_rejected ?? NaN),
      firstRejection: ws.map((w) => w.burst_first_rejection).find((x) => x) ?? null,
    };
  }
  return out;
}
