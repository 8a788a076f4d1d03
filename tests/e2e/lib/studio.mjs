// The studio page as a user drives it: WebDriver element commands (clear, send keys,
// click, rendered text), the page's alerts, window screenshots decoded to pixels, and
// the app started with a chosen locale. Builds on app.mjs, webdriver.mjs, processes.mjs, png.mjs.
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchApp, removeQuietly, requiredEnv } from './app.mjs';
import { waitFor } from './processes.mjs';
import { decodePng } from './png.mjs';
import { ELEMENT, WebDriverError } from './webdriver.mjs';

export { ELEMENT, decodePng };

// WebDriver key codes (W3C WebDriver, "Keyboard actions").
export const KEY = {
  Null: '\uE000',
  Backspace: '\uE003',
  Return: '\uE006',
  Enter: '\uE007',
  Shift: '\uE008',
  Control: '\uE009',
  Alt: '\uE00A',
  Escape: '\uE00C',
  Space: '\uE00D',
  PageUp: '\uE00E',
  End: '\uE010',
  Home: '\uE011',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
  Insert: '\uE016',
  Delete: '\uE017',
};

// Starts the app (launchApp) with extra environment for the driver and so for the app
// it launches, e.g. the locale. The variables are set only while the driver starts.
// close() also removes the launch's temporary folder.
export async function launchStudio({ env = {}, ...options } = {}) {
  const saved = Object.fromEntries(Object.keys(env).map((k) => [k, process.env[k]]));
  Object.assign(process.env, env);
  try {
    const app = await launchApp(options);
    const close = async () => {
      await app.close();
      // The wrapper, its logs and (unless a home was given) the profile live in app.dir.
      removeQuietly(app.dir);
    };
    return { ...app, close, studio: new Studio(app.session) };
  } finally {
    for (const [k, v] of Object.entries(saved)) {
      if (v === undefined) delete process.env[k];
      else process.env[k] = v;
    }
  }
}

// Where a test leaves files for people to look at: $CDM_ARTIFACTS, else
// <build>/artifacts/e2e beside the build's bin/ folder.
export function artifactsDir() {
  const dir = process.env.CDM_ARTIFACTS
    || path.join(path.dirname(path.dirname(requiredEnv('CDM_APP_AUTOMATION'))), 'artifacts', 'e2e');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

export class Studio {
  constructor(session) {
    this.s = session;
  }

  async element(css) {
    return (await this.s.cmd('POST', '/element', { using: 'css selector', value: css }))[ELEMENT];
  }

  async elements(css, from) {
    const where = from ? `/element/${from}/elements` : '/elements';
    return (await this.s.cmd('POST', where, { using: 'css selector', value: css })).map((e) => e[ELEMENT]);
  }

  async click(css) { await this.s.cmd('POST', `/element/${await this.element(css)}/click`, {}); }
  async clear(css) { await this.s.cmd('POST', `/element/${await this.element(css)}/clear`, {}); }
  async sendKeys(css, text) { await this.s.cmd('POST', `/element/${await this.element(css)}/value`, { text }); }

  // Replaces a field's content the way a user does: empty it, then type.
  async fill(css, text) {
    await this.clear(css);
    if (text !== '') await this.sendKeys(css, text);
  }

  textOf(id) { return this.s.cmd('GET', `/element/${id}/text`); }
  async text(css) { return this.textOf(await this.element(css)); }
  async value(css) { return this.s.cmd('GET', `/element/${await this.element(css)}/property/value`); }
  async enabled(css) { return this.s.cmd('GET', `/element/${await this.element(css)}/enabled`); }
  css(id, property) { return this.s.cmd('GET', `/element/${id}/css/${property}`); }
  rect(id) { return this.s.cmd('GET', `/element/${id}/rect`); }

  // The rendered text of every cell of the results table body, row by row.
  async tableCells() {
    const rows = await this.elements('#tableBody > tr');
    const out = [];
    for (const row of rows) {
      const cells = await this.elements('td', row);
      out.push(await Promise.all(cells.map((c) => this.textOf(c))));
    }
    return out;
  }

  // The text of the open alert, or null when none is open.
  async alertText() {
    try {
      return await this.s.cmd('GET', '/alert/text');
    } catch (e) {
      if (e instanceof WebDriverError && /no such alert/.test(e.message)) return null;
      throw e;
    }
  }

  // Waits for an alert, returns its text and accepts it.
  async takeAlert({ timeout = 20000 } = {}) {
    const text = await waitFor(async () => {
      const t = await this.alertText();
      return t === null ? null : { t };
    }, { timeout, interval: 20, what: 'an alert' });
    await this.s.cmd('POST', '/alert/accept', {});
    return text.t;
  }

  // Resolves true when no alert opens within `ms`; returns the text of one that does.
  async alertWithin(ms) {
    const deadline = Date.now() + ms;
    while (Date.now() < deadline) {
      const t = await this.alertText();
      if (t !== null) return t;
      await sleep(25);
    }
    return null;
  }

  async screenshot() { return this.s.screenshot(); }
}

export const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
export const near = (p, q, tolerance = 6) => p.every((v, i) => Math.abs(v - q[i]) <= tolerance);

// How many pixels of a rectangle are within `tolerance` of a colour.
export function countColour(image, rect, colour, tolerance = 12) {
  let n = 0;
  for (let y = Math.ceil(rect.y); y < Math.floor(rect.y + rect.height); y++) {
    for (let x = Math.ceil(rect.x); x < Math.floor(rect.x + rect.width); x++) {
      if (near(image.pixel(x, y), colour, tolerance)) n++;
    }
  }
  return n;
}
