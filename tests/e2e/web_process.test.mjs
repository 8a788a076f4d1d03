// The web view's process killed under the running program (as it ships, under a window
// manager): the window loads its page again, writes one line to stderr, and the page
// works (a search typed with real keys is answered in its dialog); killed again soon
// after, the program shows an error dialog saying that the view stopped (read through
// AT-SPI) and, once it is dismissed, ends with status 1. A web process that stops
// answering (stopped with SIGSTOP) is not a dead one: the user is asked whether to wait
// or to reload, and neither ends the program.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { removeQuietly, requiredEnv, WINDOW_TITLE } from './lib/app.mjs';
import { sleep, startWindowManager, xdotool } from './lib/desktop.mjs';
import {
  DIALOG_TITLE, readAccessible, startAccessibleBus, startNative, visibleWindows, waitForPage,
} from './lib/native.mjs';
import { waitForWindow } from './lib/plain.mjs';
import { startXvfb, tempDir, waitFor } from './lib/processes.mjs';

const APP = requiredEnv('CDM_APP');
const ATSPI = requiredEnv('CDM_ATSPI_DIALOG');
const RELOADED = "Brelvanth CDM Studio: the web view's process ended; the page was loaded again";
const STOPPED = "Brelvanth CDM Studio: the web view's process ended again; the view stopped";
const UNRESPONSIVE = 'Brelvanth CDM Studio: the web view is not responding; asking whether to wait';
const QUESTION = [
  'role alert', 'label Brelvanth CDM Studio is not responding.',
  'label You can wait for it, or reload the page; reloading loses what the page shows now.',
  'button Reload', 'button Wait'];

let dir;
let xvfb;
let bus;
let wm;

before(async () => {
  dir = tempDir('cdm-e2e-webprocess-');
  xvfb = await startXvfb({ width: 1600, height: 1000 });
  bus = await startAccessibleBus();
  wm = await startWindowManager(xvfb.display, path.join(dir, 'wm'));
});

after(async () => {
  if (wm) await wm.stop();
  if (bus) await bus.stop();
  if (xvfb) await xvfb.stop();
  if (dir) removeQuietly(dir);
});

// The app's live web process other than `not`: its child whose command is WebKit's web
// process (a killed one stays a zombie until reaped).
function webProcess(appPid, not = 0) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === not) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const m = /^\d+ \((.*)\) (\S) (\d+)/.exec(stat);
      if (m && m[2] !== 'Z' && Number(m[3]) === appPid && m[1] === 'WebKitWebProces') return Number(entry);
    } catch { /* gone meanwhile */ }
  }
  return 0;
}

async function startApp(name) {
  const app = startNative(APP, { display: xvfb.display, bus, home: path.join(dir, name) });
  await waitForWindow(xvfb.display, WINDOW_TITLE).catch((e) => {
    throw new Error(`${e.message}; app stderr: ${app.stderr()}`);
  });
  const pid = await waitFor(() => webProcess(app.pid), { what: 'the web process' });
  return { app, pid };
}

const killed = (pid) => process.kill(pid, 'SIGKILL');
const lines = (app) => app.stderr().split('\n').filter(Boolean);

test('a killed web process: the page is loaded again once and answers a search', async () => {
  const { app, pid } = await startApp('once');
  try {
    await waitForPage(ATSPI, xvfb.display, bus);
    killed(pid);
    const next = await waitFor(() => webProcess(app.pid, pid), { what: 'a new web process' });
    assert.notEqual(next, pid);
    await waitFor(() => lines(app).length > 0, { what: 'the stderr line' });
    await waitForPage(ATSPI, xvfb.display, bus);  // the page loaded again
    // The page answers: Tab to the search field of the new document, a query, Enter.
    await xdotool(xvfb.display, 'key', 'Tab', 'sleep', 0.2, 'key', 'Tab', 'sleep', 0.2, 'key', 'Tab', 'sleep', 0.2,
      'type', '--delay', '40', 'after the crash');
    await xdotool(xvfb.display, 'key', 'Return');
    assert.deepEqual(await readAccessible(ATSPI, xvfb.display, bus, DIALOG_TITLE, 10000), [
      'role alert', "label Sub-millisecond match found for 'after the crash': 0.04ms via In-Memory Inverted Index",
      'button OK']);
    await xdotool(xvfb.display, 'key', 'Escape');
    assert.deepEqual(lines(app), [RELOADED]);
    assert.equal(app.child.exitCode, null, 'the app runs on');
  } finally {
    await app.stop();
  }
});

