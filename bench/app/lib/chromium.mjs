// Chromium as an app window on the same page: one loopback server for the page and
// the echo, one for the paint script's messages (its own port, so that they never
// queue behind the page's own requests), stamped on arrival with the driver's clock.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { collector, nowNs, observe, started, stop, watch, xdgEnv } from "./launch.mjs";

const state = { current: null, page: null, workload: null, url: null };

export async function startChromiumServers(pageFile) {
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
      if (req.method === "POST" && state.current) state.current.message(ns, Buffer.concat(chunks).toString("utf8").replace(/\n/g, " "));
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
    if (req.method === "GET" && req.url === "/workload.js" && state.workload) {
      res.writeHead(200, { "Content-Type": "text/javascript", "Cache-Control": "no-store" });
      return res.end(state.workload);
    }
    if (req.method === "GET" && (req.url === "/" || req.url === "/index.html")) {
      const run = state.current?.run ? "true" : "false";
      const html = state.page.replace("<head>", `<head><script>${paintScript(probe.address().port, run)}</script>`);
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
      return res.end(html);
    }
    res.writeHead(404);
    res.end();
  });
  state.page = fs.readFileSync(pageFile, "utf8");
  state.url = `http://127.0.0.1:${page.address().port}/`;
  return [page, probe];
}

// The same paint signal as the probe's user script, posting to the probe port.
function paintScript(port, run) {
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

// The switches Chromium runs with (the report quotes them).
export const CHROMIUM_SWITCHES = ["--window-size=1180,760", "--no-first-run", "--no-default-browser-check",
  "--disable-background-networking", "--disable-component-update", "--password-store=basic", "--ozone-platform=x11"];

export async function launchChromium(exe, { display, scratch }, { script = null, untilResult = false, settleMs = 1000, timeoutMs = 60000 }) {
  const profile = path.join(scratch, "chromium-profile");
  const argv = [`--user-data-dir=${profile}`, `--app=${state.url}`, ...CHROMIUM_SWITCHES];
  if (process.getuid?.() === 0) argv.push("--no-sandbox"); // Chromium refuses to start as root otherwise
  const env = { ...process.env, DISPLAY: display, ...xdgEnv(scratch) };
  delete env.WAYLAND_DISPLAY;
  state.workload = script ? fs.readFileSync(script, "utf8") : null;
  let child = null;
  const c = collector(() => child.pid, profile);
  c.run = Boolean(script);
  state.current = c;
  const t0 = nowNs();
  child = spawn(exe, argv, { env, stdio: ["ignore", "ignore", "pipe"] });
  started.add(child.pid);
  const stderr = watch(child, c);
  try {
    return { ...(await observe(c, "chromium", t0, { untilResult, settleMs, timeoutMs, rootPid: child.pid, marker: profile, stderr })), stderr: stderr.text };
  } finally {
    state.current = null;
    await stop(child, profile);
  }
}
