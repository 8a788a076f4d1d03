// Shared harness of the page tests: serves ui/index.html on a loopback port, drives Debian's
// Chromium through playwright-core, records alerts and page errors, and can put a stand-in
// host bridge into the page before the page's own script runs.
import http from 'node:http';
import { existsSync } from 'node:fs';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..');
// CDM_PAGE tests another copy of the page, e.g. one taken out of a build.
export const pageFile = process.env.CDM_PAGE || path.join(repoRoot, 'ui', 'index.html');

const chromiumPath = process.env.CDM_CHROMIUM || '/usr/bin/chromium';
const chromiumArgs = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

export const IDLE_LABEL = '⚡ 1-Click Digest & Extract';
export const RUNNING_LABEL = '⏳ Processing at 10,000 pgs/sec...';
export const DEFAULT_FOLDER = 'd:\\taverlund_workspace\\source_docs';
export const ID_STYLE = 'font-family: monospace; font-weight: 600; color: #58a6ff;';
export const PARTY_STYLE = 'font-weight: 600; color: #fff;';
export const TOTAL_STYLE = 'font-weight: 700; color: #10b981;';

export { FIXED_RECORDS } from '../shared/fixed-records.mjs';

// The bridge script as a host renders it (transport/bridge_script.hpp): the platform's
// part (host/src/platform/<platform>/bridge_transport.js) in its hole, then the key and
// the transport's endpoint; nothing put in is read again as a token.
export async function bridgeScript(platform, { key, endpoint = '' }) {
  const [core, part] = await Promise.all([
    readFile(path.join(repoRoot, 'host/src/transport/bridge_script.js'), 'utf8'),
    readFile(path.join(repoRoot, `host/src/platform/${platform}/bridge_transport.js`), 'utf8'),
  ]);
  const values = { '@TRANSPORT@': part, '@CALL_KEY@': key, '@IPC_ENDPOINT@': endpoint };
  return core.replace(/@TRANSPORT@|@CALL_KEY@|@IPC_ENDPOINT@/g, (token) => values[token]);
}

// What a row shows for a record: seven [text, inline style] cells; amounts are given already
// formatted because their text depends on the locale.
export function expectedRow(record, tax, total) {
  return [
    [record.doc_id, ID_STYLE],
    [record.doc_type, null],
    [record.date, null],
    [record.party, PARTY_STYLE],
    [tax, null],
    [total, TOTAL_STYLE],
    [record.status, null],
  ];
}

export function artifactsDir() {
  return process.env.CDM_ARTIFACTS || path.join(repoRoot, 'artifacts', 'page');
}