test('killed twice in a short time: the "view stopped" dialog, then exit status 1', async () => {
  const { app, pid } = await startApp('twice');
  try {
    await waitForPage(ATSPI, xvfb.display, bus);
    killed(pid);
    const next = await waitFor(() => webProcess(app.pid, pid), { what: 'a new web process' });
    await sleep(1000);  // the page loading again
    killed(next);
    assert.deepEqual(await readAccessible(ATSPI, xvfb.display, bus, DIALOG_TITLE, 10000) ?? app.stderr(), [
      'role alert', 'label The view of Brelvanth CDM Studio stopped working and could not be restarted.',
      'label The application will now close.',
      'button OK']);
    assert.equal(app.child.exitCode, null, 'the program waits for the dialog');
    assert.equal((await visibleWindows(xvfb.display, DIALOG_TITLE)).length, 1);
    await xdotool(xvfb.display, 'key', 'Return');
    assert.deepEqual(await app.exited, { code: 1, signal: null });
    assert.deepEqual(lines(app), [RELOADED, STOPPED]);
  } finally {
    await app.stop();
  }
});

test('a web process that stops answering: the user is asked, waits, and the page goes on', async () => {
  const { app, pid } = await startApp('hang-wait');
  try {
    await waitForPage(ATSPI, xvfb.display, bus);
    process.kill(pid, 'SIGSTOP');
    // The engine notices a process that does not answer when the user does something.
    await xdotool(xvfb.display, 'key', 'Tab');
    assert.deepEqual(await readAccessible(ATSPI, xvfb.display, bus, DIALOG_TITLE, 20000) ?? app.stderr(), QUESTION);
    // Enter is the default answer: wait.
    await xdotool(xvfb.display, 'key', 'Return');
    await waitFor(async () => (await visibleWindows(xvfb.display, DIALOG_TITLE)).length === 0,
      { what: 'the question closed' });
    process.kill(pid, 'SIGCONT');
    await sleep(1000);
    assert.equal(webProcess(app.pid), pid, 'the same web process goes on');
    assert.equal(app.child.exitCode, null, 'the app runs on');
    assert.deepEqual(lines(app), [UNRESPONSIVE]);
  } finally {
    try { process.kill(pid, 'SIGCONT'); } catch { /* gone */ }
    await app.stop();
  }
});

test('a web process that stops answering: reloading starts a new one with the page, twice over', async () => {
  const { app, pid } = await startApp('hang-reload');
  try {
    let current = pid;
    // Two hangs, each reloaded: neither counts as a failure, so the program never gives up.
    for (let round = 0; round < 2; round++) {
      await waitForPage(ATSPI, xvfb.display, bus);
      process.kill(current, 'SIGSTOP');
      await xdotool(xvfb.display, 'key', 'Tab');
      assert.deepEqual(await readAccessible(ATSPI, xvfb.display, bus, DIALOG_TITLE, 20000) ?? app.stderr(),
        QUESTION);
      await xdotool(xvfb.display, 'key', 'Tab', 'sleep', 0.2, 'key', 'space');
      const previous = current;
      current = await waitFor(() => webProcess(app.pid, previous), { what: 'a new web process' });
    }
    await waitForPage(ATSPI, xvfb.display, bus);
    assert.equal(app.child.exitCode, null, 'the app runs on');
    // The host's own lines (ending a hung process under a screen reader makes the
    // toolkit's accessibility layer complain about the view's vanished tree).
    assert.deepEqual(lines(app).filter((l) => l.startsWith('Brelvanth CDM Studio:')), [UNRESPONSIVE, UNRESPONSIVE]);
  } finally {
    await app.stop();
  }
});
