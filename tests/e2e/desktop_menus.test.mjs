// The context menus and the folder chooser of the real window, under a window manager
// with real pointer and key input (XTest through xdotool); menus and dialogs read
// through AT-SPI as a screen reader reads them, the page observed over WebDriver.
// In a text field the menu holds only editing entries (the folder field's adds
// "Choose Folder…"); on selected text only Copy; elsewhere there is no menu. Ctrl+O and
// "Choose Folder…" open GTK's folder chooser in the field's folder; the chosen folder
// replaces the field's text with an input event, and a run on it counts its files.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchApp, removeQuietly, requiredEnv, WINDOW_TITLE } from './lib/app.mjs';
import { sleep, startWindowManager, xdotool } from './lib/desktop.mjs';
import { readAccessible, startAccessibleBus, visibleWindows } from './lib/native.mjs';
import { waitForWindow } from './lib/plain.mjs';
import { startXvfb, tempDir, waitFor } from './lib/processes.mjs';
import { Studio } from './lib/studio.mjs';

const ATSPI = requiredEnv('CDM_ATSPI_DIALOG');
const DEFAULT_FOLDER = 'd:\\taverlund_workspace\\source_docs';
const CHOOSER_TITLE = 'Choose Folder';

let dir;
let xvfb;
let bus;
let wm;
let app;
let ui;
let win;
let docs;

before(async () => {
  dir = tempDir('cdm-e2e-menus-');
  // A folder of documents: five that count, two that do not, and a folder inside.
  docs = path.join(dir, 'scans ₹ 2024');
  fs.mkdirSync(path.join(docs, 'inner'), { recursive: true });
  for (const name of ['a.pdf', 'b.pdf', 'c.png', 'd.jpg', 'e.pdf', 'notes.txt', 'f.jpeg'])
    fs.writeFileSync(path.join(docs, name), 'x');
  xvfb = await startXvfb({ width: 1600, height: 1000 });
  bus = await startAccessibleBus();
  wm = await startWindowManager(xvfb.display, path.join(dir, 'wm'));
  app = await launchApp({ xvfb, env: { DBUS_SESSION_BUS_ADDRESS: bus.address, GSETTINGS_BACKEND: 'memory' } });
  ui = new Studio(app.session);
  win = await waitForWindow(xvfb.display, WINDOW_TITLE);
  // Observation only: the folder field's input events, the keys the page sees, the
  // answers of ingestion calls.
  await app.session.execute(`
    window.__inputs = []; window.__keys = []; window.__runs = [];
    const field = document.getElementById('folderInput');
    field.addEventListener('input', (e) => __inputs.push([e.inputType, field.value]));
    document.addEventListener('keydown', (e) => __keys.push((e.ctrlKey ? 'Ctrl+' : '') + e.key), true);
    const call = window.__HOST__.bridge.call;
    window.__HOST__.bridge.call = (name, args) => call(name, args).then((r) => {
      if (name === 'ingest_documents_folder') __runs.push(r);
      return r;
    });`);
});

after(async () => {
  if (app) await app.close();
  if (wm) await wm.stop();
  if (bus) await bus.stop();
  if (xvfb) await xvfb.stop();
  if (dir) removeQuietly(dir);
});

const keys = (...args) => xdotool(xvfb.display, ...args);
const observed = () => app.session.execute('return { inputs: __inputs, keys: __keys, runs: __runs }');
const clearObserved = () => app.session.execute('__inputs.length = 0; __keys.length = 0; __runs.length = 0;');

