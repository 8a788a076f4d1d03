// A long run of the real app: 100,000 bridge calls (both commands, every kind of
// refusal, raw bytes) in rounds of 1,000 issued at once, and 1,000 page loads between
// the rounds. Every call settles exactly once, with its own answer; the memory of
// the app's processes (UI process and its WebKit children) after the run stays
// within a stated margin of what it was after the first 10,000 calls.
import { before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { APP_ORIGIN, launchApp, WINDOW_TITLE } from './lib/app.mjs';
import { tempDir, waitFor } from './lib/processes.mjs';

const CALLS = Number(process.env.CDM_LONGRUN_CALLS ?? 100000);
const PAGE_LOADS = Number(process.env.CDM_LONGRUN_PAGE_LOADS ?? 1000);
const ROUND = 1000;
const BASELINE_CALLS = 10000;
// Memory is read as each process's anonymous memory (heap, stacks, JavaScript heap:
// what a leak grows, and what other programs sharing the same libraries do not
// move), with PSS and RSS reported beside it. Allowed at the end of the run:
// - the app's own process, where the host's code runs: at most 4 MiB above its
//   reading after the first 10,000 calls, that is under 50 bytes per later call;
// - all processes together: at most x1.25 their reading after 10,000 calls. The web
//   process's garbage-collected heap is still growing to its working size there and
//   levels off between 20,000 and 30,000 calls; its readings then move by several
//   MiB either way (up to x1.17 of the 10,000-call reading in the runs so far);
// - all processes together: at most 16 MiB above the highest reading of the first
//   half (10,000 to 50,000 calls): nothing grows through the second half by more
//   than the readings' spread (about 10 MiB), so a leak of some 350 bytes per call
//   in the web process shows.
const MARGIN = { ratio: 1.25, appMib: 4, halfMib: 16 };

let app;
let folders;

before(async () => {
  folders = tempDir('cdm-e2e-longrun-');
  fs.mkdirSync(path.join(folders, 'docs'));
  for (const name of ['a.pdf', 'b.PNG', 'c.jpg', 'd.txt', 'e.jpeg']) fs.writeFileSync(path.join(folders, 'docs', name), 'x');
  app = await launchApp();
});

after(async () => {
  if (app) await app.close();
  if (folders) fs.rmSync(folders, { recursive: true, force: true });
});

// The app's process and every process below it (WebKit's web and network processes).
function processTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  const all = [];
  const visit = (pid) => { all.push(pid); for (const c of children.get(pid) ?? []) visit(c); };
  visit(root);
  return all;
}

// Anonymous memory, proportional set size (shared pages split between their users)
// and resident set size of the app's processes, in KiB; the app's own process apart.
function memory() {
  const tree = processTree(app.app.pid());
  const m = { anon: 0, pss: 0, rss: 0, app: 0, names: [], each: [] };
  for (const pid of tree) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)[1]);
      const anon = field('Anonymous');
      m.anon += anon;
      m.pss += field('Pss');
      m.rss += field('Rss');
      if (pid === tree[0]) m.app = anon;
      const name = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      m.names.push(name);
      m.each.push(`${name} ${(anon / 1024).toFixed(1)}`);
    } catch { /* gone meanwhile */ }
  }
  return m;
}

