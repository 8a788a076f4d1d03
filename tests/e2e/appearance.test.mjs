// Light or dark: with its theme unset, the window follows the desktop's colour-scheme
// preference, at start and as the user switches it. The test owns a session bus
// (dbus-daemon) and puts on it a settings portal of its own (fake-settings-portal), or
// none; GNOME's settings come from a key file of the test's own, or their schema is
// left out. What it observes is what WebKit derives from GTK's dark-variant preference: the
// page's `prefers-color-scheme`. The page's own colours stay as they are.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { launchApp, removeQuietly, requiredEnv } from './lib/app.mjs';
import { startSessionBus as startBareSessionBus } from './lib/native.mjs';
import { endProcess, tempDir, waitFor } from './lib/processes.mjs';

const FAKE_PORTAL = requiredEnv('CDM_FAKE_SETTINGS_PORTAL');

// Lines a child writes to stdout, and a wait for one that matches.
function lineReader(child) {
  const lines = [];
  let partial = '';
  child.stdout.on('data', (d) => {
    partial += d;
    const parts = partial.split('\n');
    partial = parts.pop();
    lines.push(...parts);
  });
  return {
    lines,
    waitFor: (re, what) => waitFor(() => lines.some((l) => re.test(l)), { timeout: 10000, what }),
  };
}

// A session bus of the test's own with no services: only what the test puts there answers.
async function startSessionBus(t) {
  const bus = await startBareSessionBus();
  t.after(() => bus.stop());
  return bus.address;
}

