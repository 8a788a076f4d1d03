// The page as the window's web view receives it: served from the app's own origin
// with exactly the resolver's status, headers and bytes; the bridge present before
// the page's script; a persistent profile in the identifier's folder; no zoom keys.
import { before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { APP_ORIGIN, IDENTIFIER, launchApp, requiredEnv, sleep, WINDOW_TITLE } from './lib/app.mjs';
import { startXvfb, tempDir, waitFor } from './lib/processes.mjs';
import { waitForWindow } from './lib/plain.mjs';

const PAGE = fs.readFileSync(requiredEnv('CDM_PAGE_SOURCE'));
const X_CTRL_INPUT = requiredEnv('CDM_X_CTRL_INPUT');

let xvfb;
let app;
let home;

before(async () => {
  xvfb = await startXvfb();
  home = tempDir('cdm-e2e-profile-');
  app = await launchApp({ xvfb, home });
});

after(async () => {
  if (app) await app.close();
  if (xvfb) await xvfb.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

// Fetches a URL from the page and reports status, every response header and the body.
const FETCH = `
  const [url, method] = arguments;
  return fetch(url, { method }).then(async (r) => {
    const bytes = new Uint8Array(await r.arrayBuffer());
    let binary = '';
    for (const b of bytes) binary += String.fromCharCode(b);
    return { status: r.status, headers: [...r.headers], body: btoa(binary) };
  });`;

test('the window opens the app origin itself and the bridge is there before the page script', async () => {
  const s = app.session;
  assert.equal(await s.url(), `${APP_ORIGIN}/`);
  assert.equal(await s.title(), WINDOW_TITLE);
  const facts = await s.execute(`return {
    contentType: document.contentType,
    charset: document.characterSet,
    origin: location.origin,
    call: typeof (window.__HOST__ && window.__HOST__.bridge && window.__HOST__.bridge.call),
    html: document.documentElement.outerHTML.length,
    focused: document.hasFocus(),
  }`);
  assert.deepEqual({ ...facts, html: facts.html > 1000 }, {
    contentType: 'text/html',
    charset: 'UTF-8',
    origin: APP_ORIGIN,
    call: 'function',
    html: true,
    focused: true,
  });
});

test('every path of the app origin is answered with the page and exactly its two headers', async () => {
  const page = PAGE.toString('base64');
  const cases = [
    { url: '/', method: 'GET', type: 'text/html' },
    { url: `${APP_ORIGIN}/`, method: 'GET', type: 'text/html' },
    { url: '/index.html?x=1&y=2#frag', method: 'GET', type: 'text/html' },
    { url: '/index', method: 'GET', type: 'text/html' },
    { url: '/missing.css', method: 'GET', type: 'text/html' },
    { url: '/a/b/c', method: 'GET', type: 'text/html' },
    { url: '/a/b/c/', method: 'GET', type: 'text/html' },
    { url: '/%69ndex.html', method: 'GET', type: 'text/html' },
    { url: '/logo.svg', method: 'GET', type: 'image/svg+xml' },
    { url: '/', method: 'POST', type: 'text/html' },
    // The handler sees no method: HEAD is answered like GET, body included.
    { url: '/index.html', method: 'HEAD', type: 'text/html' },
  ];
  for (const c of cases) {
    const r = await app.session.execute(FETCH, c.url, c.method);
    const where = `${c.method} ${c.url}`;
    assert.equal(r.status, 200, where);
    assert.deepEqual(r.headers, [
      ['access-control-allow-origin', APP_ORIGIN],
      ['content-type', c.type],
    ], where);
    assert.equal(r.body, page, where);
  }
});

test('the profile lives in the identifier folder under the user data folder and persists across runs', async () => {
  const dataFolder = path.join(home, 'data', IDENTIFIER);
  const cacheFolder = path.join(home, 'cache', IDENTIFIER);
  const stamp = `run-${process.pid}-${Date.now()}`;
  await app.session.execute('localStorage.setItem("cdm-e2e", arguments[0])', stamp);
  await app.close();
  app = null;
  assert.ok(fs.statSync(dataFolder).isDirectory(), dataFolder);
  assert.ok(fs.statSync(cacheFolder).isDirectory(), cacheFolder);
  assert.ok(fs.readdirSync(dataFolder).length > 0, 'the engine keeps its data there');

  app = await launchApp({ xvfb, home });
  assert.equal(await app.session.execute('return localStorage.getItem("cdm-e2e")'), stamp);
});

test('zoom keys and Ctrl with the wheel do not zoom; the page still receives them', async () => {
  const s = app.session;
  await s.execute(`
    window.__seen = [];
    addEventListener('keydown', (e) => { if (e.ctrlKey && e.key !== 'Control' && e.key !== 'Shift') __seen.push('key ' + e.key); });
    addEventListener('wheel', (e) => { if (e.ctrlKey) __seen.push('wheel'); }, { passive: true });`);
  const measure = 'return [innerWidth, innerHeight, devicePixelRatio, visualViewport.scale]';
  const before = await s.execute(measure);
  const w = await waitForWindow(app.display, WINDOW_TITLE);
  const input = (...steps) => promisify(execFile)(X_CTRL_INPUT, [String(w.x + 700), String(w.y + 400), ...steps],
    { env: { ...process.env, DISPLAY: app.display } });
  const seenCount = async (what) => (await s.execute('return window.__seen')).filter((e) => e === what).length;
  // GTK drops the first wheel events of a freshly entered pointer device: scroll
  // until the page has seen the Ctrl+wheel.
  const wheel = async (direction) => {
    const had = await seenCount('wheel');
    for (let round = 0; round < 10 && (await seenCount('wheel')) === had; round++) {
      await input(direction);
      await sleep(300);
    }
    assert.ok((await seenCount('wheel')) > had, `Ctrl+${direction} reached the page`);
  };
  // Each direction separately, measured after each: zooming in and out again would
  // hide itself.
  await input('plus', 'equal', 'KP_Add');
  await wheel('wheel-up');
  assert.deepEqual(await s.execute(measure), before, 'after zooming in');
  await input('minus', 'KP_Subtract');
  await wheel('wheel-down');
  assert.deepEqual(await s.execute(measure), before, 'after zooming out');
  await input('0');
  await waitFor(async () => (await s.execute('return window.__seen')).length >= 6, { what: 'the keys to reach the page' });
  const keys = (await s.execute('return window.__seen')).filter((e) => e !== 'wheel');
  assert.deepEqual(keys, ['key +', 'key =', 'key +', 'key -', 'key -', 'key 0']);
  assert.deepEqual(await s.execute(measure), before);
});
