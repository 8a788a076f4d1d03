// Documents the host did not serve get the bridge script too (it is injected into
// every frame, key included), yet every call they make is refused with
// "Command {name} not allowed by ACL": the origin comes from the engine's Origin
// header, never from the page. A loopback HTTP server of the test's own serves them.
import { before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { once } from 'node:events';
import { APP_ORIGIN, launchApp } from './lib/app.mjs';
import { waitFor } from './lib/processes.mjs';

const NAMES = ['ingest_documents_folder', 'query_cdm_matrix', 'plugin:app|version', 'no_such_command'];

// The page's first script calls at once, before anything else of the page runs.
const CALLER = `<!DOCTYPE html><html><head><script>
  window.__calls = (async () => {
    const out = { host: typeof window.__HOST__, origin: location.origin, results: {} };
    const names = ${JSON.stringify(NAMES)};
    const args = { folderPath: '/', query: 'q' };
    await Promise.all(names.map((name) => window.__HOST__.bridge.call(name, args).then(
      (v) => { out.results[name] = { ok: v }; }, (e) => { out.results[name] = { err: e }; })));
    return out;
  })();
</script></head><body>foreign</body></html>`;

let server;
let base;
let app;

before(async () => {
  server = http.createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html; charset=utf-8');
    if (req.url === '/with-app-frame') {
      res.end(`<!DOCTYPE html><body><iframe id="f" src="${APP_ORIGIN}/"></iframe></body>`);
      return;
    }
    res.end(CALLER);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  base = `http://127.0.0.1:${server.address().port}`;
  app = await launchApp();
});

after(async () => {
  if (app) await app.close();
  if (server) {
    server.closeAllConnections();
    server.close();
  }
});

const refusedEverywhere = (out, origin) => {
  assert.equal(out.host, 'object', 'the bridge script is injected into this document too');
  assert.equal(out.origin, origin);
  assert.deepEqual(out.results, Object.fromEntries(NAMES.map((n) => [n, { err: `Command ${n} not allowed by ACL` }])));
};

async function addFrame(attributes) {
  await app.session.execute(`
    const f = document.createElement('iframe');
    for (const [k, v] of Object.entries(arguments[0])) f.setAttribute(k, v);
    f.id = 'probe';
    document.getElementById('probe')?.remove();
    document.body.appendChild(f);`, attributes);
  // The probe is the page's only frame.
  await app.session.switchToFrame(0);
  await waitFor(() => app.session.execute('return !!window.__calls').catch(() => false), { what: 'the frame to run' });
}

test('an iframe from a loopback HTTP server is refused for every name', async () => {
  try {
    await addFrame({ src: `${base}/frame` });
    refusedEverywhere(await app.session.execute('return window.__calls'), base);
  } finally {
    await app.session.switchToFrame(null);
  }
  // The app's own document is untouched and still served.
  assert.deepEqual(await app.session.execute('return window.__HOST__.bridge.call("query_cdm_matrix", { query: "x" })'),
    "Sub-millisecond match found for 'x': 0.04ms via In-Memory Inverted Index");
});

test('a sandboxed frame of the app page itself has an opaque origin and is refused', async () => {
  try {
    await addFrame({ sandbox: 'allow-scripts', srcdoc: CALLER });
    refusedEverywhere(await app.session.execute('return window.__calls'), 'null');
  } finally {
    await app.session.switchToFrame(null);
  }
});

test('after a top-level navigation to another origin every call is refused; the app origin works again after', async () => {
  await app.session.navigate(`${base}/top`);
  refusedEverywhere(await app.session.execute('return window.__calls'), base);

  await app.session.navigate(`${APP_ORIGIN}/`);
  assert.deepEqual(await app.session.execute('return window.__HOST__.bridge.call("query_cdm_matrix", { query: "back" })'),
    "Sub-millisecond match found for 'back': 0.04ms via In-Memory Inverted Index");
});

test('the origin is that of the calling document: the app page framed by a foreign page is served', async () => {
  await app.session.navigate(`${base}/with-app-frame`);
  try {
    await app.session.switchToFrame(0);
    await waitFor(() => app.session.execute('return location.href === arguments[0] && document.readyState === "complete"',
      `${APP_ORIGIN}/`).catch(() => false), { what: 'the framed app page' });
    assert.deepEqual(await app.session.execute('return window.__HOST__.bridge.call("query_cdm_matrix", { query: "framed" })'),
      "Sub-millisecond match found for 'framed': 0.04ms via In-Memory Inverted Index");
  } finally {
    await app.session.switchToFrame(null);
    await app.session.navigate(`${APP_ORIGIN}/`);
  }
});
