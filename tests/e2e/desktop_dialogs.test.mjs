// The page's alerts in the program as it ships (not the automation build), under a
// window manager with real key and pointer input (XTest through xdotool): each alert is
// a native dialog of the window, titled with the product's name, holding the page's text
// unchanged and one OK button, as a screen reader reads it (AT-SPI). Enter, Escape,
// Space or a click close it, and however long the key is held, its release never
// reaches the page: the search or run that opened it does not run again.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchApp, removeQuietly, requiredEnv, WINDOW_TITLE } from './lib/app.mjs';
import { sleep, startWindowManager, xdotool } from './lib/desktop.mjs';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import {
  DIALOG_TITLE, desktopEnv, readAccessible, startAccessibleBus, startNative, visibleWindows, waitForPage, watchWindows,
  windowGeometry,
} from './lib/native.mjs';
import { waitForWindow, xprop } from './lib/plain.mjs';
import { startXvfb, tempDir, waitFor } from './lib/processes.mjs';

const APP = requiredEnv('CDM_APP');
const ATSPI = requiredEnv('CDM_ATSPI_DIALOG');
const DEFAULT_FOLDER = 'd:\\taverlund_workspace\\source_docs';
const answer = (q) => `Sub-millisecond match found for '${q}': 0.04ms via In-Memory Inverted Index`;

let dir;
let xvfb;
let bus;
let wm;
let app;
let win;

before(async () => {
  dir = tempDir('cdm-e2e-dialogs-');
  xvfb = await startXvfb({ width: 1600, height: 1000 });
  bus = await startAccessibleBus();
  wm = await startWindowManager(xvfb.display, path.join(dir, 'wm'));
  app = startNative(APP, { display: xvfb.display, bus, home: path.join(dir, 'home') });
  win = await waitForWindow(xvfb.display, WINDOW_TITLE).catch((e) => {
    throw new Error(`${e.message}; app stderr: ${app.stderr()}`);
  });
  await waitForPage(ATSPI, xvfb.display, bus);
});

after(async () => {
  if (app) await app.stop();
  if (wm) await wm.stop();
  if (bus) await bus.stop();
  if (xvfb) await xvfb.stop();
  if (dir) removeQuietly(dir);
});

const keys = (...args) => xdotool(xvfb.display, ...args);
const run = promisify(execFile);

// The automation build showing the page's alerts as the shipped program does, on this
// test's display and accessibility bus.
const withAutomation = { skip: process.env.CDM_APP_AUTOMATION ? false : 'no automation build' };
const launchWatched = () => launchApp({
  xvfb, args: ['--native-dialogs'], env: { DBUS_SESSION_BUS_ADDRESS: bus.address, GSETTINGS_BACKEND: 'memory' },
});

// What a screen reader reads of the dialog that is open.
const readDialog = () => readAccessible(ATSPI, xvfb.display, bus, DIALOG_TITLE);
const expected = (text) => ['role alert', `label ${text}`, 'button OK'];

test('an alert is a native modal dialog of the window: its title, the page\'s text and one OK button', async () => {
  // From the fresh page: Tab to the folder field, the button, then the search field.
  await keys('key', 'Tab', 'sleep', 0.2, 'key', 'Tab', 'sleep', 0.2, 'key', 'Tab', 'sleep', 0.2,
    'type', '--delay', '40', 'GST & <b>50,000</b> &amp;');
  await keys('key', 'Return');
  const [id] = await waitFor(() => visibleWindows(xvfb.display, DIALOG_TITLE).then((w) => (w.length ? w : null)),
    { what: 'the dialog' });
  assert.deepEqual(await readDialog(), expected(answer('GST & <b>50,000</b> &amp;')));
  // A dialog of the main window, modal.
  assert.match(await xprop(xvfb.display, id, 'WM_TRANSIENT_FOR'), new RegExp(`window id # ${win.id}\\b`));
  assert.match(await xprop(xvfb.display, id, '_NET_WM_STATE'), /_NET_WM_STATE_MODAL/);
  assert.equal(await xprop(xvfb.display, id, 'WM_NAME'), `WM_NAME(STRING) = "${DIALOG_TITLE}"\n`);
  await keys('key', 'Escape');
  await waitFor(async () => (await visibleWindows(xvfb.display, DIALOG_TITLE)).length === 0, { what: 'it to close' });
});

test('Enter, Escape, Space and a click close the dialog once, and the key\'s release reruns nothing', async () => {
  // The search field has the focus (previous test); Shift+Tab reaches the ingest button,
  // whose run fails on the page's default folder.
  const fromSearch = { what: 'a search', open: ['key', 'Return'], text: answer('GST & <b>50,000</b> &amp;') };
  const fromButton = (key) => ({ what: `a run started with ${key}`, open: ['key', key],
    text: `Execution Error: Specified folder does not exist: ${DEFAULT_FOLDER}` });
  const hold = (key) => ['keydown', key, 'sleep', 1.2, 'keyup', key];  // past the key's auto-repeat
  // The OK button fills the bottom of the message dialog.
  const clickOk = async (id) => {
    const g = await windowGeometry(xvfb.display, id);
    return ['mousemove', g.x + Math.round(g.width / 2), g.y + g.height - 15, 'sleep', 0.2, 'click', 1];
  };
  const cases = [
    [fromSearch, 'Enter held', () => hold('Return')],
    [fromSearch, 'Enter tapped', () => ['key', 'Return']],
    [fromSearch, 'keypad Enter held', () => hold('KP_Enter')],
    [fromSearch, 'Escape held', () => hold('Escape')],
    [fromSearch, 'a click on OK', clickOk],
    ['shift+Tab'],
    [fromButton('Return'), 'Enter held', () => hold('Return')],
    [fromButton('space'), 'Space held', () => hold('space')],
    [fromButton('Return'), 'Escape held', () => hold('Escape')],
  ];
  for (const [start, how, close] of cases) {
    if (typeof start === 'string') {
      await keys('key', start);
      await sleep(300);
      continue;
    }
    const where = `${start.what}, closed by ${how}`;
    const watch = watchWindows(xvfb.display, DIALOG_TITLE);
    try {
      await keys(...start.open);
      const [id] = await waitFor(() => (watch.open().length ? watch.open() : null), { what: `the dialog (${where})` });
      assert.deepEqual(await readDialog(), expected(start.text), where);
      await keys(...await close(id));
      await waitFor(() => watch.open().length === 0, { what: `the dialog to close (${where})` });
      await sleep(1500);  // a second search or run would have answered by now
      assert.deepEqual(watch.seen(), [id], `${where}: exactly one dialog`);
    } finally {
      await watch.stop();
    }
  }
  assert.equal(app.child.exitCode, null, 'the app runs on');
});

