// A call with a wrong call key is dropped: no answer reaches the page, the host
// writes one line to its standard error stream (never showing its key), the call is
// finished at once, and the bridge goes on as before. Over both transports: the web
// process's messages (the default) and requests of the transport scheme.
import { before, after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, sleep } from './lib/app.mjs';
import { waitFor } from './lib/processes.mjs';

const DROPPED = /^.*wrong call key.*$/;

// How page script forges a call on each transport: the bridge's own format, with a key
// of its choosing. `send(line, payload)` resolves with the outcome the page sees.
const TRANSPORTS = [
  {
    name: 'messages',
    env: {},
    // The extension's transport function: a dropped call's answer is null.
    send: `const send = (name, body) => new Promise((resolve) => window.__cdmBridgeTransport(body,
      (answer) => resolve(answer === null ? { answered: false, error: 'dropped' } : { answered: true, body: answer })));`,
    dropped: 'dropped',
  },
  {
    name: 'scheme',
    env: { CDM_BRIDGE_TRANSPORT: 'scheme' },
    // The engine sees a response without CORS permission: the page learns nothing.
    send: `const send = (name, body) => fetch('brelvanth-ipc://localhost/' + encodeURIComponent(name),
      { method: 'POST', body }).then(async (r) => ({ answered: true, status: r.status, body: await r.text() }),
                                      (e) => ({ answered: false, error: e.name }));`,
    dropped: 'TypeError',
  },
];

for (const transport of TRANSPORTS) {
  describe(`over ${transport.name}`, () => {
    let app;

    before(async () => {
      app = await launchApp({ env: transport.env });
    });

    after(async () => {
      if (app) await app.close();
    });

    const FORGE = `${transport.send}
      const [key, name] = arguments;
      const line = 'json 1 2 ' + encodeURIComponent(name) + (key === null ? '' : ' ' + key) + '\\n';
      const started = performance.now();
      return send(name, line + JSON.stringify({ query: 'forged' }))
        .then((outcome) => ({ ...outcome, ms: performance.now() - started }));`;

    // The app's stderr is shared with the engine's helper processes: count the host's lines.
    const stderrLines = () => app.app.stderr().split('\n').filter((l) => DROPPED.test(l));

    test('forged calls with a wrong key get no answer, each one stderr line, and are finished at once', async () => {
      const keys = ['00000000000000000000', 'x', '', null, '@CALL_KEY@', 'ABCDEFGHIJ0123456789 '];
      for (const key of keys) {
        for (const name of ['query_cdm_matrix', 'plugin:app|version', 'no_such_command']) {
          const before = stderrLines();
          const outcome = await app.session.execute(FORGE, key, name);
          assert.deepEqual({ answered: outcome.answered, error: outcome.error },
            { answered: false, error: transport.dropped }, `key ${JSON.stringify(key)} ${name}`);
          assert.ok(outcome.ms < 5000, 'the call is finished, not held open');
          const added = await waitFor(() => {
            const now = stderrLines();
            return now.length > before.length ? now.slice(before.length) : null;
          }, { timeout: 5000, what: 'the stderr line' });
          // A pause on purpose: a second line would come within it.
          await sleep(100);
          assert.equal(stderrLines().length, before.length + 1, 'exactly one line');
          assert.match(added[0], DROPPED);
          if (key) assert.equal(added[0].includes(key), false);
        }
      }
    });

    test('a page forging a call with a wrong key leaves the bridge and the other calls untouched', async () => {
      const before = stderrLines().length;
      const result = await app.session.execute(`${transport.send}
        const forged = send('query_cdm_matrix', 'json 1 2 query_cdm_matrix wrong\\n{}')
          .then((o) => (o.answered ? o : 'no answer'));
        const real = window.__HOST__.bridge.call('query_cdm_matrix', { query: 'after' });
        return Promise.all([forged, real]);`);
      assert.deepEqual(result, ['no answer', "Sub-millisecond match found for 'after': 0.04ms via In-Memory Inverted Index"]);
      await waitFor(() => stderrLines().length === before + 1, { timeout: 5000, what: 'the stderr line' });
    });
  });
}