// The portal stand-in on the bus, reporting `value`; set(n) changes it and emits
// SettingChanged.
async function startPortal(t, address, value, mode = '') {
  const child = spawn(FAKE_PORTAL, mode ? [String(value), mode] : [String(value)], {
    stdio: ['pipe', 'pipe', 'pipe'],
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const out = lineReader(child);
  t.after(async () => {
    child.stdin.end();
    await Promise.race([once(child, 'exit'), new Promise((r) => setTimeout(r, 2000))]);
    await endProcess(child);
  });
  await out.waitFor(/^ready$/, `the portal to own its name (${stderr})`);
  return {
    calls: () => out.lines.filter((l) => l.startsWith('call ')),
    async set(n) {
      const count = out.lines.filter((l) => l === `changed ${n}`).length;
      child.stdin.write(`${n}\n`);
      await waitFor(() => out.lines.filter((l) => l === `changed ${n}`).length > count, { what: `SettingChanged ${n}` });
    },
  };
}

const prefersDark = (session) => session.execute("return matchMedia('(prefers-color-scheme: dark)').matches");
const pageColours = (session) => session.execute(`
  const body = getComputedStyle(document.body);
  return [body.backgroundColor, body.color, getComputedStyle(document.documentElement).colorScheme];`);

// Waits until the page reports `dark`, and then that it stays so for a moment (no
// flicker back from a late answer).
async function expectScheme(session, dark, what) {
  await waitFor(async () => (await prefersDark(session)) === dark, { timeout: 5000, what });
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await prefersDark(session), dark, what);
}

// The app's environment on the test's bus. GTK's accessibility bridge looks for an
// accessibility bus on any session bus and warns when there is none; the test's bus
// has none, and the bridge is left out so that the app's stderr shows only the app's own.
const onBus = (address, more = {}) => ({ DBUS_SESSION_BUS_ADDRESS: address, NO_AT_BRIDGE: '1', ...more });

// Data folders whose GSettings schemas are the machine's less GNOME's desktop
// interface: the setting is not installed. (No schemas at all is no choice: WebKit and
// its driver need some of them.)
let noInterfaceSchema;
function dataDirsWithoutGnomeInterface(t) {
  if (noInterfaceSchema) return noInterfaceSchema;
  const dir = tempDir('cdm-e2e-schemas-');
  process.once('exit', () => removeQuietly(dir));
  const system = '/usr/share/glib-2.0/schemas';
  const schemas = path.join(dir, 'glib-2.0', 'schemas');
  fs.mkdirSync(schemas, { recursive: true });
  for (const name of fs.readdirSync(system)) {
    if (name.endsWith('.xml') && name !== 'org.gnome.desktop.interface.gschema.xml')
      fs.copyFileSync(path.join(system, name), path.join(schemas, name));
  }
  execFileSync('glib-compile-schemas', [schemas]);
  assert.throws(() => execFileSync('gsettings', ['get', 'org.gnome.desktop.interface', 'color-scheme'],
    { env: { ...process.env, XDG_DATA_DIRS: dir }, stdio: 'pipe' }), /No such schema/);
  t.diagnostic(`schemas without org.gnome.desktop.interface in ${schemas}`);
  noInterfaceSchema = dir;
  return dir;
}

test('the window follows the settings portal at start and as the user switches', async (t) => {
  const cases = [
    // A current portal (ReadOne): light at start, then dark, then no preference.
    { mode: '', start: 2, method: 'ReadOne', steps: [[1, true], [0, false], [1, true], [2, false]] },
    // An older portal (Read only, the value wrapped twice): dark at start.
    { mode: 'read-only', start: 1, method: 'Read', steps: [[2, false], [1, true]] },
  ];
  for (const c of cases) {
    await t.test(`${c.method} portal, ${c.start === 1 ? 'dark' : 'light'} at start`, async (t) => {
      const address = await startSessionBus(t);
      const portal = await startPortal(t, address, c.start, c.mode);
      const app = await launchApp({ env: onBus(address) });
      t.after(() => app.close());
      const s = app.session;
      const colours = await pageColours(s);

      // The app asks once at start, then what it shows is the answer.
      await waitFor(() => portal.calls().length > 0, { what: 'the app to read the setting' });
      await expectScheme(s, c.start === 1, 'at start');
      assert.deepEqual(portal.calls(), [`call ${c.method} org.freedesktop.appearance color-scheme`]);
      for (const [value, dark] of c.steps) {
        await portal.set(value);
        await expectScheme(s, dark, `after SettingChanged ${value}`);
        assert.deepEqual(await pageColours(s), colours, 'the page keeps its own colours');
      }
      // One read at start; every change came from the signal.
      assert.equal(portal.calls().length, 1, portal.calls().join('\n'));
      assert.equal(app.app.stderr(), '');
    });
  }
});

test('without a portal, GNOME\'s color-scheme setting is followed', async (t) => {
  const address = await startSessionBus(t);
  const home = tempDir('cdm-e2e-home-');
  t.after(() => removeQuietly(home));
  // GSettings' key-file back end reads (and watches) this file.
  const folder = path.join(home, 'config', 'glib-2.0', 'settings');
  fs.mkdirSync(folder, { recursive: true });
  const keyfile = path.join(folder, 'keyfile');
  const write = (value) => {
    fs.writeFileSync(`${keyfile}.new`, `[org/gnome/desktop/interface]\ncolor-scheme='${value}'\n`);
    fs.renameSync(`${keyfile}.new`, keyfile);
  };
  write('prefer-dark');
  const app = await launchApp({ home, env: onBus(address, { GSETTINGS_BACKEND: 'keyfile' }) });
  t.after(() => app.close());
  const s = app.session;

  await expectScheme(s, true, 'at start');
  for (const [value, dark] of [['prefer-light', false], ['prefer-dark', true], ['default', false]]) {
    write(value);
    await expectScheme(s, dark, `after color-scheme '${value}'`);
  }
  assert.equal(app.app.stderr(), '');
});

test('with no portal and no GNOME schema the window is light and nothing is reported', async (t) => {
  const address = await startSessionBus(t);
  const nowhere = tempDir('cdm-e2e-nobus-');
  t.after(() => removeQuietly(nowhere));
  const cases = [
    { name: 'a session bus without a portal', bus: address },
    { name: 'no session bus at all', bus: `unix:path=${path.join(nowhere, 'socket')}` },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const app = await launchApp({ env: onBus(c.bus, { XDG_DATA_DIRS: dataDirsWithoutGnomeInterface(t) }) });
      t.after(() => app.close());
      await expectScheme(app.session, false, 'at start');
      assert.equal(app.app.stderr(), '');
    });
  }
});
