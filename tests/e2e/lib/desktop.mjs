// A desktop for the tests that act as a user would: a window manager (openbox) on a
// test's own X server, real pointer and key input through XTest (xdotool), and the
// drag source helper that plays a file manager or a browser.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';
import { endProcess, waitFor } from './processes.mjs';

const run = promisify(execFile);
const xenv = (display) => ({ ...process.env, DISPLAY: display, WAYLAND_DISPLAY: '' });

// openbox on the display, with its own configuration folder (no session, no user
// settings); ready when it has claimed the display (_NET_SUPPORTING_WM_CHECK on the root).
export async function startWindowManager(display, configHome) {
  const child = spawn('openbox', ['--sm-disable'], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...xenv(display), XDG_CONFIG_HOME: configHome },
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  await waitFor(async () => {
    if (child.exitCode !== null) throw new Error(`openbox ended: ${stderr}`);
    const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: xenv(display) })
      .catch(() => ({ stdout: '' }));
    return /window id/.test(stdout);
  }, { what: 'the window manager' });
  return { child, stop: () => endProcess(child) };
}

// Runs xdotool with the given command chain (pointer moves, buttons, keys: all XTest).
export async function xdotool(display, ...args) {
  await run('xdotool', args.map(String), { env: xenv(display) });
}

// A pointer path from (x0, y0) to (x1, y1) in `steps` moves, `pause` seconds apart, as
// xdotool commands.
export function path(x0, y0, x1, y1, steps = 8, pause = 0.05) {
  const out = [];
  for (let i = 1; i <= steps; i++) {
    out.push('mousemove', Math.round(x0 + ((x1 - x0) * i) / steps), Math.round(y0 + ((y1 - y0) * i) / steps));
    out.push('sleep', pause);
  }
  return out;
}

// Drags one item from the drag source helper (x-drag-source KIND VALUE...) onto the
// point (x, y) of the screen with the left button, and returns how the drag ended as
// the helper saw it: { outcome, window, action } (see x_drag_source.c).
export async function dragOnto(helper, display, source, x, y) {
  const child = spawn(helper, source, { stdio: ['ignore', 'pipe', 'pipe'], env: xenv(display) });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = once(child, 'exit');
  try {
    const ready = await waitFor(() => {
      if (child.exitCode !== null) throw new Error(`x-drag-source ended: ${stderr}`);
      return /^ready (\d+) (\d+)$/m.exec(stdout);
    }, { what: 'the drag source' });
    const [sx, sy] = [Number(ready[1]), Number(ready[2])];
    // Press on the source, move past the drag threshold, cross to the target, linger
    // there (the target answers each move), release.
    await xdotool(display, 'mousemove', sx, sy, 'sleep', 0.2, 'mousedown', 1, 'sleep', 0.1,
      ...path(sx, sy, sx + 30, sy + 30, 3), ...path(sx + 30, sy + 30, x, y, 10),
      'mousemove', x + 2, y + 2, 'sleep', 0.3, 'mousemove', x, y, 'sleep', 0.3, 'mouseup', 1);
    const [code] = await exited;
    const end = /^end (\S+) (0x[0-9a-f]+) (\S+)$/m.exec(stdout);
    if (code !== 0 || !end) throw new Error(`x-drag-source: exit ${code}, ${stdout} ${stderr}`);
    return { outcome: end[1], window: Number(end[2]), action: end[3] };
  } finally {
    await endProcess(child);
  }
}

export { sleep };