// One round of calls issued at once, checked in the page; only a summary travels back.
const ROUND_SCRIPT = `
  const [first, count, docs] = arguments;
  const bridge = window.__HOST__.bridge;
  const answer = (q) => "Sub-millisecond match found for '" + q + "': 0.04ms via In-Memory Inverted Index";
  const invalid = (key, name, detail) => 'invalid args \`' + key + '\` for command \`' + name + '\`: ' + detail;
  const bytesDetail = (key, name) => invalid(key, name,
    'command ' + name + ' expected a value for key ' + key + ' but the IPC call used a bytes payload');
  const settled = new Uint8Array(count);
  const expected = new Array(count);
  const calls = [];
  for (let k = 0; k < count; k++) {
    const i = first + k;
    let p;
    switch (i % 8) {
      case 0: case 1:
        p = bridge.call('query_cdm_matrix', { query: 'q' + i + ' \\u20b9 \\ud83d\\ude42' });
        expected[k] = { ok: answer('q' + i + ' \\u20b9 \\ud83d\\ude42') };
        break;
      case 2:
        p = bridge.call('ingest_documents_folder', { folderPath: docs });
        expected[k] = { ingest: true };
        break;
      case 3:
        p = bridge.call('query_cdm_matrix', { query: i });
        expected[k] = { err: invalid('query', 'query_cdm_matrix', 'invalid type: integer \`' + i + '\`, expected a string') };
        break;
      case 4:
        p = bridge.call('missing_' + i);
        expected[k] = { err: 'Command missing_' + i + ' not found' };
        break;
      case 5:
        p = bridge.call('plugin:window|close_' + i, {});
        expected[k] = { err: 'Command plugin:window|close_' + i + ' not allowed by ACL' };
        break;
      case 6:
        p = bridge.call('query_cdm_matrix', new Uint8Array([i & 255, (i >> 8) & 255, 0, 255]));
        expected[k] = { err: bytesDetail('query', 'query_cdm_matrix') };
        break;
      default:
        p = bridge.call('ingest_documents_folder', new Uint8Array(i % 64).buffer);
        expected[k] = { err: bytesDetail('folderPath', 'ingest_documents_folder') };
    }
    calls.push(p.then((v) => { settled[k]++; return { ok: v }; }, (e) => { settled[k]++; return { err: e }; }));
  }
  const outcomes = await Promise.all(calls);
  await new Promise((r) => setTimeout(r, 20));  // a second settlement would show by now
  const wrong = [];
  for (let k = 0; k < count; k++) {
    const got = outcomes[k], want = expected[k];
    let good;
    if (want.ingest) {
      good = got.ok && got.ok.success === true && got.ok.total_pages === 36 &&
        got.ok.message === 'Successfully parsed 3 physical files via Zero-Copy CDM pipeline' &&
        got.ok.extracted_records.length === 3;
    } else {
      good = JSON.stringify(got) === JSON.stringify(want);
    }
    if (!good && wrong.length < 5) wrong.push({ call: first + k, got, want });
  }
  let notOnce = 0;
  for (const s of settled) if (s !== 1) notOnce++;
  return { wrong, notOnce };`;

// One page load: the window navigates to a path of the app's origin and gets the page
// with the bridge in it.
async function loadPage(n) {
  const paths = ['/', '/index.html', `/route/${n}`, `/?load=${n}`, `/%E2%82%AC/${n}#top`];
  await app.session.navigate(APP_ORIGIN + paths[n % paths.length]);
  const facts = await app.session.execute(`return {
    ready: document.readyState, title: document.title,
    bridge: typeof (window.__HOST__ && window.__HOST__.bridge && window.__HOST__.bridge.call) }`);
  assert.deepEqual(facts, { ready: 'complete', title: WINDOW_TITLE, bridge: 'function' }, `page load ${n}`);
}

