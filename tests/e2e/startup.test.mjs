// Start-up and the end of the process, on the plain build started directly:
// no display is a fatal error with its exact text; with a display the window opens
// centred with its title and icon whatever the arguments, and closing it like a user
// ends the process with status 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { requiredEnv, WINDOW_TITLE } from './lib/app.mjs';
import { isAlive, startDriver, startXvfb, tempDir, writeAppWrapper } from './lib/processes.mjs';
import { closeWindow, startPlainApp, waitForWindow, xprop } from './lib/plain.mjs';

const APP = requiredEnv('CDM_APP');
const X_CLOSE = requiredEnv('CDM_X_CLOSE');

async function runToEnd(env) {
  const child = spawn(APP, [], { stdio: ['ignore', 'pipe', 'pipe'], env });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const [code, signal] = await once(child, 'exit');
  return { code, signal, stdout, stderr };
}

test('without a display the app exits 101 with the start-up error text', async () => {
  const base = { ...process.env };
  delete base.DISPLAY;
  delete base.WAYLAND_DISPLAY;
  const cases = [
    { env: base, line: 'error while running Brelvanth CDM Studio application: cannot open display\n' },
    // A display nobody serves (X11 displays are numbered below 65536 here).
    { env: { ...base, DISPLAY: ':64999' },
      line: 'error while running Brelvanth CDM Studio application: cannot open display: :64999\n' },
  ];
  for (const c of cases) {
    const r = await runToEnd(c.env);
    assert.equal(r.signal, null, 'no crash');
    assert.equal(r.code, 101);
    assert.equal(r.stderr, c.line);
    assert.equal(r.stdout, '');
  }
});

test('the window opens centred with its title and icon; arguments change nothing; closing it exits 0', async (t) => {
  const xvfb = await startXvfb({ width: 1600, height: 1000 });
  t.after(() => xvfb.stop());
  const argumentSets = [
    [],
    ['--help', '--version', '--display=:64999', '--automation', '-v', 'brelvanth://localhost/other', '/tmp'],
  ];
  for (const args of argumentSets) {
    const home = tempDir('cdm-e2e-home-');
    const app = startPlainApp(APP, {
      display: xvfb.display,
      args,
      env: { XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache` },
    });
    try {
      const w = await Promise.race([
        waitForWindow(xvfb.display, WINDOW_TITLE),
        app.exited.then((e) => { throw new Error(`the app ended early: ${JSON.stringify(e)} ${app.stderr()}`); }),
      ]).catch((e) => { throw new Error(`${e.message}; app stderr: ${app.stderr()}`); });
      // 1180 x 760 at scale 1, centred on the 1600 x 1000 work area, no frame (no
      // window manager): ((1600 - 1180) / 2, (1000 - 760) / 2).
      assert.deepEqual({ x: w.x, y: w.y, width: w.width, height: w.height },
        { x: 210, y: 120, width: 1180, height: 760 }, `args ${JSON.stringify(args)}`);
      // The default window icon: 32 x 32 ARGB.
      const icon = await xprop(xvfb.display, w.id, '_NET_WM_ICON');
      assert.match(icon, /Icon \(32 x 32\)/);

      const closedAt = Date.now();
      await closeWindow(X_CLOSE, xvfb.display, WINDOW_TITLE);
      const { code, signal } = await app.exited;
      assert.equal(signal, null);
      assert.equal(code, 0);
      assert.ok(Date.now() - closedAt < 5000, 'the process ends at once');
      assert.equal(app.stderr().includes('error'), false, app.stderr());
    } finally {
      await app.stop();
    }
  }
});

test('the plain build never lets WebDriver drive it', async (t) => {
  const xvfb = await startXvfb();
  t.after(() => xvfb.stop());
  const dir = tempDir('cdm-e2e-plain-');
  const app = writeAppWrapper(dir, APP);
  const driver = await startDriver({ display: xvfb.display });
  t.after(async () => {
    const pid = app.pid();
    if (pid && isAlive(pid)) process.kill(pid, 'SIGKILL');
    await driver.stop();
  });
  const asked = fetch(`${driver.url}/session`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: app.wrapper, args: [] } } } }),
    signal: AbortSignal.timeout(15000),
  }).then(async (r) => ({ status: r.status, body: await r.text() }), (e) => ({ error: e.name }));
  // The app itself starts and shows its window, but no automation session is made.
  await waitForWindow(xvfb.display, WINDOW_TITLE).catch((e) => {
    throw new Error(`${e.message}\napp stderr: ${app.stderr()}\ndriver stderr: ${driver.stderr()}`);
  });
  const outcome = await asked;
  assert.ok(outcome.error === 'TimeoutError' || outcome.status >= 400, JSON.stringify(outcome));
});
