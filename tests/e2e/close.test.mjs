// Closing the window like a user (WM_DELETE_WINDOW, as a window manager sends it)
// ends the process with status 0 at once, also while ingestions of a folder of
// 1,000,000 entries are still running; the automation session's end closes it too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bigFolder } from './lib/big_folder.mjs';
import { launchApp, requiredEnv, sleep, WINDOW_TITLE } from './lib/app.mjs';
import { waitFor } from './lib/processes.mjs';
import { closeWindow } from './lib/plain.mjs';

const X_CLOSE = requiredEnv('CDM_X_CLOSE');
const ENTRIES = 1_000_000;

const big = bigFolder('cdm-e2e-million-', ENTRIES);

async function exitStatus(app, timeout) {
  await waitFor(() => app.app.status() !== null, { timeout, interval: 20, what: 'the app to exit' });
  return app.app.status();
}

test('closing the window in the middle of ingesting 1,000,000 entries exits 0 at once', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const s = app.session;

  // One whole run first: it counts every entry, and shows how long a listing takes.
  const first = await s.execute('return window.__HOST__.bridge.call("ingest_documents_folder", { folderPath: arguments[0] })', big.folder);
  assert.equal(first.message, `Successfully parsed ${ENTRIES} physical files via Zero-Copy CDM pipeline`);
  assert.equal(first.total_pages, 12 * ENTRIES);
  t.diagnostic(`one listing of ${ENTRIES} entries: ${first.latency_ms} ms`);

  // A reload while runs are under way: the new document works at once, and the old
  // document's answers, finished later on requests the engine has let go of, are lost
  // quietly.
  await s.execute(`
    for (let i = 0; i < 4; i++) window.__HOST__.bridge.call('ingest_documents_folder', { folderPath: arguments[0] });`,
  big.folder);
  await s.execute('location.reload()');
  await waitFor(async () => (await s.execute('return document.readyState').catch(() => '')) === 'complete' &&
    (await s.execute('return performance.getEntriesByType("navigation")[0].type').catch(() => '')) === 'reload',
  { what: 'the reload' });
  assert.equal(await s.execute('return window.__HOST__.bridge.call("query_cdm_matrix", { query: "reloaded" })'),
    "Sub-millisecond match found for 'reloaded': 0.04ms via In-Memory Inverted Index");
  await sleep(4 * first.latency_ms + 500);  // the old runs have ended and been answered
  assert.doesNotMatch(app.app.stderr(), /CRITICAL|assertion/i);
  assert.equal(await s.execute('return window.__HOST__.bridge.call("query_cdm_matrix", { query: "still" })'),
    "Sub-millisecond match found for 'still': 0.04ms via In-Memory Inverted Index");

  // Forty runs: every worker busy and more queued, at least ten listings' worth of
  // time on each of the pool's four workers. Close while they are all running.
  const RUNS = 40;
  await s.execute(`
    window.__state = 'running';
    const runs = [];
    for (let i = 0; i < arguments[1]; i++)
      runs.push(window.__HOST__.bridge.call('ingest_documents_folder', { folderPath: arguments[0] }));
    Promise.all(runs).then(() => { window.__state = 'settled'; }, () => { window.__state = 'failed'; });`,
  big.folder, RUNS);
  assert.equal(await s.execute('return window.__state'), 'running');
  const closedAt = Date.now();
  await closeWindow(X_CLOSE, app.display, WINDOW_TITLE);
  const status = await exitStatus(app, 30000);
  const took = Date.now() - closedAt;
  t.diagnostic(`exited ${took} ms after the close`);
  assert.equal(status, 0);
  // The runs still queued would need at least (RUNS / 4) listings' time.
  assert.ok(took < (RUNS / 4) * first.latency_ms, `ended at once (${took} ms), not after the runs`);
});

test('an idle window closed like a user exits 0', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const closedAt = Date.now();
  await closeWindow(X_CLOSE, app.display, WINDOW_TITLE);
  assert.equal(await exitStatus(app, 5000), 0);
  t.diagnostic(`exited ${Date.now() - closedAt} ms after the close`);
});

test('the end of the automation session closes the window and the app exits 0', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  await app.session.delete();
  assert.equal(await exitStatus(app, 10000), 0);
});
