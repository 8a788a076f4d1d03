// Processes a test starts: Xvfb on a free display, WebKitWebDriver on a free loopback
// port, and the app (through a wrapper that records its stderr, pid and exit status).
// Everything started here is ended by pid in stop(), never by name.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

export async function waitFor(predicate, { timeout = 20000, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// Ends a child we started: TERM, then KILL if it lingers.
export async function endProcess(child, { grace = 3000 } = {}) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, 'exit');
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), grace);
  await exited;
  clearTimeout(timer);
}

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// An X server of our own, no listening on TCP, and no reset when its last client
// leaves: a test's probe (xwininfo, xprop) that disconnects while the app is still
// opening the display would otherwise reset the server under the app, which then
// fails with "cannot open display". The display number is drawn from a high range
// rather than the lowest free one: a display that an X server of an earlier test has
// just given up can still lose its socket to that server's exit.
export async function startXvfb({ width = 1600, height = 1000 } = {}) {
  let lastError;
  for (let attempt = 0; attempt < 10; attempt++) {
    const number = 100 + Math.floor(Math.random() * 800);
    if (fs.existsSync(`/tmp/.X${number}-lock`)) continue;
    try {
      return await startXvfbOn(number, width, height);
    } catch (e) {
      lastError = e;
    }
  }
  throw lastError ?? new Error('no free X display found');
}

async function startXvfbOn(number, width, height) {
  const child = spawn('Xvfb', [`:${number}`, '-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  let text = '';
  let timer;
  const display = await new Promise((resolve, reject) => {
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    child.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${stderr}`)));
    timer = setTimeout(() => reject(new Error('Xvfb did not report its display')), 20000);
  }).finally(() => clearTimeout(timer));
  child.stdio[3].destroy();
  return { child, display, stop: () => endProcess(child) };
}

// A shell wrapper that WebKitWebDriver launches as the browser binary: it starts the
// app with the arguments it gets, sends the app's stderr to a file, and records the
// app's pid and, when it ends, its exit status.
export function writeAppWrapper(dir, binary) {
  const wrapper = path.join(dir, 'launch-app.sh');
  const q = (s) => `'${s.replaceAll("'", "'\\''")}'`;
  fs.writeFileSync(wrapper, `#!/bin/sh
${q(binary)} "$@" 2>>${q(path.join(dir, 'app.stderr'))} &
child=$!
echo "$child" > ${q(path.join(dir, 'app.pid'))}
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
while :; do
  wait "$child"; status=$?
  kill -0 "$child" 2>/dev/null || break
done
echo "$status" > ${q(path.join(dir, 'app.status'))}.tmp
mv ${q(path.join(dir, 'app.status'))}.tmp ${q(path.join(dir, 'app.status'))}
exit "$status"
`, { mode: 0o755 });
  return {
    wrapper,
    pid: () => {
      try { return Number(fs.readFileSync(path.join(dir, 'app.pid'), 'utf8')); } catch { return 0; }
    },
    status: () => {
      try { return Number(fs.readFileSync(path.join(dir, 'app.status'), 'utf8')); } catch { return null; }
    },
    stderr: () => {
      try { return fs.readFileSync(path.join(dir, 'app.stderr'), 'utf8'); } catch { return ''; }
    },
  };
}

export async function startDriver({ display, env = {} }) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=local'], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, DISPLAY: display, WAYLAND_DISPLAY: '', ...env },
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const url = `http://127.0.0.1:${port}`;
  await waitFor(async () => {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${stderr}`);
    try {
      const r = await fetch(`${url}/status`);
      return r.ok;
    } catch {
      return false;
    }
  }, { what: 'WebKitWebDriver' });
  return { child, url, stderr: () => stderr, stop: () => endProcess(child) };
}
