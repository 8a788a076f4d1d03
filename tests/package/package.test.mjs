// The Debian package, end to end: built from this tree with CPack, its menu entry and
// AppStream metadata validated, installed with apt-get, the installed program started
// the way its menu entry says under Xvfb and closed like a user closes it (exit 0),
// then purged without leftovers. Its copyright file parses as Debian's machine-readable
// format with the project's licence, its changelog is gzip -9n and parses with
// dpkg-parsechangelog, and lintian finds no error in it.
//
// Installing needs root (CI runs as root). Run directly, not under `node --test`: it
// exits 77 (CTest's "skipped") with a message when not root or when the package is
// already installed on this machine, which it leaves alone.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import zlib from 'node:zlib';
import { IDENTIFIER, removeQuietly, requiredEnv, WINDOW_TITLE } from '../e2e/lib/app.mjs';
import { startXvfb, tempDir } from '../e2e/lib/processes.mjs';
import { closeWindow, startPlainApp, waitForWindow, xprop } from '../e2e/lib/plain.mjs';

const PACKAGE = 'brelvanth-cdm-studio';
const DOC = `/usr/share/doc/${PACKAGE}`;
const COPYRIGHT_FORMAT = 'https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/';
const run = promisify(execFile);
const installed = () => {
  try {
    return /install ok installed/.test(execFileSync('dpkg-query', ['-W', '-f=${Status}', PACKAGE], { stdio: 'pipe' }).toString());
  } catch {
    return false;
  }
};

if (process.getuid() !== 0) {
  console.log(`SKIPPED: the package test installs and purges ${PACKAGE} with apt-get, which needs root (CI runs as root)`);
  process.exit(77);
}
if (installed()) {
  console.log(`SKIPPED: ${PACKAGE} is installed on this machine already; the package test leaves it alone`);
  process.exit(77);
}

const CPACK = requiredEnv('CDM_CPACK');
const CPACK_CONFIG = requiredEnv('CDM_CPACK_CONFIG');
const X_CLOSE = requiredEnv('CDM_X_CLOSE');
const dir = tempDir('cdm-package-');
const aptEnv = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };

after(async () => {
  if (installed()) await run('apt-get', ['purge', '-y', '-qq', PACKAGE], { env: aptEnv }).catch(() => {});
  removeQuietly(dir);
});

const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];
const FILES = [
  '/usr/bin/brelvanth-cdm-studio',
  '/usr/lib/brelvanth-cdm-studio/brelvanth-cdm-bridge.so',
  `/usr/share/applications/${IDENTIFIER}.desktop`,
  `/usr/share/metainfo/${IDENTIFIER}.metainfo.xml`,
  ...ICON_SIZES.map((n) => `/usr/share/icons/hicolor/${n}x${n}/apps/${IDENTIFIER}.png`),
  `/usr/share/icons/hicolor/scalable/apps/${IDENTIFIER}.svg`,
  `${DOC}/copyright`,
  `${DOC}/changelog.gz`,
].sort();
let builtDeb;

