// A call with a wrong call key is dropped: no answer reaches the page, the host
// writes one line to its standard error stream (never showing its key), the request
// is finished at once, and the bridge goes on as before.
import { before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, sleep } from './lib/app.mjs';
import { waitFor } from './lib/processes.mjs';

const DROPPED = /^.*wrong call key.*$/;

let app;

before(async () => {
  app = await launchApp();
});

after(async () => {
  if (app) await app.close();
});

// A call forged by page script: the bridge's own format, with a key of its choosing.
const FORGE = `
  const [key, name] = arguments;
  const line = 'json 1 2 ' + encodeURIComponent(name) + (key === null ? '' : ' ' + key) + '\\n';
  const started = performance.now();
  return fetch('brelvanth-ipc://localhost/' + encodeURIComponent(name),
               { method: 'POST', body: line + JSON.stringify({ query: 'forged' }) })
    .then(async (r) => ({ answered: true, status: r.status, body: await r.text() }),
          (e) => ({ answered: false, error: e.name }))
    .then((outcome) => ({ ...outcome, ms: performance.now() - started }));`;

// The app's stderr is shared with the engine's helper processes: count the host's lines.
const stderrLines = () => app.app.stderr().split('\n').filter((l) => DROPPED.test(l));

test('forged calls with a wrong key get no answer, each one stderr line, and are finished at once', async () => {
  const keys = ['00000000000000000000', 'x', '', null, '@CALL_KEY@', 'ABCDEFGHIJ0123456789 '];
  for (const key of keys) {
    for (const name of ['query_cdm_matrix', 'plugin:app|version', 'no_such_command']) {
      const before = stderrLines();
      const outcome = await app.session.execute(FORGE, key, name);
      // The engine sees a response without CORS permission: the page learns nothing.
      assert.deepEqual({ answered: outcome.answered, error: outcome.error }, { answered: false, error: 'TypeError' },
        `key ${JSON.stringify(key)} ${name}`);
      assert.ok(outcome.ms < 5000, 'the request is finished, not held open');
      const added = await waitFor(() => {
        const now = stderrLines();
        return now.length > before.length ? now.slice(before.length) : null;
      }, { timeout: 5000, what: 'the stderr line' });
      await sleep(100);
      assert.equal(stderrLines().length, before.length + 1, 'exactly one line');
      assert.match(added[0], DROPPED);
      if (key) assert.equal(added[0].includes(key), false);
    }
  }
});

test('a page forging a call with a wrong key leaves the bridge and the other calls untouched', async () => {
  const before = stderrLines().length;
  const result = await app.session.execute(`
    const forged = fetch('brelvanth-ipc://localhost/query_cdm_matrix', { method: 'POST',
      body: 'json 1 2 query_cdm_matrix wrong\\n{}' }).catch(() => 'no answer');
    const real = window.__HOST__.bridge.call('query_cdm_matrix', { query: 'after' });
    return Promise.all([forged, real]);`);
  assert.deepEqual(result, ['no answer', "Sub-millisecond match found for 'after': 0.04ms via In-Memory Inverted Index"]);
  await waitFor(() => stderrLines().length === before + 1, { timeout: 5000, what: 'the stderr line' });
});