// The screen point of an element of the page (the view fills the window).
async function screenPoint(selector, fx = 0.5) {
  const r = await app.session.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return [r.left + r.width * arguments[1], r.top + r.height / 2];`, selector, fx);
  return [Math.round(win.x + r[0]), Math.round(win.y + r[1])];
}

// Right-clicks an element and reads the menu that opens (null: none shows within the
// time given, long when one is expected), then closes it.
async function menuOf(selector, { before = [], keep = false, expectMenu = true } = {}) {
  const [x, y] = await screenPoint(selector, 0.3);
  await keys('mousemove', x, y, 'sleep', 0.2, ...before, 'click', 3);
  const menu = await readAccessible(ATSPI, xvfb.display, bus, '--menu', expectMenu ? 8000 : 2000);
  if (menu && !keep) await keys('key', 'Escape', 'sleep', 0.4);
  return menu;
}

const EDITING = ['item Undo', 'separator', 'item Cut', 'item Copy', 'item Paste', 'item Delete', 'separator',
  'item Select All'];
const FOLDER_FIELD = [...EDITING, 'separator', 'item Choose Folder…'];
const names = (menu) => menu && menu.map((l) => l.replace(/^item-disabled /, 'item '));
const enabled = (menu, name) => menu.includes(`item ${name}`);

test('context menus: editing entries in the fields, Copy on a selection, no menu elsewhere', async () => {
  const cases = [
    ['the folder field', '#folderInput', [], FOLDER_FIELD],
    ['the search field', '#searchQuery', [], EDITING],
    ['the ingest button', '#runBtn', [], null],
    ['the empty table', '.results-table-container', [], null],
    ['the banner text, unselected', '.hero-text h2', [], null],
    ['the banner heading, selected by a triple click', '.hero-text h2', ['click', '--repeat', 3, '--delay', 80, 1, 'sleep', 0.3],
      ['item Copy']],
  ];
  for (const [what, selector, before, expected] of cases) {
    await keys('mousemove', win.x + 900, win.y + 700, 'click', 1, 'sleep', 0.2);  // nothing selected
    assert.deepEqual(names(await menuOf(selector, { before, expectMenu: expected !== null })), expected, what);
  }
  // From the keyboard (the Menu key, Shift+F10) the menu is the focused field's, wherever
  // the pointer is.
  const fromKeys = [
    ['Menu in the folder field, the pointer over the search field', '#folderInput', '#searchQuery', 'Menu',
      FOLDER_FIELD],
    ['Shift+F10 in the search field, the pointer over the folder field', '#searchQuery', '#folderInput', 'shift+F10',
      EDITING],
  ];
  for (const [what, focus, pointer, key, expected] of fromKeys) {
    await app.session.execute('document.querySelector(arguments[0]).focus();', focus);
    const [x, y] = await screenPoint(pointer, 0.3);
    await keys('mousemove', x, y, 'sleep', 0.3, 'key', key);
    const menu = await readAccessible(ATSPI, xvfb.display, bus, '--menu', 8000);
    await keys('key', 'Escape', 'sleep', 0.4);
    assert.deepEqual(names(menu), expected, what);
  }
  // The engine's entries follow the field's state: nothing selected, no Cut or Copy;
  // with its text selected (Ctrl+A), both.
  await ui.fill('#searchQuery', 'GST mismatch');
  let menu = await menuOf('#searchQuery', { before: ['click', 1, 'key', 'End'] });
  assert.deepEqual([enabled(menu, 'Cut'), enabled(menu, 'Copy'), enabled(menu, 'Select All')], [false, false, true]);
  menu = await menuOf('#searchQuery', { before: ['click', 1, 'key', 'ctrl+a'] });
  assert.deepEqual([enabled(menu, 'Cut'), enabled(menu, 'Copy'), enabled(menu, 'Delete')], [true, true, true]);
  // Delete from the menu edits the field as the key would.
  await menuOf('#searchQuery', { before: ['click', 1, 'key', 'ctrl+a'], keep: true });
  await keys('key', 'Down', 'key', 'Down', 'key', 'Down', 'key', 'Down', 'key', 'Down', 'key', 'Return');
  await waitFor(async () => (await ui.value('#searchQuery')) === '', { what: 'the field emptied by Delete' });
  // The Enter that picked the entry ends with the menu: no search runs in the field.
  assert.equal(await ui.alertWithin(1000), null, 'no search after choosing with Enter');
  // Undo from the menu brings the text back.
  await menuOf('#searchQuery', { keep: true });
  await keys('key', 'Down', 'key', 'Return');
  await waitFor(async () => (await ui.value('#searchQuery')) === 'GST mismatch', { what: 'the text back by Undo' });
});

// Waits for the chooser, picks `folder` by typing its path (Ctrl+L) or, with `typed`,
// a name relative to the folder it opened in, or cancels; returns when it has closed.
async function pick({ folder, typed, cancel = false }) {
  await waitFor(async () => (await visibleWindows(xvfb.display, CHOOSER_TITLE)).length === 1,
    { what: 'the folder chooser' });
  await sleep(500);
  if (cancel) {
    await keys('key', 'Escape');
  } else {
    // Typing a path that ends in "/" opens that folder in the chooser; Delete drops what
    // GTK completes after it, and Enter chooses the folder that is open.
    await keys('key', 'ctrl+l', 'sleep', 0.3, 'type', '--delay', 30, `${typed ?? folder}/`);
    await keys('sleep', 0.8, 'key', 'Delete', 'sleep', 0.3, 'key', 'Return');
  }
  await waitFor(async () => (await visibleWindows(xvfb.display, CHOOSER_TITLE)).length === 0,
    { what: 'the chooser to close' });
}

test('"Choose Folder…" in the field\'s menu: the chosen folder fills the field and a run counts its files', async () => {
  await ui.fill('#folderInput', DEFAULT_FOLDER);
  await clearObserved();
  const menu = await menuOf('#folderInput', { keep: true });
  assert.deepEqual(names(menu), FOLDER_FIELD);
  await keys('key', 'Up', 'key', 'Return');  // the last entry
  await pick({ folder: docs });
  await waitFor(async () => (await ui.value('#folderInput')) === docs, { what: 'the field to hold the folder' });
  assert.deepEqual((await observed()).inputs, [['insertReplacementText', docs]]);
  // A run on it, started with the button.
  await ui.click('#runBtn');
  const { runs } = await waitFor(async () => { const o = await observed(); return o.runs.length ? o : null; },
    { what: 'the run' });
  assert.equal(runs[0].message, 'Successfully parsed 5 physical files via Zero-Copy CDM pipeline');
  assert.equal((await ui.tableCells()).length, 3);
});

test('Ctrl+O opens the chooser in the field\'s folder; Cancel leaves the field alone', async () => {
  const cases = [
    // A name typed in the chooser is taken in the folder it opened in: the field's.
    ['the field\'s folder', docs, { typed: 'inner' }, path.join(docs, 'inner')],
    ['a field naming no folder', DEFAULT_FOLDER, { folder: docs }, docs],
    ['Cancel', docs, { cancel: true }, docs],
  ];
  for (const [what, start, choice, expected] of cases) {
    await ui.fill('#folderInput', start);
    await clearObserved();
    // The focus on the page, away from the field.
    await keys('mousemove', win.x + 900, win.y + 700, 'click', 1, 'sleep', 0.2, 'key', 'ctrl+o');
    await pick(choice);
    await sleep(300);
    const seen = await observed();
    assert.equal(await ui.value('#folderInput'), expected, what);
    assert.deepEqual(seen.inputs, choice.cancel ? [] : [['insertReplacementText', expected]], what);
    assert.ok(!seen.keys.includes('Ctrl+o'), `${what}: the page never sees Ctrl+O (${seen.keys})`);
  }
});
