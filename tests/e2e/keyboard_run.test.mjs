// The ingest button worked from the keyboard alone, in the real app under a window
// manager with real key input (XTest through xdotool): Tab to the button, Enter or Space
// starts a run, and once it is over (success, or a failure whose alert is dismissed)
// the button still has the focus, so the same key starts the next run.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { requiredEnv, WINDOW_TITLE } from './lib/app.mjs';
import { startWindowManager, xdotool } from './lib/desktop.mjs';
import { waitForWindow } from './lib/plain.mjs';
import { startXvfb, tempDir, waitFor } from './lib/processes.mjs';
import { launchStudio } from './lib/studio.mjs';

const IDLE = '\u26A1 1-Click Digest & Extract';
const RUNNING = '\u23F3 Processing at 10,000 pgs/sec...';
const MAKE_FILES = requiredEnv('CDM_MAKE_FILES');
const BIG_ENTRIES = 400_000;

let files;
let bigRoot;
let docs;
let xvfb;
let wm;
let app;
let ui;
let win;

before(async () => {
  files = tempDir('cdm-e2e-keys-');
  // A folder large enough that a run lasts a few hundred milliseconds, time for a web view
  // to take the focus from the disabled button (Chromium does; WebKitGTK 2.50 leaves it
  // there, so here this guards the keyboard path rather than reproducing the loss).
  const base = fs.existsSync('/dev/shm') && fs.statSync('/dev/shm').isDirectory() ? '/dev/shm' : os.tmpdir();
  bigRoot = fs.mkdtempSync(path.join(base, 'cdm-e2e-keys-big-'));
  docs = path.join(bigRoot, 'docs');
  await promisify(execFile)(MAKE_FILES, [docs, String(BIG_ENTRIES)]);

  xvfb = await startXvfb({ width: 1600, height: 1000 });
  wm = await startWindowManager(xvfb.display, path.join(files, 'config'));
  app = await launchStudio({ xvfb });
  ui = app.studio;
  win = await waitForWindow(xvfb.display, WINDOW_TITLE);
});

after(async () => {
  if (app) await app.close();
  if (wm) await wm.stop();
  if (xvfb) await xvfb.stop();
  if (files) fs.rmSync(files, { recursive: true, force: true });
  if (bigRoot) {
    const rm = spawn('rm', ['-rf', '--', bigRoot], { stdio: 'ignore' });
    await once(rm, 'exit');
  }
});

const focused = () => app.session.execute('return document.activeElement.id || document.activeElement.tagName');

// Records every change of the ingest button as [label, disabled]. Observation only.
const watchButton = () => app.session.execute(`
  window.__buttonLog = [];
  if (window.__buttonObserver) return;
  const b = document.getElementById('runBtn');
  window.__buttonObserver = new MutationObserver(() => __buttonLog.push([b.innerText, b.disabled]));
  __buttonObserver.observe(b, { attributes: true, childList: true, characterData: true, subtree: true });`);
const buttonLog = () => app.session.execute('return window.__buttonLog');
// Waits until `runs` runs have started and ended since watchButton().
const runsDone = (runs) => waitFor(async () => (await buttonLog()).length >= 2 * runs,
  { timeout: 30000, what: `${runs} runs` });

// Puts a folder into the field, clicks into the field with the real pointer and tabs to
// the button.
async function tabToButton(folder) {
  await ui.fill('#folderInput', folder);
  const r = await app.session.execute(`const r = document.getElementById('folderInput').getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];`);
  await xdotool(xvfb.display, 'mousemove', Math.round(win.x + r[0]), Math.round(win.y + r[1]), 'click', 1);
  await waitFor(async () => (await focused()) === 'folderInput', { what: 'the folder field to have the focus' });
  await xdotool(xvfb.display, 'key', 'Tab');
  await waitFor(async () => (await focused()) === 'runBtn', { what: 'the button to have the focus' });
}

const press = (key) => xdotool(xvfb.display, 'key', key);

test('Enter, Enter again and Space on the focused button each start a run', async () => {
  await tabToButton(docs);
  await watchButton();
  const keys = ['Return', 'Return', 'space'];
  for (const [i, key] of keys.entries()) {
    await press(key);
    await runsDone(i + 1);
    assert.match(await ui.text('#speedVal'), /^\d+ ms$/, `run ${i + 1}: latency shown`);
    assert.equal(await focused(), 'runBtn', `run ${i + 1}: the button has the focus again`);
  }
  assert.deepEqual(await buttonLog(), keys.flatMap(() => [[RUNNING, true], [IDLE, false]]));
  assert.equal(await ui.tableCells().then((rows) => rows.length), 3);
});

test('after a failed run and its alert, Enter on the button runs again', async () => {
  const missing = path.join(files, 'missing');
  await tabToButton(missing);
  await watchButton();
  for (const run of [1, 2]) {
    await press('Return');
    assert.equal(await ui.takeAlert({ timeout: 30000 }), `Execution Error: Specified folder does not exist: ${missing}`);
    await runsDone(run);
    assert.equal(await focused(), 'runBtn', `run ${run}: the button has the focus again`);
  }
  assert.deepEqual(await buttonLog(), [[RUNNING, true], [IDLE, false], [RUNNING, true], [IDLE, false]]);
});
