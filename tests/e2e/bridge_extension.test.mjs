// The bridge works or says why, whatever became of its web-process extension. The app
// is copied into a folder tree of its own (bin/ and lib/brelvanth-cdm-studio/, as
// installed) and started with the extension in each state below: a missing, empty,
// truncated or foreign extension file still leaves a working app (calls go as requests
// of the transport scheme at once), and a folder that cannot be trusted (another shared
// object in it, writable by others, a link, a linked file) is refused with one line on
// the error stream before the engine loads anything from it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchApp, removeQuietly, requiredEnv, WINDOW_TITLE } from './lib/app.mjs';
import { xdotool } from './lib/desktop.mjs';
import { DIALOG_TITLE, readAccessible, startAccessibleBus, startNative, waitForPage } from './lib/native.mjs';
import { waitForWindow } from './lib/plain.mjs';
import { startXvfb, tempDir } from './lib/processes.mjs';

const APP = requiredEnv('CDM_APP_AUTOMATION');
const PLAIN_APP = requiredEnv('CDM_APP');
const ATSPI = requiredEnv('CDM_ATSPI_DIALOG');
const EXTENSION = path.join(path.dirname(APP), '..', 'lib', 'brelvanth-cdm-studio', 'brelvanth-cdm-bridge.so');
const FOREIGN = '/usr/lib/x86_64-linux-gnu/libz.so.1';
const NAME = 'brelvanth-cdm-bridge.so';
const refused = (why) => new RegExp(
  `^the bridge's web-process extension folder \\S+${why.startsWith(':') ? '' : ' '}${why}; bridge calls use the transport scheme$`);

// Each state: how to lay out lib/brelvanth-cdm-studio (`lib`, in a tree `root`), and
// the host's line about it (none when the folder passes the checks).
const STATES = [
  { what: 'the extension as built', make: (lib) => fs.copyFileSync(EXTENSION, path.join(lib, NAME)), line: null },
  { what: 'no extension file', make: () => {}, line: refused(`has no ${NAME.replace(/\./g, '\\.')}`) },
  { what: 'no folder', make: (lib) => fs.rmdirSync(lib), line: refused('is missing') },
  { what: 'an empty file', make: (lib) => fs.writeFileSync(path.join(lib, NAME), ''), line: null },
  { what: 'another library in its place', make: (lib) => fs.copyFileSync(FOREIGN, path.join(lib, NAME)), line: null },
  { what: 'another library beside it', make: (lib) => {
    fs.copyFileSync(EXTENSION, path.join(lib, NAME));
    fs.copyFileSync(FOREIGN, path.join(lib, 'libz.so'));
  }, line: refused('holds other shared objects') },
  { what: 'a folder anyone may write to', make: (lib) => {
    fs.copyFileSync(EXTENSION, path.join(lib, NAME));
    fs.chmodSync(lib, 0o777);
  }, line: refused('can be changed by other users') },
  { what: 'a file others may write to', make: (lib) => {
    fs.copyFileSync(EXTENSION, path.join(lib, NAME));
    fs.chmodSync(path.join(lib, NAME), 0o666);
  }, line: refused(`: ${NAME.replace(/\./g, '\\.')} can be changed by other users`) },
  { what: 'the folder a link', make: (lib, root) => {
    const real = path.join(root, 'elsewhere');
    fs.mkdirSync(real);
    fs.copyFileSync(EXTENSION, path.join(real, NAME));
    fs.rmdirSync(lib);
    fs.symlinkSync(real, lib);
  }, line: refused('is not a folder') },
  { what: 'the file a link', make: (lib) => fs.symlinkSync(EXTENSION, path.join(lib, NAME)),
    line: refused(`: ${NAME.replace(/\./g, '\\.')} is not a regular file`) },
];

const hostLines = (stderr) => stderr.split('\n').filter((l) => l.startsWith('the bridge'));

