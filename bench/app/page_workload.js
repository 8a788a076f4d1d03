// Page-side workload, evaluated by the probe in the page's main world once the page
// has painted. The driver prepends `const CDM_BENCH = {calls, bytes, byteSize};`.
// In the studio it calls window.__HOST__.bridge.call; in the bare baseline and in
// Chromium it POSTs the same JSON (or the same bytes) to an echo with fetch; in the
// engine's echo (cdm-bare-echo) it hands the same JSON text (or bytes) to the
// web-process extension's window.__bareEcho, and compares the text that comes back. Reports one
// message "result <json>" (or "error <text>") through the probe's handler, and
// "mark <phase>" at the edges of each phase (the driver samples CPU times there).
(async () => {
  const post = (m) => window.webkit.messageHandlers.cdmBenchProbe.postMessage(m);
  try {
    const cfg = CDM_BENCH;
    const host = window.__HOST__ && window.__HOST__.bridge;
    const engineEcho = typeof window.__bareEcho === "function" ? window.__bareEcho : null;
    const side = host ? "app" : engineEcho ? "echo" : "bare";
    const echoed = (body) => new Promise((resolve) => engineEcho(body, resolve));
    // The echo: the bare program's own scheme, or the loopback server that serves the
    // page to Chromium.
    const ipc = location.protocol.startsWith("http") ? "/echo"
      : location.protocol.replace(/:$/, "") + "-ipc://localhost/echo";
    const answerFor = (q) => "Sub-millisecond match found for '" + q + "': 0.04ms via In-Memory Inverted Index";
    const bytesRefusal = "invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix " +
      "expected a value for key query but the IPC call used a bytes payload";

    // One call; resolves to true when the answer is the expected one for q.
    const call = host
      ? (q) => host.call("query_cdm_matrix", { query: q }).then((a) => a === answerFor(q))
      : engineEcho ? (q) => { const text = JSON.stringify({ query: q }); return echoed(text).then((a) => a === text); }
      : (q) => fetch(ipc, { method: "POST", body: JSON.stringify({ query: q }) })
          .then((r) => r.json()).then((o) => o.query === q);
    const sameBytes = (b, buf) => b.byteLength === buf.byteLength && new Uint8Array(b)[b.byteLength - 1] === buf[buf.length - 1];
    const callBytes = host
      ? (buf) => host.call("query_cdm_matrix", buf).then(() => false, (e) => e === bytesRefusal)
      : engineEcho ? (buf) => echoed(buf).then((b) => b instanceof Uint8Array && sameBytes(b, buf))
      : (buf) => fetch(ipc, { method: "POST", body: buf }).then((r) => r.arrayBuffer())
          .then((b) => sameBytes(b, buf));

    // Stray answers (an answer for a callback the bridge no longer knows) show up as
    // console warnings in the studio; count them while the workload runs.
    let warnings = 0;
    const warn = console.warn;
    console.warn = function (...a) { warnings++; return warn.apply(this, a); };

    const out = { side, calls: cfg.calls };

    // Warm-up, not measured.
    for (let i = 0; i < 50; i++) await call("warm-up " + i);

    // Sequential.
    let ok = 0;
    post("mark sequential");
    let t = performance.now();
    for (let i = 0; i < cfg.calls; i++) if (await call("GST mismatch " + i)) ok++;
    out.sequential_ms = performance.now() - t;
    post("mark sequential-end");
    out.sequential_ok = ok;

    // Burst: all issued at once; count settlements per call.
    const settled = new Uint8Array(cfg.calls);
    let good = 0;
    let rejected = 0;
    let firstRejection = null;
    post("mark burst");
    t = performance.now();
    const all = [];
    for (let i = 0; i < cfg.calls; i++) {
      all.push(call("burst " + i).then(
        (v) => { settled[i]++; if (v) good++; },
        (e) => { settled[i]++; rejected++; if (firstRejection === null) firstRejection = String(e && e.message || e); }));
    }
    const timeout = new Promise((r) => setTimeout(() => r("timeout"), cfg.burstTimeoutMs));
    const how = await Promise.race([Promise.all(all).then(() => "done"), timeout]);
    out.burst_ms = performance.now() - t;
    post("mark burst-end");
    out.burst_timed_out = how === "timeout";
    out.burst_settled = settled.reduce((n, s) => n + (s > 0 ? 1 : 0), 0);
    out.burst_settled_twice = settled.reduce((n, s) => n + (s > 1 ? 1 : 0), 0);
    out.burst_ok = good;
    out.burst_rejected = rejected;
    out.burst_first_rejection = firstRejection;

    // Raw bytes, sequential.
    ok = 0;
    const buf = new Uint8Array(cfg.byteSize);
    post("mark bytes");
    t = performance.now();
    for (let i = 0; i < cfg.bytes; i++) {
      buf[buf.length - 1] = i & 255;
      if (await callBytes(buf)) ok++;
    }
    out.bytes_ms = performance.now() - t;
    post("mark bytes-end");
    out.bytes_ok = ok;

    await new Promise((r) => setTimeout(r, 200));
    console.warn = warn;
    out.stray_warnings = warnings;
    post("result " + JSON.stringify(out));
  } catch (e) {
    post("error " + String(e && e.stack || e));
  }
})();