// An alert far taller and wider than the screen: the dialog fits the work area, its
// OK button is on the screen, the whole text is there (as a screen reader reads it: a
// long one in a text view), and Enter or Escape closes it once.
test('an alert longer than the screen fits it, keeps its whole text and its button on the screen', withAutomation,
  async () => {
  const watched = await launchWatched();
  try {
    const lines = (n) => Array.from({ length: n }, (_, i) => `line ${i}: ${'x'.repeat(30)}`).join('\n');
    const cases = [
      { what: '1.9 KB in 48 lines', text: lines(48), read: 'label', close: 'Return' },
      { what: '11 KB in lines', text: lines(300), read: 'text', close: 'Return' },
      { what: '330 KB in one word', text: 'w'.repeat(330_000), read: 'text', close: 'Escape' },
    ];
    for (const c of cases) {
      const watch = watchWindows(xvfb.display, DIALOG_TITLE);
      try {
        await watched.session.execute('const text = arguments[0]; setTimeout(() => alert(text), 0);', c.text);
        const [id] = await waitFor(() => (watch.open().length ? watch.open() : null), { what: `the dialog (${c.what})` });
        assert.deepEqual(await readDialog(), ['role alert', `${c.read} ${c.text}`, 'button OK'], c.what);
        const { stdout } = await run(ATSPI, ['--extents', DIALOG_TITLE, '5000'], { env: desktopEnv(xvfb.display, bus) });
        const boxes = stdout.trim().split('\n').map((l) => l.split(' '));
        const [, x, y, w, h] = boxes[0].map(Number);
        assert.ok(x >= 0 && y >= 0 && x + w <= 1600 && y + h <= 1000, `${c.what}: the dialog ${stdout}`);
        const ok = boxes.find((b) => b[0] === 'button' && b[1] === 'OK');
        assert.ok(ok, stdout);
        const [bx, by, bw, bh] = ok.slice(2).map(Number);
        assert.ok(bw > 0 && bh > 0 && bx >= 0 && by >= 0 && bx + bw <= 1600 && by + bh <= 1000, `${c.what}: OK ${stdout}`);
        await keys('key', c.close);
        await waitFor(() => watch.open().length === 0, { what: `the dialog to close (${c.what})` });
        assert.deepEqual(watch.seen(), [id], `${c.what}: exactly one dialog`);
      } finally {
        await watch.stop();
      }
    }
  } finally {
    await watched.close();
  }
});

// The same dialogs in the automation build (--native-dialogs), where the page itself can
// be watched over WebDriver: Enter held on the answer leaves exactly one search call.
test('with the page watched: Enter held on the answer makes no second call and leaves the field as typed',
  withAutomation, async () => {
  const watched = await launchWatched();
  try {
    // Observation only: every bridge call the page makes.
    await watched.session.execute(`window.__calls = [];
      const call = window.__HOST__.bridge.call;
      window.__HOST__.bridge.call = (name, args) => (__calls.push([name, args]), call(name, args));`);
    const r = await watched.session.execute(`document.getElementById('searchQuery').focus();
      const r = document.getElementById('searchQuery').getBoundingClientRect(); return [r.left + 20, r.top + r.height / 2];`);
    const main = await waitForWindow(xvfb.display, WINDOW_TITLE);
    await keys('mousemove', Math.round(main.x + r[0]), Math.round(main.y + r[1]), 'click', 1, 'sleep', 0.2,
      'type', '--delay', '40', 'Reliance');
    const watch = watchWindows(xvfb.display, DIALOG_TITLE);
    try {
      await keys('key', 'Return');
      const [id] = await waitFor(() => (watch.open().length ? watch.open() : null), { what: 'the dialog' });
      assert.deepEqual(await readDialog(), expected(answer('Reliance')));
      await keys('keydown', 'Return', 'sleep', 1.2, 'keyup', 'Return');
      await waitFor(() => watch.open().length === 0, { what: 'the dialog to close' });
      await sleep(1500);
      assert.deepEqual(watch.seen(), [id]);
    } finally {
      await watch.stop();
    }
    assert.deepEqual(await watched.session.execute('return __calls'), [['query_cdm_matrix', { query: 'Reliance' }]]);
    assert.equal(await watched.session.execute("return document.getElementById('searchQuery').value"), 'Reliance');
  } finally {
    await watched.close();
  }
});