// A tree of the app's own (bin/ and lib/brelvanth-cdm-studio/), its extension folder laid
// out by `make`; the copied program's path.
function appTree(root, program, make) {
  fs.chmodSync(root, 0o755);
  const bin = path.join(root, 'bin');
  const lib = path.join(root, 'lib', 'brelvanth-cdm-studio');
  fs.mkdirSync(bin, { recursive: true });
  fs.mkdirSync(lib, { recursive: true });
  fs.chmodSync(lib, 0o755);
  const binary = path.join(bin, path.basename(program));
  fs.copyFileSync(program, binary);
  fs.chmodSync(binary, 0o755);
  make(lib, root);
  return binary;
}

for (const state of STATES) {
  test(`with ${state.what}: searches and runs are answered`, async () => {
    const root = tempDir('cdm-e2e-extension-');
    try {
      const app = await launchApp({ binary: appTree(root, APP, state.make) });
      try {
        const outcome = await app.session.execute(`return Promise.all([
          window.__HOST__.bridge.call('query_cdm_matrix', { query: 'extension' }),
          window.__HOST__.bridge.call('ingest_documents_folder', { folderPath: '/nowhere/at/all' })
            .then(() => 'ran', (e) => String(e)),
        ])`);
        assert.deepEqual(outcome, [
          "Sub-millisecond match found for 'extension': 0.04ms via In-Memory Inverted Index",
          'Specified folder does not exist: /nowhere/at/all',
        ]);
        const lines = hostLines(app.app.stderr());
        if (state.line) {
          assert.equal(lines.length, 1, lines.join('\n'));
          assert.match(lines[0], state.line);
        } else {
          assert.deepEqual(lines, []);
        }
      } finally {
        await app.close();
      }
    } finally {
      removeQuietly(root);
    }
  });
}

// An extension the engine loads but that ends the web process as it loads (a file cut
// short): one reload, after which the page runs without it and its calls go over the
// scheme. The program as it ships, read as a screen reader would.
test('with the file cut to 5 KB: one reload, then searches are answered over the scheme', async (t) => {
  const root = tempDir('cdm-e2e-extension-');
  const xvfb = await startXvfb({ width: 1600, height: 1000 });
  const bus = await startAccessibleBus();
  t.after(async () => {
    await bus.stop();
    await xvfb.stop();
    removeQuietly(root);
  });
  const binary = appTree(root, PLAIN_APP,
    (lib) => fs.writeFileSync(path.join(lib, NAME), fs.readFileSync(EXTENSION).subarray(0, 5120)));
  const app = startNative(binary, { display: xvfb.display, bus, home: path.join(root, 'home') });
  try {
    await waitForWindow(xvfb.display, WINDOW_TITLE).catch((e) => {
      throw new Error(`${e.message}; app stderr: ${app.stderr()}`);
    });
    await waitForPage(ATSPI, xvfb.display, bus);
    // Tab to the search field, a query, Enter: the answer's dialog.
    await xdotool(xvfb.display, 'key', 'Tab', 'sleep', 0.2, 'key', 'Tab', 'sleep', 0.2, 'key', 'Tab', 'sleep', 0.2,
      'type', '--delay', '40', 'cut short');
    await xdotool(xvfb.display, 'key', 'Return');
    assert.deepEqual(await readAccessible(ATSPI, xvfb.display, bus, DIALOG_TITLE, 10000) ?? app.stderr(), [
      'role alert', "label Sub-millisecond match found for 'cut short': 0.04ms via In-Memory Inverted Index",
      'button OK']);
    await xdotool(xvfb.display, 'key', 'Escape');
    assert.deepEqual(hostLines(app.stderr()), [
      "the bridge's web-process extension ended the web process as it loaded; bridge calls use the transport scheme"]);
    assert.equal(app.child.exitCode, null, 'the app runs on');
  } finally {
    await app.stop();
  }
});
