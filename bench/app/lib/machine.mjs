// The machine the benchmark ran on, and the sizes of what it measured.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { sh } from "./procfs.mjs";

export function machine() {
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

// Other work on the machine while the benchmark ran (the load average at the end).
export function loadNote() {
  try { return fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" "); } catch { return "?"; }
}

export function strippedSize(exe, scratch) {
  const tmp = path.join(scratch, "stripped-" + path.basename(exe));
  execFileSync("strip", ["-o", tmp, exe]);
  return fs.statSync(tmp).size;
}

// The studio's own embedded page stream, as its asset map holds it (the
// microbenchmark links the same library); without it, the page compressed here at
// quality 11.
export function compressedPageSize(microbench, pageFile) {
  if (microbench && fs.existsSync(microbench)) {
    try {
      const j = JSON.parse(execFileSync(microbench, ["--page-sizes"], { encoding: "utf8" }));
      return { compressed: j.compressed, page: j.decoded, compressedSource: "embedded in the app" };
    } catch {}
  }
  const html = fs.readFileSync(pageFile);
  const out = zlib.brotliCompressSync(html, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } });
  return { compressed: out.length, page: html.length, compressedSource: "ui/index.html at Brotli quality 11" };
}

export function microbenchmarks(microbench) {
  if (!microbench || !fs.existsSync(microbench)) return null;
  const out = execFileSync(microbench, ["--benchmark_format=json", "--benchmark_min_time=0.2"],
    { encoding: "utf8", maxBuffer: 64 << 20, stdio: ["ignore", "pipe", "inherit"] });
  return JSON.parse(out).benchmarks.filter((b) => b.run_type !== "aggregate");
}