test('100,000 calls and 1,000 page loads: each call settled once with its own answer, memory flat', async () => {
  // The memory limits need the baseline reading and the first half's readings: a run
  // too short for them fails instead of passing without its limits.
  assert.ok(CALLS >= 2 * BASELINE_CALLS,
    `the run needs at least ${2 * BASELINE_CALLS} calls for its memory limits (CDM_LONGRUN_CALLS=${CALLS})`);
  const docs = path.join(folders, 'docs');
  const rounds = Math.ceil(CALLS / ROUND);
  const loadsPerRound = PAGE_LOADS / rounds;
  let loads = 0;
  let baseline = null;
  let firstHalfPeak = 0;
  const series = [];
  let callTime = 0;
  let loadTime = 0;
  const started = Date.now();
  for (let r = 0; r < rounds; r++) {
    const first = r * ROUND;
    const count = Math.min(ROUND, CALLS - first);
    let t = Date.now();
    const result = await app.session.execute(ROUND_SCRIPT, first, count, docs);
    callTime += Date.now() - t;
    assert.deepEqual(result, { wrong: [], notOnce: 0 }, `round ${r}`);
    t = Date.now();
    for (const target = Math.round((r + 1) * loadsPerRound); loads < target; loads++) await loadPage(loads);
    loadTime += Date.now() - t;
    if ((first + count) % BASELINE_CALLS === 0) {
      const m = memory();
      series.push(`${(first + count) / 1000}k ${(m.app / 1024).toFixed(1)}/${(m.anon / 1024).toFixed(1)}`);
      if (first + count === BASELINE_CALLS) baseline = m;
      if (first + count <= CALLS / 2) firstHalfPeak = Math.max(firstHalfPeak, m.anon);
    }
  }
  const seconds = (Date.now() - started) / 1000;
  assert.equal(loads, PAGE_LOADS);

  // The page's own script is idle by now; let the web process settle a moment.
  await new Promise((r) => setTimeout(r, 1000));
  const end = memory();
  assert.ok(baseline, `no memory reading after ${BASELINE_CALLS} calls`);
  assert.ok(firstHalfPeak > 0, 'no memory reading in the first half');
  const limit = baseline.anon * MARGIN.ratio;
  const kib = (v) => `${(v / 1024).toFixed(1)} MiB`;
  console.log(`long run: ${CALLS} calls, ${loads} page loads in ${seconds.toFixed(1)} s ` +
    `(rounds of calls ${(callTime / 1000).toFixed(1)} s, page loads ${(loadTime / 1000).toFixed(1)} s)`);
  console.log(`anonymous memory by process (MiB) after ${BASELINE_CALLS} calls: ${baseline.each.join(', ')}; ` +
    `at the end: ${end.each.join(', ')}`);
  console.log(`anonymous memory every ${BASELINE_CALLS} calls (MiB, app process / all): ${series.join(', ')}`);
  console.log(`after ${BASELINE_CALLS} calls: anonymous ${kib(baseline.anon)} (app process ${kib(baseline.app)}), ` +
    `PSS ${kib(baseline.pss)}, RSS ${kib(baseline.rss)}; after the run: anonymous ${kib(end.anon)} ` +
    `(app process ${kib(end.app)}), PSS ${kib(end.pss)}, RSS ${kib(end.rss)}; ratio ${(end.anon / baseline.anon).toFixed(3)} ` +
    `(limits: x${MARGIN.ratio}, ${kib(limit)}; app process +${MARGIN.appMib} MiB; ` +
    `first half's peak ${kib(firstHalfPeak)} +${MARGIN.halfMib} MiB)`);
  assert.ok(end.names.length >= 2, `the app and its web process: ${end.names}`);
  assert.ok(end.anon <= limit, `memory grew from ${kib(baseline.anon)} to ${kib(end.anon)}`);
  assert.ok(end.anon <= firstHalfPeak + MARGIN.halfMib * 1024,
    `memory grew through the second half: first half's peak ${kib(firstHalfPeak)}, end ${kib(end.anon)}`);
  assert.ok(end.app <= baseline.app + MARGIN.appMib * 1024,
    `the app process grew from ${kib(baseline.app)} to ${kib(end.app)} (limit +${MARGIN.appMib} MiB)`);
  // The app still answers and ends normally.
  assert.equal(await app.session.execute(`return window.__HOST__.bridge.call('query_cdm_matrix', { query: 'last' })`),
    "Sub-millisecond match found for 'last': 0.04ms via In-Memory Inverted Index");
  await app.close();
  await waitFor(() => app.app.status() !== null, { what: 'the app to exit' });
  assert.equal(app.app.status(), 0, app.app.stderr());
  app = null;
});
