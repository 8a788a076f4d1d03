// Large calls in the real app, one after another: eight calls of
// ingest_documents_folder with a 100 MB folder path, then four calls of
// query_cdm_matrix with a 30 MB argument object ({query, d: Array(1e7).fill({})}),
// then calls of 100 MB that carry a wrong key (forged through the extension's transport
// function), whose cost is printed as the peak's growth against the body's size.
// Each is answered with its exact value. The resident set of the app's process (where
// the host's code runs) before the calls, at its peak and after them is printed, not
// judged: memory is shown by figures, not by a test that fails on them.
import { before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { launchApp, sleep } from './lib/app.mjs';

let app;

before(async () => { app = await launchApp(); });
after(async () => { if (app) await app.close(); });

// VmRSS and VmHWM of a process, in MiB.
function resident(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)[1]) / 1024;
  return { rss: field('VmRSS'), peak: field('VmHWM') };
}

// Starts the process's peak afresh from its current resident set.
const restartPeak = (pid) => fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');

const FOLDER_CALL = `
  const path = '/' + 'a'.repeat(arguments[0] - 1);
  return window.__HOST__.bridge.call('ingest_documents_folder', { folderPath: path }).then(
    () => 'fulfilled', (e) => e === 'Specified folder does not exist: ' + path ? 'refused as expected' : 'other');`;

const WIDE_CALL = `
  const args = { query: 'GST mismatch', d: Array(arguments[0]).fill({}) };
  return window.__HOST__.bridge.call('query_cdm_matrix', args).then(
    (v) => v === "Sub-millisecond match found for 'GST mismatch': 0.04ms via In-Memory Inverted Index"
      ? 'answered as expected' : 'other',
    (e) => 'rejected: ' + String(e).slice(0, 200));`;

const WRONG_KEY_CALL = `
  const body = 'json 1 2 query_cdm_matrix wrong-key\\n"' + 'a'.repeat(arguments[0]) + '"';
  return new Promise((resolve) => window.__cdmBridgeTransport(body,
    (answer) => resolve(answer === null ? 'dropped as expected' : 'other')));`;

test('eight 100 MB folder paths and four 30 MB wide argument objects: answers, and memory printed', async () => {
  const pid = app.app.pid();
  // Both commands once, so that what the first calls set up is in the baseline.
  assert.equal(await app.session.execute(FOLDER_CALL, 16), 'refused as expected');
  assert.equal(await app.session.execute(WIDE_CALL, 10), 'answered as expected');
  await sleep(1000);
  const baseline = resident(pid).rss;
  const round = async (what, script, size, calls) => {
    const before = resident(pid).rss;
    restartPeak(pid);
    const started = Date.now();
    for (let i = 0; i < calls; i++) {
      const outcome = await app.session.execute(script, size);
      assert.match(outcome, /as expected$/, `${what}, call ${i + 1}`);
    }
    await sleep(2000);  // the last replies leave the app
    const now = resident(pid);
    console.log(`${what}: before ${before.toFixed(1)} MiB, peak ${now.peak.toFixed(1)} MiB, ` +
      `after ${now.rss.toFixed(1)} MiB (${(now.rss - before >= 0 ? '+' : '')}${(now.rss - before).toFixed(1)} MiB), ` +
      `${((Date.now() - started) / 1000).toFixed(1)} s`);
  };
  await round('8 calls with a 100 MB folder path', FOLDER_CALL, 100_000_000, 8);
  await round('4 calls with a 30 MB wide argument object', WIDE_CALL, 10_000_000, 4);
  const body = 100_000_000;
  const before = resident(pid).rss;
  restartPeak(pid);
  for (let i = 0; i < 3; i++) assert.equal(await app.session.execute(WRONG_KEY_CALL, body), 'dropped as expected');
  await sleep(2000);
  const wrong = resident(pid);
  console.log(`3 calls of 100 MB with a wrong key: before ${before.toFixed(1)} MiB, peak ${wrong.peak.toFixed(1)} MiB ` +
    `(growth ${((wrong.peak - before) * 1048576 / body).toFixed(2)}x the body; target: at most 1x), ` +
    `after ${wrong.rss.toFixed(1)} MiB`);
  const end = resident(pid).rss;
  console.log(`app process: baseline ${baseline.toFixed(1)} MiB, end ${end.toFixed(1)} MiB ` +
    `(${(end - baseline >= 0 ? '+' : '')}${(end - baseline).toFixed(1)} MiB; target: within 50 MiB)`);
});
