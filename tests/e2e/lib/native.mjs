// The app's native parts as a desktop user and a screen reader meet them: a session bus
// of the test's own on which the accessibility bus (AT-SPI) can start and nothing else,
// the app started directly with it, its dialogs and menus read through AT-SPI
// (atspi-dialog), and its top-level windows listed from the X server.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { removeQuietly } from './app.mjs';
import { endProcess, tempDir, waitFor } from './processes.mjs';

const run = promisify(execFile);

export const DIALOG_TITLE = 'Brelvanth CDM Studio';

// A session bus of the test's own whose only services are the given .service files.
// With none, nothing installed on the machine (its real portal, the accessibility bus,
// dconf) is started on it, and only what the test puts there answers.
export async function startSessionBus(serviceFiles = []) {
  const dir = tempDir('cdm-e2e-bus-');
  let serviceDir = '';
  if (serviceFiles.length) {
    const services = path.join(dir, 'services');
    fs.mkdirSync(services);
    for (const file of serviceFiles) fs.copyFileSync(file, path.join(services, path.basename(file)));
    serviceDir = `  <servicedir>${services}</servicedir>\n`;
  }
  const config = path.join(dir, 'session.conf');
  fs.writeFileSync(config, `<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <auth>EXTERNAL</auth>
${serviceDir}  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const child = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let stderr = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const address = await waitFor(() => {
    if (child.exitCode !== null) throw new Error(`dbus-daemon ended: ${stderr}`);
    return /^(unix:\S+)$/m.exec(out)?.[1];
  }, { what: 'the session bus' });
  return {
    address,
    stop: async () => {
      await endProcess(child);
      removeQuietly(dir);
    },
  };
}

// A session bus whose only service is the accessibility bus launcher.
export async function startAccessibleBus() {
  return startSessionBus(['/usr/share/dbus-1/services/org.a11y.Bus.service']);
}

// The environment of a program on the test's desktop.
export function desktopEnv(display, bus, extra = {}) {
  return {
    ...process.env, DISPLAY: display, WAYLAND_DISPLAY: '', DBUS_SESSION_BUS_ADDRESS: bus.address,
    GSETTINGS_BACKEND: 'memory', ...extra,
  };
}

// The app started directly (the program as it ships, or the automation build with
// arguments), with its stderr, exit and pid.
export function startNative(binary, { display, bus, home, args = [] }) {
  const child = spawn(binary, args, {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: desktopEnv(display, bus, {
      XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
    }),
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, pid: child.pid, exited, stderr: () => stderr, stop: () => endProcess(child) };
}

// What AT-SPI reads of the window titled `title` (or, with '--menu', of the menu on
// screen), as lines; null when none shows within `timeout` ms.
export async function readAccessible(helper, display, bus, title, timeout = 5000) {
  try {
    const { stdout } = await run(helper, [title, String(timeout)], { env: desktopEnv(display, bus) });
    // Line breaks and backslashes of the texts come escaped.
    return stdout.trimEnd().split('\n').map((l) => l.replace(/\\([n\\])/g, (_, c) => (c === 'n' ? '\n' : '\\')));
  } catch (e) {
    if (e.code === 3) return null;
    throw e;
  }
}

// Waits until the page is in place as a screen reader sees it (its search field's label).
export async function waitForPage(helper, display, bus, timeout = 30000) {
  await run(helper, ['--find', 'Instant Microsecond Search', String(timeout)], { env: desktopEnv(display, bus) });
}

// The ids of the mapped windows whose title is exactly `title`.
export async function visibleWindows(display, title) {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
  try {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', pattern],
      { env: { ...process.env, DISPLAY: display } });
    return stdout.split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool exits 1 when it finds none
  }
}

// Records every window titled `title` that shows, polling until stop().
export function watchWindows(display, title) {
  const seen = new Set();
  let open = [];
  let running = true;
  const loop = (async () => {
    while (running) {
      open = await visibleWindows(display, title);
      for (const id of open) seen.add(id);
      await new Promise((r) => setTimeout(r, 40));
    }
  })();
  return {
    seen: () => [...seen],
    open: () => open,
    stop: async () => { running = false; await loop; },
  };
}

// A window's position and size on the screen (its content, without the frame).
export async function windowGeometry(display, id) {
  const { stdout } = await run('xwininfo', ['-id', id], { env: { ...process.env, DISPLAY: display } });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}
