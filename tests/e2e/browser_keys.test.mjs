// A browser's keys do nothing in the window: it is a desktop application, not a tab. In
// the real app under a window manager with real key input (XTest through xdotool),
// reload, print, find, history, zoom, source, new windows and the developer tools keep
// the page as it was (the same document, what was typed, its zoom, no other window),
// while editing keys (select all, cut, paste) and typing still reach the page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { WINDOW_TITLE } from './lib/app.mjs';
import { sleep, startWindowManager, xdotool } from './lib/desktop.mjs';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitForWindow } from './lib/plain.mjs';
import { startXvfb, tempDir, waitFor } from './lib/processes.mjs';
import { launchStudio } from './lib/studio.mjs';

let dir;
let xvfb;
let wm;
let app;
let win;

before(async () => {
  dir = tempDir('cdm-e2e-browser-keys-');
  xvfb = await startXvfb({ width: 1600, height: 1000 });
  wm = await startWindowManager(xvfb.display, path.join(dir, 'wm'));
  app = await launchStudio({ xvfb });
  win = await waitForWindow(xvfb.display, WINDOW_TITLE);
});

after(async () => {
  if (app) await app.close();
  if (wm) await wm.stop();
  if (xvfb) await xvfb.stop();
});

const keys = (...args) => xdotool(xvfb.display, ...args);

// The ids of every window on the screen that has a name.
async function namedWindows() {
  try {
    const { stdout } = await promisify(execFile)('xdotool', ['search', '--onlyvisible', '--name', '.+'],
      { env: { ...process.env, DISPLAY: xvfb.display } });
    return stdout.split('\n').filter(Boolean).sort();
  } catch {
    return [];  // none
  }
}
const execute = (script) => app.session.execute(script);

// The search field with the pointer's click, as a user would.
async function focusSearch() {
  const r = await execute(`const r = document.getElementById('searchQuery').getBoundingClientRect();
    return [r.left + 20, r.top + r.height / 2];`);
  await keys('mousemove', Math.round(win.x + r[0]), Math.round(win.y + r[1]), 'click', 1);
  await waitFor(async () => (await execute('return document.activeElement.id')) === 'searchQuery',
    { what: 'the search field to have the focus' });
}

test('reload, print, find, history, zoom and developer-tool keys leave the page as it was', async () => {
  // A mark on this document: a reload or another page would lose it.
  await execute(`window.__mark = 'this document'; document.getElementById('searchQuery').value = '';`);
  await focusSearch();
  await keys('type', '--delay', '30', 'kept');
  const zoom = await execute('return [window.devicePixelRatio, document.documentElement.clientWidth]');
  const windowsBefore = await namedWindows();
  const browserKeys = ['F5', 'ctrl+r', 'ctrl+shift+r', 'ctrl+F5', 'ctrl+p', 'ctrl+f', 'F3', 'ctrl+g', 'ctrl+u',
    'ctrl+s', 'ctrl+h', 'ctrl+j', 'ctrl+n', 'ctrl+t', 'F7', 'F12', 'ctrl+shift+i', 'ctrl+shift+j', 'alt+Left',
    'alt+Right', 'alt+Home', 'ctrl+plus', 'ctrl+minus', 'ctrl+equal', 'ctrl+0', 'XF86Back', 'XF86Reload'];
  for (const key of browserKeys) {
    await keys('key', key);
    await sleep(150);
    assert.equal(await execute('return window.__mark'), 'this document', `${key}: the same document`);
    assert.equal(await execute("return document.getElementById('searchQuery').value"), 'kept', `${key}: the text`);
    assert.deepEqual(await execute('return [window.devicePixelRatio, document.documentElement.clientWidth]'),
      zoom, `${key}: the zoom`);
  }
  // No print dialog, find bar, inspector or second window came up.
  assert.deepEqual(await namedWindows(), windowsBefore);
});

test('editing keys and typing still reach the page', async () => {
  await focusSearch();
  await execute(`document.getElementById('searchQuery').value = 'alpha';`);
  await keys('key', 'ctrl+a', 'sleep', 0.1, 'key', 'ctrl+x', 'sleep', 0.1);
  assert.equal(await execute("return document.getElementById('searchQuery').value"), '');
  await keys('key', 'End', 'key', 'ctrl+v', 'sleep', 0.1, 'key', 'ctrl+v', 'sleep', 0.1);
  assert.equal(await execute("return document.getElementById('searchQuery').value"), 'alphaalpha');
  await keys('type', '--delay', '30', '!');
  assert.equal(await execute("return document.getElementById('searchQuery').value"), 'alphaalpha!');
});
