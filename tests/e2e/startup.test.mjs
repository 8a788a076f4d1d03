// Start-up and the end of the process, on the plain build started directly:
// no display is a fatal error with its exact text; with a display the window opens
// centred with its title and icon whatever the arguments, and closing it like a user
// ends the process with status 0. From its first frame the window shows the page's
// dark background, never a light one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { once } from 'node:events';
import net from 'node:net';
import { IDENTIFIER, requiredEnv, WINDOW_TITLE } from './lib/app.mjs';
import { isAlive, startDriver, startXvfb, tempDir, writeAppWrapper } from './lib/processes.mjs';
import { closeWindow, startPlainApp, waitForWindow, xprop } from './lib/plain.mjs';

const APP = requiredEnv('CDM_APP');
const X_CLOSE = requiredEnv('CDM_X_CLOSE');
const X_WATCH_PIXEL = requiredEnv('CDM_X_WATCH_PIXEL');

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
      // The window icon at every size from 16 to 256 pixels.
      // (All of the property: xprop shortens long ones unless told otherwise.)
      const { stdout: icon } = await promisify(execFile)('xprop', ['-len', '100000000', '-id', w.id, '_NET_WM_ICON'],
        { env: { ...process.env, DISPLAY: xvfb.display }, maxBuffer: 64 << 20 });
      assert.deepEqual([...icon.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`),
        ['16x16', '24x24', '32x32', '48x48', '64x64', '128x128', '256x256']);
      // Program name and window class: the application's identifier, as its desktop
      // entry's StartupWMClass names it.
      assert.equal(await xprop(xvfb.display, w.id, 'WM_CLASS'), `WM_CLASS(STRING) = "${IDENTIFIER}", "${IDENTIFIER}"\n`);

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

// A port nobody listens on now.
async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Whether something accepts a connection on the port.
function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

test('the plain build serves no remote inspector, whatever the environment asks for', async (t) => {
  const xvfb = await startXvfb();
  t.after(() => xvfb.stop());
  const home = tempDir('cdm-e2e-inspector-');
  const ports = { WEBKIT_INSPECTOR_HTTP_SERVER: await freePort(), WEBKIT_INSPECTOR_SERVER: await freePort() };
  const app = startPlainApp(APP, {
    display: xvfb.display,
    env: {
      XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache`,
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${ports.WEBKIT_INSPECTOR_HTTP_SERVER}`,
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${ports.WEBKIT_INSPECTOR_SERVER}`,
    },
  });
  try {
    await waitForWindow(xvfb.display, WINDOW_TITLE).catch((e) => {
      throw new Error(`${e.message}; app stderr: ${app.stderr()}`);
    });
    await new Promise((resolve) => setTimeout(resolve, 2000));  // the page and its web process up
    for (const [name, port] of Object.entries(ports)) assert.equal(await listening(port), false, name);
    assert.equal(app.child.exitCode, null, 'the app runs');
  } finally {
    await app.stop();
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

test('from the moment it maps, the window shows the page\'s dark background, never a light one', async (t) => {
  const xvfb = await startXvfb({ width: 1600, height: 1000 });
  t.after(() => xvfb.stop());
  const home = tempDir('cdm-e2e-home-');
  // A point of the content area that the page leaves empty (inside the table's container).
  const watch = promisify(execFile)(X_WATCH_PIXEL, [WINDOW_TITLE, '0.75', '0.85', '4000'],
    { env: { ...process.env, DISPLAY: xvfb.display } });
  const app = startPlainApp(APP, {
    display: xvfb.display,
    env: { XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache` },
  });
  t.after(() => app.stop());
  const { stdout } = await watch;
  const [, samples, brightest] = /^samples (\d+) brightest ([0-9a-f]{6})$/m.exec(stdout);
  assert.ok(Number(samples) > 100, stdout);
  // The page's background is #06090e and the table's #0d1117; the web view's own
  // default would be white.
  const level = Math.max(...[0, 2, 4].map((i) => parseInt(brightest.slice(i, i + 2), 16)));
  assert.ok(level <= 0x20, `brightest pixel seen: #${brightest}`);
  await closeWindow(X_CLOSE, xvfb.display, WINDOW_TITLE);
  assert.equal((await app.exited).code, 0);
});