// Starts the page server and the browser. `close()` ends both.
export async function startStudio() {
  if (!existsSync(chromiumPath)) {
    throw new Error(`Chromium not found at ${chromiumPath}: apt-get install chromium (or set CDM_CHROMIUM)`);
  }
  const html = await readFile(pageFile);
  const served = [];
  const server = http.createServer((req, res) => {
    served.push(req.url);
    // No charset in the header: the page's own meta element has to make it UTF-8.
    res.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' });
    res.end(html);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: chromiumArgs });
  return {
    url,
    served,
    browser,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// Init scripts that set up `window.__HOST__` before the page's script runs.
export const hosts = {
  none: null,
  withoutBridge: () => { window.__HOST__ = {}; },
  nullBridge: () => { window.__HOST__ = { bridge: null }; },
  // A stand-in bridge: records every call and holds its promise until the test settles it.
  // Its state lives on a non-enumerable `__standIn` so that the page sees only `__HOST__`.
  standIn: () => {
    const calls = [];
    const settlers = [];
    const call = function (name, args) {
      calls.push({
        name,
        argc: arguments.length,
        plainObject: args !== null && Object.getPrototypeOf(args) === Object.prototype,
        keys: args === null || args === undefined ? null : Object.keys(args),
        json: JSON.stringify(args),
      });
      return new Promise((resolve, reject) => settlers.push({ resolve, reject }));
    };
    window.__HOST__ = { bridge: { call } };
    Object.defineProperty(window, '__standIn', { value: { calls, settlers, call }, enumerable: false });
  },
};

// Opens the page in a fresh browser context.
export async function openPage(studio, { locale = 'en-US', host = 'none', viewport = { width: 1180, height: 760 } } = {}) {
  const context = await studio.browser.newContext({ locale, viewport });
  const page = await context.newPage();
  const dialogs = [];
  const errors = [];
  page.on('dialog', async (dialog) => {
    dialogs.push({ type: dialog.type(), message: dialog.message() });
    await dialog.accept();
  });
  page.on('pageerror', (error) => errors.push(error.message));
  const init = typeof host === 'function' ? host : hosts[host];
  if (init) await page.addInitScript(init);
  await page.goto(studio.url);
  return new StudioPage(context, page, dialogs, errors);
}

export class StudioPage {
  constructor(context, page, dialogs, errors) {
    this.context = context;
    this.page = page;
    this.dialogs = dialogs;
    this.errors = errors;
  }

  close() { return this.context.close(); }

  // Calls made through the stand-in bridge so far.
  calls() { return this.page.evaluate(() => window.__standIn.calls); }

  waitForCalls(count) {
    return this.page.waitForFunction((n) => window.__standIn.calls.length >= n, count);
  }

  // Fulfils (ok) or rejects (error) the promise of call number `index` (0-based).
  answer(index, value) {
    return this.page.evaluate(([i, v]) => { window.__standIn.settlers[i].resolve(v); }, [index, value]);
  }

  fail(index, text) {
    return this.page.evaluate(([i, t]) => { window.__standIn.settlers[i].reject(t); }, [index, text]);
  }

  // Waits until `count` alerts have been shown (and accepted).
  async waitForDialogs(count, timeout = 5000) {
    const end = Date.now() + timeout;
    while (this.dialogs.length < count) {
      if (Date.now() > end) throw new Error(`expected ${count} alerts, got ${JSON.stringify(this.dialogs)}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  alerts() { return this.dialogs.map((d) => `${d.type}: ${d.message}`); }

  button() {
    return this.page.$eval('#runBtn', (b) => ({ label: b.innerText, disabled: b.disabled }));
  }

  speed() { return this.page.$eval('#speedVal', (s) => s.innerText); }

  waitIdle() {
    return this.page.waitForFunction((label) => {
      const b = document.getElementById('runBtn');
      return !b.disabled && b.innerText === label;
    }, IDLE_LABEL);
  }

  // Lets pending page work (answers, alerts) come through.
  settle(ms = 100) {
    return this.page.evaluate((t) => new Promise((resolve) => setTimeout(resolve, t)), ms);
  }

  // The rows of the table body: per row, the cells as [text, inline style]; the last cell's
  // text is that of its badge, which must be the cell's only content.
  rows() {
    return this.page.$$eval('#tableBody tr', (trs) => trs.map((tr) => [...tr.cells].map((td, i) => {
      if (i === 6) {
        const badge = td.firstElementChild;
        const alone = td.childNodes.length === 1 && badge && badge.tagName === 'SPAN'
          && badge.className === 'tag-verified' && badge.children.length === 0;
        return [alone ? badge.textContent : `not a lone badge: ${td.innerHTML}`, td.getAttribute('style')];
      }
      return [td.textContent, td.getAttribute('style')];
    })));
  }

  // A record of the run button's states, taken in the page as they change: per change
  // [ms since the last click, label, disabled, speed text, texts of the table body's cells].
  async watchButton() {
    await this.page.evaluate(() => {
      const btn = document.getElementById('runBtn');
      const log = [];
      let t0 = null;
      document.addEventListener('click', () => { t0 = performance.now(); }, true);
      new MutationObserver(() => {
        const last = log[log.length - 1];
        if (last && last[1] === btn.innerText && last[2] === btn.disabled) return;
        log.push([performance.now() - t0, btn.innerText, btn.disabled,
          document.getElementById('speedVal').innerText,
          [...document.querySelectorAll('#tableBody td')].map((td) => td.textContent)]);
      }).observe(btn, { attributes: true, childList: true, characterData: true, subtree: true });
      Object.defineProperty(window, '__buttonLog', { value: log });
    });
  }

  buttonLog() { return this.page.evaluate(() => window.__buttonLog); }

  async screenshot(name) {
    const dir = artifactsDir();
    await mkdir(dir, { recursive: true });
    const file = path.join(dir, name);
    await this.page.screenshot({ path: file });
    return file;
  }
}
