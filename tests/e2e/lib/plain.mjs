// The plain app started directly (no WebDriver) on a display of the test's own.
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import { promisify } from 'node:util';
import { endProcess, waitFor } from './processes.mjs';

const run = promisify(execFile);

export function startPlainApp(binary, { display, args = [], env = {} }) {
  const child = spawn(binary, args, {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, DISPLAY: display, WAYLAND_DISPLAY: '', ...env },
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = once(child, 'exit').then(([code, signal]) => ({ code, signal }));
  return { child, exited, stderr: () => stderr, stop: () => endProcess(child) };
}

// xwininfo's view of the window with the given title, or null when there is none.
export async function windowInfo(display, title) {
  try {
    const { stdout } = await run('xwininfo', ['-name', title], { env: { ...process.env, DISPLAY: display } });
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
    return {
      id: /Window id: (0x[0-9a-f]+)/.exec(stdout)[1],
      x: num('Absolute upper-left X'),
      y: num('Absolute upper-left Y'),
      width: num('Width'),
      height: num('Height'),
      mapped: /Map State: IsViewable/.test(stdout),
    };
  } catch {
    return null;
  }
}

export async function waitForWindow(display, title, timeout = 30000) {
  return waitFor(async () => {
    const info = await windowInfo(display, title);
    return info && info.mapped ? info : null;
  }, { timeout, what: `a window titled "${title}"` });
}

export async function closeWindow(helper, display, title) {
  await run(helper, [title], { env: { ...process.env, DISPLAY: display } });
}

export async function xprop(display, id, property) {
  const { stdout } = await run('xprop', ['-id', id, property], { env: { ...process.env, DISPLAY: display } });
  return stdout;
}
