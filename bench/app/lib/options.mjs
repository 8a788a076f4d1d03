// The driver's command line.
import fs from "node:fs";

export const USAGE = "usage: compare.mjs --app EXE --bare EXE [--echo EXE] --probe SO [--chromium EXE | --no-chromium] " +
  "[--microbench EXE] [--runs N] [--workload-runs N] [--shot-runs N] [--calls N] [--report DIR] " +
  "[--no-defaults] [--no-scheme] [--app-env NAME=VALUE] [--bare-env NAME=VALUE] [--render RESULTS.json] [--smoke]";

export function parseOptions(argv) {
  const args = { runs: 10, workloadRuns: 5, shotRuns: 2, calls: 10000, bytes: 50, byteSize: 1 << 20, workloadTimeoutMs: 400000,
    chromium: fs.existsSync("/usr/bin/chromium") ? "/usr/bin/chromium" : null };
  for (let i = 0; i < argv.length; i++) {
    const k = argv[i];
    const v = () => argv[++i];
    if (k === "--app") args.app = v();
    else if (k === "--bare") args.bare = v();
    // The bare window with the engine's own message echo (cdm-bare-echo).
    else if (k === "--echo") args.echo = v();
    else if (k === "--probe") args.probe = v();
    else if (k === "--microbench") args.microbench = v();
    else if (k === "--chromium") args.chromium = v();
    else if (k === "--no-chromium") args.chromium = null;
    else if (k === "--shot-runs") args.shotRuns = +v();
    else if (k === "--runs") args.runs = +v();
    else if (k === "--workload-runs") args.workloadRuns = +v();
    else if (k === "--calls") args.calls = +v();
    // Where the report goes (README.md, results.json, the chart, the window images);
    // without it nothing is written.
    else if (k === "--report") args.report = v();
    else if (k === "--smoke") args.smoke = true;
    // Rewrite the report (notes included) from a saved results.json, without running.
    else if (k === "--render") args.render = v();
    // Extra environment for one side (experiments: e.g. --bare-env WEBKIT_DISABLE_COMPOSITING_MODE=1).
    else if (k === "--app-env" || k === "--bare-env") {
      const [name, ...value] = v().split("=");
      (args[k === "--app-env" ? "appEnv" : "bareEnv"] ??= {})[name] = value.join("=");
    }
    // Leave the defaults side out, or the previous transport's (faster experiments).
    else if (k === "--no-defaults") args.noDefaults = true;
    else if (k === "--no-scheme") args.noScheme = true;
    else throw new UsageError(`unknown argument ${k}`);
  }
  if (args.smoke) Object.assign(args, { runs: 1, workloadRuns: 1, shotRuns: 0, calls: 300, bytes: 3, workloadTimeoutMs: 60000, chromium: null });
  if (!args.render && (!args.bare || !args.probe || (!args.smoke && !args.app))) throw new UsageError(USAGE);
  return args;
}

export class UsageError extends Error {}