// The keys of a desktop entry's [Desktop Entry] group.
function desktopEntry(text) {
  const group = text.split(/^\[/m).find((g) => g.startsWith('Desktop Entry]'));
  return Object.fromEntries(group.split('\n').slice(1).filter((l) => l.includes('=')).map((l) => {
    const i = l.indexOf('=');
    return [l.slice(0, i), l.slice(i + 1)];
  }));
}

// The stanzas of a Debian control-style file (RFC 822-like): fields, each value with its
// continuation lines joined by newlines; a line of only " ." stands for an empty line.
function stanzas(text) {
  return text.split(/\n[ \t]*\n/).filter((p) => p.trim() !== '').map((paragraph) => {
    const fields = {};
    let last;
    for (const line of paragraph.replace(/^\n+|\n+$/g, '').split('\n')) {
      if (/^[ \t]/.test(line)) {
        assert.ok(last, `a continuation line opens a stanza: ${JSON.stringify(line)}`);
        fields[last] += `\n${line.trim() === '.' ? '' : line.trim()}`;
      } else {
        const m = /^([^\s:#-][^\s:]*):[ \t]*(.*)$/.exec(line);
        assert.ok(m, `a line is neither a field nor a continuation: ${JSON.stringify(line)}`);
        assert.ok(!(m[1] in fields), `${m[1]} appears twice in one stanza`);
        fields[(last = m[1])] = m[2].trim();
      }
    }
    return fields;
  });
}

test('the .deb builds, validates, installs, starts from its menu entry, closes with 0 and purges cleanly', async (t) => {
  // 1. Build the package from this tree's install rules.
  await run(CPACK, ['--config', CPACK_CONFIG, '-B', dir]);
  const debs = fs.readdirSync(dir).filter((f) => f.endsWith('.deb'));
  assert.equal(debs.length, 1, debs.join(' '));
  const deb = path.join(dir, debs[0]);
  builtDeb = deb;

  // 2. Its fields: dependencies from the shared-library scan, the emoji font recommended.
  const field = async (name) => (await run('dpkg-deb', ['-f', deb, name])).stdout.trim();
  assert.equal(await field('Package'), PACKAGE);
  assert.equal(await field('Version'), '1.0.0');
  const depends = (await field('Depends')).split(/,\s*/).map((d) => d.split(' ')[0]);
  for (const library of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libglib2.0-0', 'libc6']) {
    assert.ok(depends.includes(library), `Depends names ${library}: ${depends}`);
  }
  assert.equal(await field('Recommends'), 'fonts-noto-color-emoji');

  // 3. Its files: the program, entry, metadata and icons; nothing of the automation
  // build, the tests, their helpers or the benchmarks.
  const rawListing = (await run('dpkg-deb', ['-c', deb])).stdout.trim().split('\n');
  const listing = rawListing.map((l) => l.split(/\s+/).slice(5).join(' ').replace(/^\./, ''));
  assert.deepEqual(listing.filter((p) => !p.endsWith('/')).sort(), FILES);
  // The copyright file a plain file (never a link), the documents readable by everyone.
  for (const doc of [`${DOC}/copyright`, `${DOC}/changelog.gz`]) {
    const line = rawListing[listing.indexOf(doc)];
    assert.match(line, /^-rw-r--r-- root\/root /, `${doc}: ${line}`);
  }

  // 4. Entry and metadata as the desktop tools see them.
  const unpacked = path.join(dir, 'unpacked');
  await run('dpkg-deb', ['-x', deb, unpacked]);
  const entryFile = path.join(unpacked, `usr/share/applications/${IDENTIFIER}.desktop`);
  const validated = await run('desktop-file-validate', [entryFile]);
  assert.equal(validated.stdout + validated.stderr, '');
  const metainfo = await run('appstreamcli', ['validate', '--no-net', path.join(unpacked, `usr/share/metainfo/${IDENTIFIER}.metainfo.xml`)]);
  assert.match(metainfo.stdout, /Validation was successful/);
  const entry = desktopEntry(fs.readFileSync(entryFile, 'utf8'));
  assert.equal(entry.StartupWMClass, IDENTIFIER);
  assert.equal(entry.Icon, IDENTIFIER);

  // 4b. The copyright file in the machine-readable format: the header stanza names the
  // format, the upstream and its contact (the package's maintainer); a Files stanza for
  // every file with the licence the AppStream metadata declares; every licence that a
  // Files stanza names only by its short name has a stand-alone License stanza.
  const maintainer = await field('Maintainer');
  const metainfoText = fs.readFileSync(path.join(unpacked, `usr/share/metainfo/${IDENTIFIER}.metainfo.xml`), 'utf8');
  const projectLicense = /<project_license>([^<]+)<\/project_license>/.exec(metainfoText)[1];
  const copyrightText = fs.readFileSync(path.join(unpacked, DOC.slice(1), 'copyright'), 'utf8');
  const [header, ...rest] = stanzas(copyrightText);
  assert.equal(header.Format, COPYRIGHT_FORMAT);
  assert.equal(header['Upstream-Name'], 'Brelvanth CDM Studio');
  assert.equal(header['Upstream-Contact'], maintainer);
  const filesStanzas = rest.filter((s) => 'Files' in s);
  const licenseStanzas = rest.filter((s) => !('Files' in s));
  for (const s of licenseStanzas) assert.deepEqual(Object.keys(s).filter((k) => k !== 'Comment'), ['License'], 'a stanza is a Files or a License stanza');
  const licenseTexts = new Map(licenseStanzas.map((s) => [s.License.split('\n')[0], s.License.split('\n').slice(1).join('\n').trim()]));
  assert.equal(licenseTexts.size, licenseStanzas.length, 'each stand-alone licence once');
  assert.equal(filesStanzas[0]?.Files, '*', 'the first Files stanza covers every file');
  for (const s of filesStanzas) {
    assert.ok(s.Copyright?.trim() && s.License?.trim(), `Files: ${s.Files} has Copyright and License`);
    const [synopsis, ...text] = s.License.split('\n');
    if (text.join('').trim() === '') {
      assert.ok(licenseTexts.get(synopsis), `the licence ${synopsis} of Files: ${s.Files} has its text in a License stanza`);
    }
  }
  assert.equal(filesStanzas[0].License.split('\n')[0], projectLicense, 'the licence of every file is the one the metadata declares');
  assert.match(filesStanzas[0].Copyright, /taverlund/);

  // 4c. The changelog: gzip with no stored name or time (the same bytes every build) that
  // dpkg-parsechangelog reads; its entry is this package at this version by its
  // maintainer, dated the day the AppStream metadata gives for this release.
  const changelogGz = fs.readFileSync(path.join(unpacked, DOC.slice(1), 'changelog.gz'));
  assert.deepEqual([...changelogGz.subarray(0, 3)], [0x1f, 0x8b, 8], 'gzip, deflate');
  assert.equal(changelogGz[3] & 0x08, 0, 'no file name stored (gzip -n)');
  assert.equal(changelogGz.readUInt32LE(4), 0, 'no time stamp stored (gzip -n)');
  assert.equal(changelogGz[8], 2, 'compressed with -9');
  const changelogFile = path.join(dir, 'changelog');
  fs.writeFileSync(changelogFile, zlib.gunzipSync(changelogGz));
  const parsed = stanzas((await run('dpkg-parsechangelog', ['-l', changelogFile])).stdout)[0];
  assert.equal(parsed.Source, PACKAGE);
  assert.equal(parsed.Version, await field('Version'));
  assert.equal(parsed.Maintainer, maintainer);
  assert.match(parsed.Changes, /\S/, 'the entry says what changed');
  const released = new RegExp(`<release version="${parsed.Version.replace(/\./g, '\\.')}" date="([0-9-]+)"`).exec(metainfoText);
  assert.ok(released, `the metadata has a release ${parsed.Version}`);
  assert.equal(new Date(parsed.Date).toISOString().slice(0, 10), released[1]);

  // 5. Install it as a user would.
  await run('apt-get', ['install', '-y', '-qq', `./${debs[0]}`], { cwd: dir, env: aptEnv, maxBuffer: 16 << 20 });
  assert.ok(installed(), 'installed');
  assert.equal(fs.readFileSync(`${DOC}/copyright`, 'utf8'), copyrightText);
  assert.ok(fs.readFileSync(`${DOC}/changelog.gz`).equals(changelogGz), 'the changelog installed as packed');

  // 6. Start the installed program the way the installed menu entry says, on a display of
  // the test's own, with a home of its own.
  const installedEntry = desktopEntry(fs.readFileSync(`/usr/share/applications/${IDENTIFIER}.desktop`, 'utf8'));
  const [command, ...args] = installedEntry.Exec.split(' ').filter((a) => !/^%[a-zA-Z]$/.test(a));
  assert.equal((await run('sh', ['-c', `command -v ${command}`])).stdout.trim(), '/usr/bin/brelvanth-cdm-studio');
  const xvfb = await startXvfb();
  t.after(() => xvfb.stop());
  const home = path.join(dir, 'home');
  const app = startPlainApp(command, {
    display: xvfb.display,
    args,
    env: { HOME: home, XDG_DATA_HOME: `${home}/data`, XDG_CACHE_HOME: `${home}/cache`, XDG_CONFIG_HOME: `${home}/config` },
  });
  t.after(() => app.stop());
  const w = await Promise.race([
    waitForWindow(xvfb.display, WINDOW_TITLE),
    app.exited.then((e) => { throw new Error(`the installed app ended early: ${JSON.stringify(e)} ${app.stderr()}`); }),
  ]);
  assert.equal(await xprop(xvfb.display, w.id, 'WM_CLASS'),
    `WM_CLASS(STRING) = "${installedEntry.StartupWMClass}", "${installedEntry.StartupWMClass}"\n`);
  await closeWindow(X_CLOSE, xvfb.display, WINDOW_TITLE);
  assert.deepEqual(await app.exited, { code: 0, signal: null });

  // 7. Purge: no trace of the package; every folder it brought that is still there
  // belongs to another package (the icon theme's size folders, /usr/share/metainfo).
  await run('apt-get', ['purge', '-y', '-qq', PACKAGE], { env: aptEnv, maxBuffer: 16 << 20 });
  assert.equal(installed(), false);
  await assert.rejects(run('dpkg-query', ['-W', PACKAGE]), 'dpkg keeps no record of it (not even its configuration)');
  for (const file of FILES) assert.equal(fs.existsSync(file), false, `${file} is gone`);
  const folders = listing.filter((p) => p.endsWith('/') && p !== '/').map((p) => p.slice(0, -1));
  for (const folder of folders.filter((f) => fs.existsSync(f))) {
    const owner = await run('dpkg-query', ['-S', folder]).then(() => true, () => false);
    assert.ok(owner, `${folder} is left behind although no package owns it`);
  }
});

const lintian = (() => {
  try {
    return execFileSync('sh', ['-c', 'command -v lintian'], { stdio: 'pipe' }).toString().trim();
  } catch {
    return '';
  }
})();
test('lintian reports no error on the .deb', {
  skip: lintian ? false : 'lintian is not installed (scripts/install-deps.sh installs it)',
}, async () => {
  assert.ok(builtDeb, 'the .deb was built');
  // --no-cfg: the same checks whatever a user's lintianrc says. Warnings are allowed.
  const result = await run(lintian, ['--no-cfg', builtDeb], { maxBuffer: 16 << 20 })
    .catch((e) => ({ failed: e.code, stdout: e.stdout ?? '', stderr: e.stderr ?? '' }));
  const errors = result.stdout.split('\n').filter((l) => l.startsWith('E: '));
  assert.deepEqual(errors, [], result.stdout);
  assert.equal(result.failed, undefined, `lintian failed: ${result.stdout}${result.stderr}`);
  console.log(`lintian:\n${result.stdout.trim() || '(nothing to report)'}`);
});
