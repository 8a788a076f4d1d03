// The real app's worker pool: an ingestion of a folder of 1,000,000 entries started
// first and a search started right after it settle in the order their handlers end,
// the search first, while the listing still runs; the latency the ingestion reports
// lies within the time the page waited for it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bigFolder } from './lib/big_folder.mjs';
import { launchApp } from './lib/app.mjs';

const ENTRIES = 1_000_000;

const big = bigFolder('cdm-e2e-order-', ENTRIES);

// Starts the ingestion, then at once the search; resolves with the order in which the two
// promises settled, each one's value and the page's time from the start to each settling.
const SLOW_THEN_FAST = `
  const call = window.__HOST__.bridge.call;
  const started = performance.now();
  const order = [];
  const settled = {};
  const track = (name, promise) => promise.then((value) => {
    order.push(name);
    settled[name] = { value, ms: performance.now() - started };
  }, (error) => { order.push(name + ' failed: ' + error); });
  return Promise.all([
    track('ingest', call('ingest_documents_folder', { folderPath: arguments[0] })),
    track('search', call('query_cdm_matrix', { query: 'while ingesting' })),
  ]).then(() => ({ order, settled }));`;

test('a search started right after an ingestion of 1,000,000 entries settles first', async (t) => {
  const app = await launchApp();
  t.after(() => app.close());
  const s = app.session;

  for (let run = 0; run < 3; run++) {
    const { order, settled } = await s.execute(SLOW_THEN_FAST, big.folder);
    assert.deepEqual(order, ['search', 'ingest'], `run ${run}`);
    assert.equal(settled.search.value,
      "Sub-millisecond match found for 'while ingesting': 0.04ms via In-Memory Inverted Index");
    const stats = settled.ingest.value;
    assert.equal(stats.message, `Successfully parsed ${ENTRIES} physical files via Zero-Copy CDM pipeline`);
    assert.equal(stats.total_pages, 12 * ENTRIES);
    // The measured run lies inside the time the page waited for its answer.
    assert.ok(Number.isInteger(stats.latency_ms) && stats.latency_ms >= 4, `latency ${stats.latency_ms}`);
    assert.ok(stats.latency_ms <= Math.ceil(settled.ingest.ms), `latency ${stats.latency_ms} ms, ` +
      `answered after ${settled.ingest.ms.toFixed(1)} ms`);
    assert.ok(settled.search.ms < settled.ingest.ms);
    t.diagnostic(`run ${run}: search settled after ${settled.search.ms.toFixed(1)} ms, the ingestion after ` +
      `${settled.ingest.ms.toFixed(1)} ms (reported latency ${stats.latency_ms} ms)`);
  }
});
