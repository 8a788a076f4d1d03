// What /proc tells about a program's processes: its tree, memory and CPU time.
import { execFileSync } from "node:child_process";
import fs from "node:fs";

export function sh(cmd, argv) {
  try { return execFileSync(cmd, argv, { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim(); } catch { return "?"; }
}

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
export function programTree(pid, marker = null) {
  const t = procTable();
  const out = new Map();
  const walk = (p) => { for (const e of t.values()) if (e.ppid === p && !out.has(e.pid)) { out.set(e.pid, e); walk(e.pid); } };
  if (t.has(pid)) out.set(pid, t.get(pid));
  walk(pid);
  if (marker) for (const e of t.values()) if (!out.has(e.pid) && cmdline(e.pid).some((a) => a.includes(marker))) { out.set(e.pid, e); walk(e.pid); }
  return [...out.values()];
}

function statusKb(pid, field) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"));
    return m ? +m[1] : NaN;
  } catch { return NaN; }
}
// PSS and private memory (clean + dirty) of one process, in kB, from smaps_rollup.
function rollupKb(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (name) => +((text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m")) || [])[1] ?? NaN);
    return { pss: field("Pss"), private: field("Private_Clean") + field("Private_Dirty") };
  } catch { return { pss: NaN, private: NaN }; }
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

// Memory of the whole program, in MiB, summed over its processes: peak RSS (VmHWM) as
// `total`, RSS now, PSS and private memory; peak RSS, PSS and private per role too.
export function treeMemory(pid, marker = null) {
  const r = { total: 0, rssNow: 0, pss: 0, private: 0, processes: 0, byRole: {}, pssByRole: {}, privateByRole: {} };
  const add = (table, role, mib) => { table[role] = (table[role] ?? 0) + (Number.isFinite(mib) ? mib : 0); };
  for (const e of programTree(pid, marker)) {
    const hwm = statusKb(e.pid, "VmHWM") / 1024;
    if (!Number.isFinite(hwm)) continue; // a kernel thread or gone already
    const { pss, private: priv } = rollupKb(e.pid);
    const role = roleOf(e, pid);
    r.total += hwm;
    r.rssNow += statusKb(e.pid, "VmRSS") / 1024 || 0;
    r.pss += Number.isFinite(pss) ? pss / 1024 : 0;
    r.private += Number.isFinite(priv) ? priv / 1024 : 0;
    add(r.byRole, role, hwm);
    add(r.pssByRole, role, pss / 1024);
    add(r.privateByRole, role, priv / 1024);
    r.processes++;
  }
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
export function cpuTree(pid, marker = null) {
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
export const cpuDelta = (a, b) => Object.fromEntries(Object.keys(b).map((k) => [k, b[k] - (a[k] ?? 0)]));
