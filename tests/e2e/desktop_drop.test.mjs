// The window as a desktop user meets it, under a window manager with real pointer and
// key input: one folder dragged in from another program fills the folder field as typing
// would; whatever else is dragged in (a file, several folders, a PDF, a link, text) is
// refused by the window itself and the view stays on the app's page, with nothing
// fetched; a middle or Ctrl click on a link and the history buttons and
// keys never leave the page either, while the page's own navigation (a plain click on
// a link) works as before.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import { once } from 'node:events';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchApp, requiredEnv, WINDOW_TITLE } from './lib/app.mjs';
import { dragOnto, sleep, startWindowManager, xdotool } from './lib/desktop.mjs';
import { waitForWindow } from './lib/plain.mjs';
import { startXvfb, tempDir, waitFor } from './lib/processes.mjs';

const DRAG_SOURCE = requiredEnv('CDM_X_DRAG_SOURCE');
const DEFAULT_FOLDER = 'd:\\taverlund_workspace\\source_docs';

let xvfb;
let wm;
let app;
let server;
let base;
let fetched = [];
let files;
let win;
let pageUrl;

before(async () => {
  files = tempDir('cdm-e2e-drop-');
  fs.writeFileSync(path.join(files, 'dropped.html'), '<!DOCTYPE html><title>dropped</title><body>dropped page</body>');
  fs.mkdirSync(path.join(files, 'documents'));
  fs.mkdirSync(path.join(files, 'more documents'));
  fs.writeFileSync(path.join(files, 'documents', 'a.pdf'), '%PDF-1.4\n%%EOF\n');
  fs.writeFileSync(path.join(files, 'invoice.pdf'), [
    '%PDF-1.4', '1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj',
    '2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj',
    '3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>> endobj',
    'trailer <</Root 1 0 R>>', '%%EOF', ''].join('\n'));

  server = http.createServer((req, res) => {
    fetched.push(req.url);
    res.setHeader('Content-Type', 'text/html; charset=utf-8');
    res.end('<!DOCTYPE html><title>away</title><body>another site</body>');
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  base = `http://127.0.0.1:${server.address().port}`;

  xvfb = await startXvfb({ width: 1600, height: 1000 });
  wm = await startWindowManager(xvfb.display, path.join(files, 'config'));
  app = await launchApp({ xvfb });
  win = await waitForWindow(xvfb.display, WINDOW_TITLE);
  pageUrl = await app.session.url();
});

after(async () => {
  if (app) await app.close();
  if (wm) await wm.stop();
  if (xvfb) await xvfb.stop();
  if (server) {
    server.closeAllConnections();
    server.close();
  }
  if (files) fs.rmSync(files, { recursive: true, force: true });
});

// Marks the current document: a navigation or reload, even one that came back, drops it.
const mark = () => app.session.execute('window.__sameDocument = true;');

async function pageState() {
  return app.session.execute(`return {
    url: location.href, title: document.title, sameDocument: window.__sameDocument === true,
    folder: document.getElementById('folderInput')?.value, search: document.getElementById('searchQuery')?.value,
  }`);
}

const untouched = () => ({ url: pageUrl, title: WINDOW_TITLE, sameDocument: true, folder: DEFAULT_FOLDER, search: '' });

// The screen point at the centre of an element of the page (the view fills the window).
async function screenPoint(selector) {
  const r = await app.session.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];`, selector);
  return [Math.round(win.x + r[0]), Math.round(win.y + r[1])];
}

test('drops from other programs other than one folder are refused by the window and never replace the page', async () => {
  const uri = (name) => pathToFileURL(path.join(files, name)).href;
  const cases = [
    ['an HTML file onto the table', ['uris', uri('dropped.html')], '.results-table-container'],
    ['two folders onto the folder field', ['uris', uri('documents'), uri('more documents')], '#folderInput'],
    ['a file onto the folder field', ['uris', uri('invoice.pdf')], '#folderInput'],
    ['a folder that is not there onto the folder field', ['uris', uri('gone')], '#folderInput'],
    ['a PDF onto the banner', ['uris', uri('invoice.pdf')], '.hero-banner'],
    ['a link from a browser onto the table', ['uris', `${base}/link`], '.results-table-container'],
    ['text that is a link onto the table', ['text', `${base}/text-link`], '.results-table-container'],
    ['plain text onto the search field', ['text', 'GST mismatch'], '#searchQuery'],
  ];
  await mark();
  for (const [what, source, target] of cases) {
    const [x, y] = await screenPoint(target);
    const drag = await dragOnto(DRAG_SOURCE, xvfb.display, source, x, y);
    // The drag was over the app's window, which accepted nothing.
    assert.deepEqual(drag, { outcome: 'no-target', window: Number(win.id), action: 'none' }, what);
    await sleep(500);  // time for a navigation to start, were one to come
    assert.deepEqual(await pageState(), untouched(), what);
  }
  assert.deepEqual(fetched, [], 'nothing dropped was ever fetched');
  // The page still works: a call through the bridge is answered.
  assert.equal(await app.session.execute('return window.__HOST__.bridge.call("query_cdm_matrix", { query: "after drops" })'),
    "Sub-millisecond match found for 'after drops': 0.04ms via In-Memory Inverted Index");
});

test('a middle or Ctrl click on a link and the history buttons and keys stay on the page; a plain click follows it', async () => {
  // A link put into the page, as a page of the app's could hold one.
  const addLink = () => app.session.execute(`const a = document.createElement('a');
    a.id = 'away'; a.href = arguments[0]; a.textContent = 'away';
    a.style.cssText = 'position: fixed; left: 400px; top: 300px; width: 200px; height: 60px; display: block; background: #333;';
    document.body.appendChild(a);`, `${base}/away`);
  await addLink();
  await mark();
  const [x, y] = await screenPoint('#away');
  const tries = [
    ['a middle click', ['mousemove', x, y, 'click', 2]],
    ['a Ctrl click', ['mousemove', x, y, 'keydown', 'ctrl', 'click', 1, 'keyup', 'ctrl']],
    ['a Shift click', ['mousemove', x, y, 'keydown', 'shift', 'click', 1, 'keyup', 'shift']],
  ];
  for (const [what, input] of tries) {
    await xdotool(xvfb.display, ...input);
    await sleep(700);
    const state = await pageState();
    assert.deepEqual(state, untouched(), what);
  }
  assert.deepEqual(fetched, []);

  // The page's own navigation: a plain click follows the link.
  await xdotool(xvfb.display, 'mousemove', x, y, 'click', 1);
  await waitFor(async () => (await app.session.url()) === `${base}/away`, { what: 'the link to be followed' });

  // WebKitGTK has no history keys or mouse buttons of its own, and the app's context
  // menu has no Back or Forward: the history step back to the app's page is WebDriver's
  // (allowed, as it is the app's origin).
  const contextMenu = (...keys) => xdotool(xvfb.display, 'mousemove', 700, 500, 'click', 3, 'sleep', 0.6,
    ...keys.flatMap((k) => ['key', k, 'sleep', 0.2]));
  await app.session.cmd('POST', '/back', {});
  await waitFor(async () => (await app.session.url()) === pageUrl, { what: 'Back to return to the page' });
  await waitFor(async () => (await app.session.execute('return document.readyState')) === 'complete', { what: 'the page' });

  // The other site now lies ahead in the history: nothing a user does goes there.
  await mark();
  const forward = [
    ['the context menu\'s second entry, were there a menu (Forward in a browser)', () => contextMenu('Down', 'Return')],
    ['the forward mouse button', () => xdotool(xvfb.display, 'mousemove', 700, 500, 'click', 9)],
    ['Alt+Right', () => xdotool(xvfb.display, 'key', 'alt+Right')],
  ];
  for (const [what, act] of forward) {
    await act();
    await sleep(700);
    assert.deepEqual(await pageState(), untouched(), what);
  }
  assert.deepEqual(fetched, ['/away'], 'the other site was fetched once, for the plain click');
});

test('one folder dropped onto the window fills the folder field as typed text would, and nothing else changes', async () => {
  await app.session.execute(`window.__inputs = [];
    const field = document.getElementById('folderInput');
    field.addEventListener('input', (e) => __inputs.push([e.inputType, field.value]));`);
  const folder = (name) => path.join(files, name);
  const cases = [
    ['onto the folder field', 'documents', '#folderInput'],
    ['onto the table', 'more documents', '.results-table-container'],
    ['onto the banner', 'documents', '.hero-banner'],
  ];
  await mark();
  for (const [what, name, target] of cases) {
    await app.session.execute('__inputs.length = 0;');
    const [x, y] = await screenPoint(target);
    const drag = await dragOnto(DRAG_SOURCE, xvfb.display, ['uris', pathToFileURL(folder(name)).href], x, y);
    assert.deepEqual(drag, { outcome: 'dropped', window: Number(win.id), action: 'copy' }, what);
    await waitFor(async () => (await pageState()).folder === folder(name), { what: `the field (${what})` });
    await sleep(300);
    const state = await pageState();
    assert.deepEqual({ url: state.url, title: state.title, sameDocument: state.sameDocument, search: state.search },
      { url: pageUrl, title: WINDOW_TITLE, sameDocument: true, search: '' }, what);
    assert.deepEqual(await app.session.execute('return __inputs'), [['insertReplacementText', folder(name)]], what);
  }
  assert.deepEqual(fetched, ['/away'], 'nothing dropped was fetched');
});
