// The studio workbench driven like a user, in the real app under Xvfb: folder field,
// ingest button, results table, latency, error alerts and the search field, with
// clicks and keys sent through WebDriver element commands, on real folders on disk.
//
// Locale: the amounts follow the web view's default locale. WebKitGTK takes it from
// the process locale: with LC_ALL=en_US.UTF-8 (installed or not) navigator.language
// is "en-US" and amounts are grouped by thousands; with C.UTF-8, this machine's own
// default, it is "C" and amounts carry no grouping at all.
import { before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { requiredEnv } from './lib/app.mjs';
import { startXvfb, tempDir, waitFor } from './lib/processes.mjs';
import { artifactsDir, countColour, decodePng, hex, KEY, launchStudio, near } from './lib/studio.mjs';

const MAKE_FILES = requiredEnv('CDM_MAKE_FILES');
const BIG_ENTRIES = 400_000;

const IDLE = '\u26A1 1-Click Digest & Extract';
const RUNNING = '\u23F3 Processing at 10,000 pgs/sec...';
const PLACEHOLDER = 'Enter folder path and click "1-Click Digest & Extract" to process documents instantly.';
const DEFAULT_FOLDER = 'd:\\taverlund_workspace\\source_docs';
const NO_FOLDER = 'Execution Error: Specified folder does not exist: ';

// The three records as the table shows them, by column: id, type, date, party, tax,
// total, status. Amounts for en-US, and for the C locale (no grouping).
const rows = (amounts) => [
  ['DOC-2024-001', 'Tax Invoice', '2024-11-01', 'Reliance Industries Ltd', ...amounts[0], 'Verified & Merkle Sealed'],
  ['DOC-2024-002', 'Bank Statement', '2024-11-05', 'HDFC Bank Corporate', ...amounts[1], 'Structured to Parquet'],
  ['DOC-2024-003', 'Medical Claim', '2024-11-08', 'Apollo Hospitals Ltd', ...amounts[2], 'Extracted via OCR Restorer'],
];
const ROWS_EN_US = rows([['₹26,100', '₹145,000'], ['₹0', '₹5,000,000'], ['₹4,375', '₹87,500']]);
const ROWS_C = rows([['₹26100', '₹145000'], ['₹0', '₹5000000'], ['₹4375', '₹87500']]);

const answer = (q) => `Sub-millisecond match found for '${q}': 0.04ms via In-Memory Inverted Index`;

let xvfb;
let app;
let ui;
let folders;
let docs;
let bigRoot;
let bigFolder;

before(async () => {
  folders = tempDir('cdm-e2e-studio-');
  // A folder name with blanks, non-ASCII letters and the rupee sign, typed into the field.
  docs = path.join(folders, 'Q3 Rechnungen – Zürich ₹');
  fs.mkdirSync(docs);
  // Seven entries count (pdf, png, jpg in any case, a folder named *.pdf); the rest do not.
  for (const name of ['invoice-001.pdf', 'invoice-002.PDF', 'scan.png', 'photo.JPG', 'receipt.Jpg', 'a.b.pdf',
    'photo.jpeg', 'contract.pdfx', 'archive.pdf.zip', '.pdf', 'notes.txt', 'README']) {
    fs.writeFileSync(path.join(docs, name), 'x');
  }
  fs.mkdirSync(path.join(docs, 'scans.pdf'));
  fs.writeFileSync(path.join(docs, 'scans.pdf', 'inner.pdf'), 'x');

  // A folder large enough that a run lasts long enough to be seen and clicked during.
  const base = fs.existsSync('/dev/shm') && fs.statSync('/dev/shm').isDirectory() ? '/dev/shm' : os.tmpdir();
  bigRoot = fs.mkdtempSync(path.join(base, 'cdm-e2e-studio-big-'));
  bigFolder = path.join(bigRoot, 'docs');
  await promisify(execFile)(MAKE_FILES, [bigFolder, String(BIG_ENTRIES)]);

  xvfb = await startXvfb();
  app = await launchStudio({ xvfb, env: { LC_ALL: 'en_US.UTF-8', LANG: 'en_US.UTF-8' } });
  ui = app.studio;
});

after(async () => {
  if (app) await app.close();
  if (xvfb) await xvfb.stop();
  if (folders) fs.rmSync(folders, { recursive: true, force: true });
  if (bigRoot) {
    const rm = spawn('rm', ['-rf', '--', bigRoot], { stdio: 'ignore' });
    await once(rm, 'exit');
  }
});

// Records every change of the ingest button as [label, disabled]. Observation only.
const watchButton = () => app.session.execute(`
  window.__buttonLog = [];
  if (window.__buttonObserver) return;
  const b = document.getElementById('runBtn');
  window.__buttonObserver = new MutationObserver(() => __buttonLog.push([b.innerText, b.disabled]));
  __buttonObserver.observe(b, { attributes: true, childList: true, characterData: true, subtree: true });`);
const buttonLog = () => app.session.execute('return window.__buttonLog');

async function idle() {
  await waitFor(async () => (await ui.text('#runBtn')) === IDLE, { timeout: 30000, what: 'the idle button' });
  assert.equal(await ui.enabled('#runBtn'), true, 'the button is enabled again');
}

async function latency() {
  const speed = await ui.text('#speedVal');
  const m = /^(\d+) ms$/.exec(speed);
  assert.ok(m, `speed text ${JSON.stringify(speed)}`);
  return Number(m[1]);
}

// Types a folder and runs a successful ingestion; returns the shown latency.
async function runOn(folder) {
  await ui.fill('#folderInput', folder);
  await watchButton();
  await ui.click('#runBtn');
  await idle();
  assert.deepEqual(await buttonLog(), [[RUNNING, true], [IDLE, false]]);
  assert.equal(await ui.alertText(), null, 'no alert after a successful run');
  return latency();
}

test('at load the workbench is idle; a run on the untouched default folder alerts and changes nothing', async () => {
  assert.equal(await app.session.execute('return navigator.language'), 'en-US');
  assert.equal(await ui.text('#runBtn'), IDLE);
  assert.equal(await ui.enabled('#runBtn'), true);
  assert.equal(await ui.text('#speedVal'), '0.00 ms');
  assert.deepEqual(await ui.tableCells(), [[PLACEHOLDER]]);
  assert.equal(await ui.value('#folderInput'), DEFAULT_FOLDER);
  assert.equal(await ui.value('#searchQuery'), '');

  await watchButton();
  await ui.click('#runBtn');
  assert.equal(await ui.takeAlert(), NO_FOLDER + DEFAULT_FOLDER);
  await idle();
  assert.deepEqual(await buttonLog(), [[RUNNING, true], [IDLE, false]]);
  assert.equal(await ui.text('#speedVal'), '0.00 ms', 'the latency keeps its initial text');
  assert.deepEqual(await ui.tableCells(), [[PLACEHOLDER]], 'the placeholder row stays');
});

test('a run on a real folder shows the three records and the run latency', async () => {
  const first = await runOn(docs);
  assert.ok(first >= 4, `latency ${first}`);
  assert.deepEqual(await ui.tableCells(), ROWS_EN_US);
  assert.equal(await ui.value('#folderInput'), docs, 'the field keeps what was typed');

  // Header and cells line up; each status sits in its badge; cells carry their styles.
  const heads = await Promise.all((await ui.elements('thead th')).map((h) => ui.textOf(h)));
  assert.deepEqual(heads, ['Document ID', 'Doc Type', 'Date', 'Party / Vendor', 'Tax Amount (₹)',
    'Total Amount (₹)', 'Audit Status']);
  const badges = await ui.elements('#tableBody > tr > td:nth-child(7) > span.tag-verified');
  assert.deepEqual(await Promise.all(badges.map((b) => ui.textOf(b))), ROWS_EN_US.map((r) => r[6]));
  for (const row of await ui.elements('#tableBody > tr')) {
    const [id, , , party, , total] = await ui.elements('td', row);
    assert.equal(await ui.css(id, 'color'), 'rgb(88, 166, 255)');
    assert.match(await ui.css(id, 'font-family'), /monospace/);
    assert.equal(await ui.css(party, 'color'), 'rgb(255, 255, 255)');
    assert.equal(await ui.css(total, 'color'), 'rgb(16, 185, 129)');
    assert.equal(await ui.css(total, 'font-weight'), '700');
  }

  // Runs on an empty folder and on a plain file succeed too; rows are replaced, never added.
  const empty = path.join(folders, 'empty');
  fs.mkdirSync(empty);
  const file = path.join(folders, 'statement.pdf');
  fs.writeFileSync(file, 'x');
  for (const folder of [empty, file, docs]) {
    assert.ok(await runOn(folder) >= 4, folder);
    assert.deepEqual(await ui.tableCells(), ROWS_EN_US, folder);
  }
});

test('a screenshot after a run shows the dark workbench with its three rows', async (t) => {
  await runOn(docs);
  const rect = async (css) => ui.rect(await ui.element(css));
  const content = await rect('.content-area');
  const container = await rect('.results-table-container');
  const table = await rect('.results-table-container table');
  assert.ok(container.y + container.height - (table.y + table.height) > 40, 'room below the rows');
  const cells = [];
  for (const row of await ui.elements('#tableBody > tr')) {
    const [id, , , , , total, status] = await ui.elements('td', row);
    cells.push({ name: await ui.textOf(id), id: await ui.rect(id), total: await ui.rect(total), status: await ui.rect(status) });
  }
  assert.equal(cells.length, 3);
  const [w, h] = await app.session.execute('return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio]');

  // What is wrong with a screenshot: dark page and table backgrounds, and in each row's
  // cells blue id text, green total text and a green badge.
  const problems = (image) => [
    [image.width === w && image.height === h, `size ${image.width}x${image.height}, view ${w}x${h}`],
    [near(image.pixel(content.x + 8, content.y + 8), hex('#06090e')), 'page background #06090e'],
    [near(image.pixel(container.x + 30, container.y + container.height - 20), hex('#0d1117')),
      'table container background #0d1117'],
    ...cells.flatMap((c) => [
      [countColour(image, c.id, hex('#58a6ff')) > 20, `${c.name}: id in #58a6ff`],
      [countColour(image, c.total, hex('#10b981')) > 20, `${c.name}: total in #10b981`],
      [countColour(image, c.status, hex('#10b981')) > 10, `${c.name}: badge in #10b981`],
    ]),
  ].filter(([ok]) => !ok).map(([, what]) => what);

  // The web view paints asynchronously (software rendering under Xvfb, slow on a busy
  // machine): take screenshots until one shows the run's rows.
  const file = path.join(artifactsDir(), 'studio-after-run.png');
  const started = Date.now();
  let wrong;
  for (;;) {
    const png = await ui.screenshot();
    fs.writeFileSync(file, png);
    wrong = problems(decodePng(png));
    if (wrong.length === 0 || Date.now() - started > 30000) break;
    await sleep(100);
  }
  assert.deepEqual(wrong, [], file);
  t.diagnostic(`rows painted within ${Date.now() - started} ms; screenshot: ${file}`);
});

test('a failing run alerts with the folder as typed and keeps the latest table and latency', async () => {
  const cases = [
    { typed: path.join(folders, 'missing') },
    { typed: path.join(folders, 'nowhere ü ₹ "quoted" \'single\' back\\slash ') },
    { typed: '   ' },
    { typed: 'relative/missing' },
    { typed: '' },
  ];
  await runOn(docs);
  for (const c of cases) {
    const where = JSON.stringify(c.typed);
    const speed = await ui.text('#speedVal');
    await ui.fill('#folderInput', c.typed);
    assert.equal(await ui.value('#folderInput'), c.typed, where);
    await watchButton();
    await ui.click('#runBtn');
    assert.equal(await ui.takeAlert(), NO_FOLDER + c.typed, where);
    await idle();
    assert.deepEqual(await buttonLog(), [[RUNNING, true], [IDLE, false]], where);
    assert.equal(await ui.text('#speedVal'), speed, `${where}: latency kept`);
    assert.deepEqual(await ui.tableCells(), ROWS_EN_US, `${where}: rows kept`);
    assert.equal(await ui.alertText(), null, `${where}: one alert only`);
  }
  // A good folder afterwards runs as usual.
  assert.ok(await runOn(docs) >= 4);
  assert.deepEqual(await ui.tableCells(), ROWS_EN_US);
});

test('while a run is under way the button shows the running label, is disabled and ignores clicks', async (t) => {
  await ui.fill('#folderInput', bigFolder);
  // The run lasts a few hundred milliseconds; on a busy machine WebDriver's commands may
  // still come too late. An attempt counts when the second click demonstrably arrived
  // during the run: the button then still showed the run it started, and nothing else.
  for (let attempt = 1; ; attempt++) {
    await watchButton();
    await ui.click('#runBtn');
    const label = await ui.text('#runBtn');
    const enabled = await ui.enabled('#runBtn');
    await ui.click('#runBtn');
    const during = await buttonLog();
    await idle();
    const log = await buttonLog();
    assert.equal(await ui.alertText(), null);
    if (label === RUNNING && during.length === 1) {
      assert.deepEqual(during, [[RUNNING, true]]);
      assert.equal(enabled, false, 'disabled while running');
      assert.deepEqual(log, [[RUNNING, true], [IDLE, false]], 'the click during the run started nothing');
      t.diagnostic(`observed on attempt ${attempt}`);
      break;
    }
    assert.ok(attempt < 5, `no run lasted long enough to be seen and clicked; last: ${JSON.stringify(log)}`);
  }
  const ms = await latency();
  assert.ok(ms >= 4, `latency ${ms}`);
  assert.deepEqual(await ui.tableCells(), ROWS_EN_US);
});

test('Enter in the search field alerts the answer with the query exactly as typed', async () => {
  const cases = [
    { query: 'GST mismatch', key: KEY.Enter },
    { query: 'Reliance', key: KEY.Return },
    { query: '', key: KEY.Enter },
    { query: '  padded both ends  ', key: KEY.Enter },
    { query: 'O\'Brien "GST" \\ 50,000 <b>&amp;</b>', key: KEY.Enter },
    { query: 'Zürich – ₹ 87,500 – 日本語 – Ελλάδα', key: KEY.Return },
  ];
  for (const c of cases) {
    const where = JSON.stringify(c.query);
    await ui.fill('#searchQuery', c.query);
    assert.equal(await ui.alertWithin(150), null, `${where}: typing alone shows nothing`);
    await ui.sendKeys('#searchQuery', c.key);
    assert.equal(await ui.takeAlert(), answer(c.query), where);
    assert.equal(await ui.alertWithin(200), null, `${where}: one alert`);
    assert.equal(await ui.value('#searchQuery'), c.query, `${where}: the field keeps its text`);
  }
  // Each Enter asks again, with the text the field holds at that moment.
  await ui.fill('#searchQuery', 'GST');
  await ui.sendKeys('#searchQuery', KEY.Enter);
  assert.equal(await ui.takeAlert(), answer('GST'));
  await ui.sendKeys('#searchQuery', ' mismatch' + KEY.Enter);
  assert.equal(await ui.takeAlert(), answer('GST mismatch'));
});

test('keys other than Enter in the search field show nothing', async () => {
  await ui.fill('#searchQuery', '');
  const keys = [
    { keys: 'abc XYZ 123', name: 'letters, digits, blanks' },
    { keys: KEY.Space, name: 'Space' },
    { keys: KEY.Escape, name: 'Escape' },
    { keys: KEY.Backspace, name: 'Backspace' },
    { keys: KEY.Delete, name: 'Delete' },
    { keys: KEY.ArrowLeft + KEY.ArrowRight + KEY.ArrowUp + KEY.ArrowDown, name: 'arrows' },
    { keys: KEY.Home + KEY.End, name: 'Home, End' },
    { keys: KEY.Shift + 'q' + KEY.Null, name: 'Shift+q' },
    { keys: KEY.Control + 'a' + KEY.Null, name: 'Control+a' },
    { keys: KEY.Alt, name: 'Alt' },
    { keys: 'Enter', name: 'the word Enter' },
  ];
  for (const k of keys) {
    await ui.sendKeys('#searchQuery', k.keys);
    assert.equal(await ui.alertWithin(250), null, k.name);
  }
  assert.equal(await ui.alertWithin(500), null);
  // The keys did reach the field: its text is what they typed and edited.
  assert.ok((await ui.value('#searchQuery')).endsWith('Enter'));
  assert.equal(await ui.text('#runBtn'), IDLE);
});

test('with the C.UTF-8 locale the web view reports "C" and amounts show without grouping', async (t) => {
  const c = await launchStudio({ xvfb, env: { LC_ALL: 'C.UTF-8', LANG: 'C.UTF-8' } });
  t.after(() => c.close());
  assert.equal(await c.session.execute('return navigator.language'), 'C');
  await c.studio.fill('#folderInput', docs);
  await c.studio.click('#runBtn');
  await waitFor(async () => (await c.studio.text('#runBtn')) === IDLE, { what: 'the idle button' });
  assert.equal(await c.studio.alertText(), null);
  assert.match(await c.studio.text('#speedVal'), /^\d+ ms$/);
  assert.deepEqual(await c.studio.tableCells(), ROWS_C);
});
