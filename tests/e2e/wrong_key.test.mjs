// A call with a wrong call key is dropped: no answer reaches the page, the call is
// finished at once, and the bridge goes on as before. The host reports the first drop
// with one line on its standard error stream and then at most one line every few
// seconds with how many more it dropped, never showing its key, so a page forging calls
// by the thousand cannot flood it. Over both transports: the web process's messages
// (the default) and requests of the transport scheme.
import { before, after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, sleep } from './lib/app.mjs';
import { waitFor } from './lib/processes.mjs';

const DROPPED = /^.*wrong call key.*$/;
const FIRST = 'cdm bridge: dropped a call that carried a wrong call key';
const MORE = /^cdm bridge: dropped (\d+) more calls? that carried a wrong call key$/;
const INTERVAL_MS = 5000;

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

    test('forged calls with a wrong key get no answer and are finished at once; the first has its line', async () => {
      const started = Date.now();
      const keys = ['00000000000000000000', 'x', '', null, '@CALL_KEY@', 'ABCDEFGHIJ0123456789 '];
      for (const key of keys) {
        for (const name of ['query_cdm_matrix', 'plugin:app|version', 'no_such_command']) {
          const outcome = await app.session.execute(FORGE, key, name);
          assert.deepEqual({ answered: outcome.answered, error: outcome.error },
            { answered: false, error: transport.dropped }, `key ${JSON.stringify(key)} ${name}`);
          assert.ok(outcome.ms < 5000, 'the call is finished, not held open');
        }
      }
      await waitFor(() => stderrLines().length > 0, { timeout: 5000, what: 'the stderr line' });
      const lines = stderrLines();
      assert.equal(lines[0], FIRST);
      assert.ok(lines.length <= 1 + Math.floor((Date.now() - started) / INTERVAL_MS), lines.join('\n'));
      for (const line of lines.slice(1)) assert.match(line, MORE);
      for (const key of keys) if (key) assert.ok(lines.every((l) => !l.includes(key)));
    });

    test('a page forging a call with a wrong key leaves the bridge and the other calls untouched', async () => {
      const result = await app.session.execute(`${transport.send}
        const forged = send('query_cdm_matrix', 'json 1 2 query_cdm_matrix wrong\\n{}')
          .then((o) => (o.answered ? o : 'no answer'));
        const real = window.__HOST__.bridge.call('query_cdm_matrix', { query: 'after' });
        return Promise.all([forged, real]);`);
      assert.deepEqual(result, ['no answer', "Sub-millisecond match found for 'after': 0.04ms via In-Memory Inverted Index"]);
    });

    test('twenty thousand forged calls at once: all dropped, a line or two, then one line with their count', async () => {
      await sleep(INTERVAL_MS);  // the next drop is reported with a count
      const before = stderrLines().length;
      const started = Date.now();
      const outcome = await app.session.execute(`${transport.send}
        const calls = [];
        for (let i = 0; i < arguments[0]; i++) calls.push(send('query_cdm_matrix', 'json 1 2 query_cdm_matrix wrong\\n{}'));
        return Promise.all(calls).then((all) => all.filter((o) => o.answered).length);`, 20000);
      assert.equal(outcome, 0, 'no forged call is answered');
      const during = stderrLines().slice(before);
      assert.ok(during.length >= 1 && during.length <= 1 + Math.ceil((Date.now() - started) / INTERVAL_MS),
        during.join('\n'));
      // Once the interval has passed, the next drop says how many went unreported.
      await sleep(INTERVAL_MS);
      await app.session.execute(FORGE, 'wrong', 'query_cdm_matrix');
      const counted = await waitFor(() => {
        const lines = stderrLines().slice(before + during.length);
        return lines.length > 0 ? lines : null;
      }, { timeout: 5000, what: 'the count line' });
      // The counts cover the twenty thousand and the last one, and the few dropped by the
      // tests before that were still waiting to be counted (at most nineteen).
      const total = [...during, ...counted].reduce((sum, l) => sum + Number(MORE.exec(l)?.[1] ?? 0), 0);
      assert.ok(total >= 20001 && total <= 20001 + 19, [...during, ...counted].join('\n'));
    });
  });
}
