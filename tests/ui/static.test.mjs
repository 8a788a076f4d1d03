// The page as it loads: source text, document head, element tree, style sheet and layout.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { DEFAULT_FOLDER, FIXED_RECORDS, IDLE_LABEL, openPage, pageFile, startStudio } from './harness.mjs';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.close(); });

async function withPage(options, body) {
  const sp = await openPage(studio, options);
  try {
    await body(sp);
  } finally {
    await sp.close();
  }
}

describe('source', () => {
  test('is UTF-8 whose only non-ASCII characters are the three symbols, without variation selectors', async () => {
    const bytes = await readFile(pageFile);
    const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    assert.ok(text.startsWith('<!DOCTYPE html>\n'), 'starts with the HTML5 doctype');
    const nonAscii = [...new Set([...text].filter((c) => c.codePointAt(0) > 0x7f))]
      .map((c) => c.codePointAt(0).toString(16).toUpperCase()).sort();
    assert.deepEqual(nonAscii, ['20B9', '23F3', '26A1']);
  });

  test('has &bull; and &lt; as its only character references', async () => {
    const text = await readFile(pageFile, 'utf8');
    const refs = text.match(/&(#[0-9]+|#x[0-9a-f]+|[a-z][a-z0-9]*);/gi);
    assert.deepEqual(refs, ['&bull;', '&lt;']);
  });
});

describe('document', () => {
  test('head: charset, viewport, title, one style sheet; nothing external, no form', async () => {
    await withPage({}, async ({ page }) => {
      const head = await page.evaluate(() => ({
        doctype: document.doctype && document.doctype.name,
        lang: document.documentElement.getAttribute('lang'),
        charset: document.characterSet,
        children: [...document.head.children].map((e) => [e.tagName.toLowerCase(),
          ...[...e.attributes].map((a) => `${a.name}=${a.value}`)]),
        title: document.title,
        external: document.querySelectorAll('[src], [href], link, img, iframe, object, embed').length,
        forms: document.forms.length,
        styles: document.querySelectorAll('style').length,
        scripts: [...document.scripts].map((s) => s === document.body.lastElementChild),
      }));
      assert.deepEqual(head, {
        doctype: 'html',
        lang: 'en',
        charset: 'UTF-8',
        children: [
          ['meta', 'charset=UTF-8'],
          ['meta', 'name=viewport', 'content=width=device-width, initial-scale=1.0'],
          ['title'],
          ['style'],
        ],
        title: 'Brelvanth CDM & Document Intelligence Studio',
        external: 0,
        forms: 0,
        styles: 1,
        scripts: [true],
      });
    });
  });

  test('body: element tree with every class, id, attribute and text', async () => {
    // One line per element: indentation for depth, tag, attributes sorted by name, then the
    // element's own text with white space collapsed (script and style text left out).
    const expected = String.raw`
header
  div[class="logo-container"]
    span[class="logo-badge"] "TAVERLUND"
    span[class="title"] "Brelvanth CDM & Document Intelligence Studio"
  div[class="status-pill"] "100% AIR-GAPPED • ZERO CLOUD EGRESS"
    span[class="status-dot"]
div[class="main-container"]
  div[class="sidebar"]
    div[class="sidebar-title"] "Ingest & Harvest"
    div[class="input-group"]
      label[for="folderInput"] "Target Folder with Documents"
      input[id="folderInput"][placeholder="e.g. C:\Invoices"][type="text"][value="d:\taverlund_workspace\source_docs"]
    button[class="btn"][id="runBtn"][onclick="runIngestion()"] "⚡ 1-Click Digest & Extract"
    div[class="input-group"][style="margin-top: 10px"]
      label[for="searchQuery"] "Instant Microsecond Search"
      input[id="searchQuery"][onkeyup="handleSearch(event)"][placeholder="e.g. Reliance, GST mismatch, 50000"][type="text"]
    div[class="stats-card"]
      div[class="sidebar-title"][style="margin-bottom: 4px"] "Hardware Telemetry"
      div[class="stat-row"]
        span "Parsing Engine:"
        span[class="stat-val"] "Zero-Copy Streamer (A13)"
      div[class="stat-row"]
        span "RAM Ceiling:"
        span[class="stat-val"] "< 32 MB"
      div[class="stat-row"]
        span "Audit Seal:"
        span[class="stat-val"] "Ed25519 Merkle Tree"
      div[class="stat-row"]
        span "Speed:"
        span[class="stat-val"][id="speedVal"] "0.00 ms"
  div[class="content-area"]
    div[class="hero-banner"]
      div[class="hero-text"]
        h2 "Transform Unstructured PDFs to Structured Data"
        p "Extract tables, tax totals, and dates from 1,00,000 messy invoices without cloud bills."
      div[class="badge-bar"]
        span[class="mini-badge"] "DPDP Act 2023 Compliant"
        span[class="mini-badge"] "Zero OpenAI / Zero AWS"
    div[class="results-table-container"]
      table
        thead
          tr
            th "Document ID"
            th "Doc Type"
            th "Date"
            th "Party / Vendor"
            th "Tax Amount (₹)"
            th "Total Amount (₹)"
            th "Audit Status"
        tbody[id="tableBody"]
          tr
            td[colspan="7"][style="text-align: center; color: #8b949e; padding: 40px;"] "Enter folder path and click "1-Click Digest & Extract" to process documents instantly."
script`.trim().split('\n');
    await withPage({}, async ({ page }) => {
      const outline = await page.evaluate(() => {
        const lines = [];
        const walk = (el, depth) => {
          const attrs = [...el.attributes].sort((a, b) => (a.name < b.name ? -1 : 1))
            .map((a) => `[${a.name}="${a.value}"]`).join('');
          let line = '  '.repeat(depth) + el.tagName.toLowerCase() + attrs;
          if (el.tagName !== 'SCRIPT' && el.tagName !== 'STYLE') {
            const own = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE)
              .map((n) => n.data).join(' ').replace(/\s+/g, ' ').trim();
            if (own) line += ` "${own}"`;
          }
          lines.push(line);
          for (const child of el.children) walk(child, depth + 1);
        };
        for (const child of document.body.children) walk(child, 0);
        return lines;
      });
      assert.deepEqual(outline, expected);
    });
  });

  test('the script defines runIngestion, renderTable and handleSearch as its only globals', async () => {
    await withPage({}, async ({ page }) => {
      const added = await page.evaluate(() => {
        const own = Object.getOwnPropertyNames(window);
        // A fresh frame of the same origin has the browser's own globals and nothing else.
        const frame = document.createElement('iframe');
        document.body.append(frame);
        const base = new Set(Object.getOwnPropertyNames(frame.contentWindow));
        frame.remove();
        return own.filter((name) => !base.has(name)).sort();
      });
      assert.deepEqual(added, ['handleSearch', 'renderTable', 'runIngestion']);
      const kinds = await page.evaluate(() => [runIngestion, renderTable, handleSearch].map((f) => typeof f));
      assert.deepEqual(kinds, ['function', 'function', 'function']);
    });
  });

  // runIngestion and handleSearch return a promise that settles once their work is done;
  // renderTable has done its work when it returns.
  test('runIngestion and handleSearch return promises that settle when their work ends', async () => {
    await withPage({ host: 'standIn' }, async (sp) => {
      const { page } = sp;
      const outcome = await page.evaluate(async () => {
        const state = (p) => Promise.race([p.then(() => 'fulfilled', () => 'rejected'),
          new Promise((r) => setTimeout(() => r('pending'), 50))]);
        const run = runIngestion();
        const search = handleSearch({ key: 'Enter', target: document.getElementById('searchQuery') });
        const ignored = handleSearch({ key: 'a', target: document.getElementById('searchQuery') });
        const whileWaiting = [run instanceof Promise, await state(run), search instanceof Promise,
          await state(search), ignored instanceof Promise, await state(ignored)];
        window.__standIn.settlers[0].resolve({ success: true, total_pages: 36, latency_ms: 8, message: 'm',
          extracted_records: [] });
        window.__standIn.settlers[1].resolve('found');
        const rendered = renderTable([]);
        return { whileWaiting, after: [await state(run), await state(search)], rendered: rendered === undefined,
          rows: document.getElementById('tableBody').childElementCount };
      });
      assert.deepEqual(outcome.whileWaiting, [true, 'pending', true, 'pending', true, 'fulfilled']);
      assert.deepEqual(outcome.after, ['fulfilled', 'fulfilled']);
      assert.equal(outcome.rendered, true);
      assert.equal(outcome.rows, 0);
      assert.deepEqual(sp.alerts(), ['alert: found']);
    });
  });

  test('stores nothing and requests nothing besides the page, also after a run', async () => {
    const before = studio.served.length;
    await withPage({}, async (sp) => {
      const requests = [];
      sp.page.on('request', (r) => requests.push(r.url()));
      await sp.page.click('#runBtn');
      await sp.waitIdle();
      const stored = await sp.page.evaluate(() => [document.cookie, localStorage.length, sessionStorage.length]);
      assert.deepEqual(stored, ['', 0, 0]);
      assert.deepEqual(requests, []);
    });
    assert.deepEqual(studio.served.slice(before).filter((u) => u !== '/favicon.ico'), ['/index.html']);
  });
});

describe('style sheet', () => {
  // The 32 rules in their order. Each rule's declarations must serialise exactly as these do.
  const RULES = [
    ['*', 'box-sizing: border-box; margin: 0; padding: 0; font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif'],
    ['body', 'background: #06090e; color: #e6edf3; height: 100vh; display: flex; flex-direction: column; overflow: hidden'],
    ['header', 'padding: 16px 24px; background: rgba(13, 17, 27, 0.85); border-bottom: 1px solid rgba(255, 255, 255, 0.08); display: flex; justify-content: space-between; align-items: center'],
    ['.logo-container', 'display: flex; align-items: center; gap: 12px'],
    ['.logo-badge', 'background: linear-gradient(135deg, #e5a93c, #10b981); color: #06090e; font-weight: 800; padding: 4px 8px; border-radius: 6px; font-size: 13px; letter-spacing: 0.5px'],
    ['.title', 'font-size: 16px; font-weight: 700; color: #fff'],
    ['.status-pill', 'font-size: 12px; padding: 4px 12px; border-radius: 20px; background: rgba(16, 185, 129, 0.15); color: #10b981; border: 1px solid rgba(16, 185, 129, 0.3); display: flex; align-items: center; gap: 6px'],
    ['.status-dot', 'width: 6px; height: 6px; border-radius: 50%; background: #10b981; box-shadow: 0 0 8px #10b981'],
    ['.main-container', 'display: flex; flex: 1; overflow: hidden'],
    ['.sidebar', 'width: 320px; background: rgba(10, 14, 23, 0.6); border-right: 1px solid rgba(255, 255, 255, 0.06); padding: 20px; display: flex; flex-direction: column; gap: 16px'],
    ['.sidebar-title', 'font-size: 13px; font-weight: 600; text-transform: uppercase; letter-spacing: 0.8px; color: #8b949e'],
    ['.input-group', 'display: flex; flex-direction: column; gap: 6px'],
    ['label', 'font-size: 12px; color: #c9d1d9'],
    ['input', 'background: #0d1117; border: 1px solid rgba(255, 255, 255, 0.15); padding: 10px 12px; border-radius: 6px; color: #fff; font-size: 13px; outline: none'],
    ['input:focus', 'border-color: #10b981'],
    ['.btn', 'background: linear-gradient(135deg, #10b981, #06b6d4); color: #06090e; border: none; padding: 12px; border-radius: 6px; font-weight: 700; font-size: 13px; cursor: pointer; transition: all 0.2s'],
    ['.btn:hover', 'opacity: 0.95; transform: translateY(-1px)'],
    ['.stats-card', 'background: rgba(13, 17, 27, 0.6); border: 1px solid rgba(255, 255, 255, 0.06); padding: 14px; border-radius: 8px; display: flex; flex-direction: column; gap: 8px'],
    ['.stat-row', 'display: flex; justify-content: space-between; font-size: 12px; color: #8b949e'],
    ['.stat-val', 'font-weight: 600; color: #58a6ff'],
    ['.content-area', 'flex: 1; padding: 24px; overflow-y: auto; display: flex; flex-direction: column; gap: 20px'],
    ['.hero-banner', 'background: linear-gradient(135deg, rgba(16, 185, 129, 0.08), rgba(6, 182, 212, 0.08)); border: 1px solid rgba(16, 185, 129, 0.2); border-radius: 10px; padding: 20px; display: flex; justify-content: space-between; align-items: center'],
    ['.hero-text h2', 'font-size: 18px; font-weight: 700; color: #fff; margin-bottom: 4px'],
    ['.hero-text p', 'font-size: 13px; color: #8b949e'],
    ['.badge-bar', 'display: flex; gap: 8px'],
    ['.mini-badge', 'font-size: 11px; background: rgba(255, 255, 255, 0.06); padding: 4px 8px; border-radius: 4px; color: #c9d1d9'],
    ['.results-table-container', 'background: #0d1117; border: 1px solid rgba(255, 255, 255, 0.08); border-radius: 8px; overflow: auto; flex: 1; display: flex; flex-direction: column'],
    ['table', 'width: 100%; border-collapse: collapse; font-size: 13px; text-align: left'],
    ['th', 'background: rgba(22, 27, 34, 0.8); color: #8b949e; padding: 12px 16px; font-weight: 600; border-bottom: 1px solid rgba(255, 255, 255, 0.06)'],
    ['td', 'padding: 12px 16px; border-bottom: 1px solid rgba(255, 255, 255, 0.04); color: #c9d1d9'],
    ['tr:hover td', 'background: rgba(255, 255, 255, 0.02)'],
    ['.tag-verified', 'color: #10b981; background: rgba(16, 185, 129, 0.1); padding: 2px 6px; border-radius: 4px; font-size: 11px; font-weight: 600'],
  ];

  // Declarations whose effect is tested as behaviour instead (the table's least height:
  // see the short-window test below), left out of the comparison.
  const BY_BEHAVIOUR = { '.results-table-container': ['min-height'] };

  test('holds the 32 rules in order, each with exactly its declarations', async () => {
    await withPage({}, async ({ page }) => {
      const found = await page.evaluate(({ rules, byBehaviour }) => {
        const sheet = document.styleSheets[0];
        const scratch = document.createElement('div').style;
        const actual = document.createElement('div').style;
        return {
          sheets: document.styleSheets.length,
          rules: [...sheet.cssRules].map((rule, i) => {
            scratch.cssText = rules[i] ? rules[i][1] : '';
            actual.cssText = rule.style.cssText;
            for (const name of byBehaviour[rule.selectorText] ?? []) actual.removeProperty(name);
            return [rule.selectorText, actual.cssText === scratch.cssText ? 'same' : actual.cssText];
          }),
        };
      }, { rules: RULES, byBehaviour: BY_BEHAVIOUR });
      assert.equal(found.sheets, 1);
      assert.deepEqual(found.rules, RULES.map(([selector]) => [selector, 'same']));
    });
  });

  test('the page fills the viewport exactly and never scrolls, also with a long table', async () => {
    const many = Array.from({ length: 60 }, (_, i) => ({ ...FIXED_RECORDS[i % 3], doc_id: `DOC-${i}` }));
    await withPage({ host: 'standIn' }, async (sp) => {
      const { page } = sp;
      await page.click('#runBtn');
      await sp.waitForCalls(1);
      await sp.answer(0, { success: true, total_pages: 60, latency_ms: 5, message: 'm', extracted_records: many });
      await sp.waitIdle();
      assert.equal((await sp.rows()).length, 60);

      const geometry = () => page.evaluate(() => {
        const rect = (sel) => document.querySelector(sel).getBoundingClientRect();
        return {
          viewport: [innerWidth, innerHeight],
          body: [rect('body').width, rect('body').height],
          bodyOverflow: getComputedStyle(document.body).overflow,
          pageScrollHeight: document.scrollingElement.scrollHeight,
          scrollY,
          headerTop: rect('header').top,
          sidebarTop: rect('.sidebar').top,
        };
      });
      const start = await geometry();
      assert.deepEqual(start.body, start.viewport);
      assert.equal(start.bodyOverflow, 'hidden');
      assert.equal(start.pageScrollHeight, start.viewport[1]);

      // Neither the wheel over the table nor a script scroll moves the page, header or sidebar.
      await page.mouse.move(800, 500);
      await page.mouse.wheel(0, 600);
      await page.evaluate(() => window.scrollTo(0, 500));
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.deepEqual(await geometry(), start);
    });
  });

  // A table larger than the space left scrolls inside its container, with the wheel alone;
  // the page, the header, the sidebar and the banner stay where they are.
  test('in a 900x420 window the last row and the last column of 60 rows come into view with the wheel', async () => {
    const many = Array.from({ length: 60 }, (_, i) => ({ ...FIXED_RECORDS[i % 3], doc_id: `DOC-${i}` }));
    await withPage({ host: 'standIn', viewport: { width: 900, height: 420 } }, async (sp) => {
      const { page } = sp;
      await page.click('#runBtn');
      await sp.waitForCalls(1);
      await sp.answer(0, { success: true, total_pages: 60, latency_ms: 5, message: 'm', extracted_records: many });
      await sp.waitIdle();

      const state = () => page.evaluate(() => {
        const rect = (el) => el.getBoundingClientRect();
        const box = document.querySelector('.results-table-container');
        const view = rect(box);
        const inside = (r) => r.top >= view.top - 0.5 && r.bottom <= view.bottom + 0.5
          && r.left >= view.left - 0.5 && r.right <= view.right + 0.5;
        const rows = document.querySelectorAll('#tableBody tr');
        const lastRow = rows[rows.length - 1];
        return {
          lastRowFirstCell: inside(rect(lastRow.cells[0])),
          lastRowLastCell: inside(rect(lastRow.cells[6])),
          scroll: [box.scrollTop, box.scrollLeft],
          overflow: [box.scrollHeight > box.clientHeight, box.scrollWidth > box.clientWidth],
          fixed: [scrollY, scrollX, document.scrollingElement.scrollHeight, innerHeight,
            rect(document.querySelector('header')).top, rect(document.querySelector('.sidebar')).top,
            rect(document.querySelector('.hero-banner')).top, view.top],
        };
      });
      const start = await state();
      assert.deepEqual(start.overflow, [true, true], 'the table is taller and wider than its space');
      assert.deepEqual([start.lastRowFirstCell, start.lastRowLastCell], [false, false]);

      // Over the table: the wheel down until the last row shows, then sideways (the
      // wheel with Shift held, as a mouse without a tilt wheel does it) for the last column.
      const table = await page.$eval('.results-table-container', (b) => {
        const r = b.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      await page.mouse.move(table.x, table.y);
      const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      for (let i = 0; i < 60 && !(await state()).lastRowFirstCell; i++) {
        await page.mouse.wheel(0, 200);
        await frame();
      }
      assert.equal((await state()).lastRowFirstCell, true, 'the last row is in view');
      await page.keyboard.down('Shift');
      for (let i = 0; i < 30 && !(await state()).lastRowLastCell; i++) {
        await page.mouse.wheel(0, 200);
        await frame();
      }
      await page.keyboard.up('Shift');
      const end = await state();
      assert.equal(end.lastRowLastCell, true, `the last row's last cell is in view (scrolled to ${end.scroll})`);
      assert.deepEqual(end.fixed, start.fixed, 'page, header, sidebar and banner did not move');
    });
  });

  // A window too short for the banner and the table: the table is not squeezed below its
  // header row and a row's first line; the content area scrolls to it and the table's own scrolling
  // brings its last row into view, while the header and the sidebar stay in place.
  test('in a 900x260 window the table keeps its first row in view and the wheel reaches its last row', async () => {
    const many = Array.from({ length: 60 }, (_, i) => ({ ...FIXED_RECORDS[i % 3], doc_id: `DOC-${i}` }));
    await withPage({ host: 'standIn', viewport: { width: 900, height: 260 } }, async (sp) => {
      const { page } = sp;
      await page.click('#runBtn');
      await sp.waitForCalls(1);
      await sp.answer(0, { success: true, total_pages: 60, latency_ms: 5, message: 'm', extracted_records: many });
      await sp.waitIdle();

      const state = () => page.evaluate(() => {
        const rect = (el) => el.getBoundingClientRect();
        const box = document.querySelector('.results-table-container');
        const view = rect(box);
        const rows = document.querySelectorAll('#tableBody tr');
        const last = rect(rows[rows.length - 1].cells[0]);
        return {
          // Where the first row's first line of text ends, measured from the table's top.
          firstLine: (() => {
            const text = document.createRange();
            text.selectNodeContents(rows[0].cells[0]);
            return rect(text).bottom - rect(document.querySelector('table')).top;
          })(),
          room: box.clientHeight,
          lastRowShown: last.top >= view.top - 0.5 && last.bottom <= view.bottom + 0.5 && last.top >= 0
            && last.bottom <= innerHeight + 0.5,
          fixed: [scrollY, document.scrollingElement.scrollHeight, rect(document.querySelector('header')).top,
            rect(document.querySelector('.sidebar')).top],
        };
      });
      const start = await state();
      assert.ok(start.room >= start.firstLine,
        `the table shows its header row and the first line of a row (${start.room} px for ${start.firstLine} px)`);
      assert.equal(start.lastRowShown, false);

      const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const area = await page.$eval('.content-area', (a) => {
        const r = a.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      await page.mouse.move(area.x, area.y);
      for (let i = 0; i < 80 && !(await state()).lastRowShown; i++) {
        await page.mouse.wheel(0, 200);
        await frame();
      }
      const end = await state();
      assert.equal(end.lastRowShown, true, 'the last row is in view, inside the table and the window');
      assert.deepEqual(end.fixed, start.fixed, 'page, header and sidebar did not move');
    });
  });

  test('in a short window the sidebar is cut off at the bottom edge and does not scroll', async () => {
    await withPage({ viewport: { width: 1180, height: 380 } }, async ({ page }) => {
      const card = () => page.$eval('.stats-card', (c) => c.getBoundingClientRect().bottom);
      const bottom = await card();
      assert.ok(bottom > 380, `telemetry card ends at ${bottom}, inside the window`);
      await page.mouse.move(150, 300);
      await page.mouse.wheel(0, 400);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.equal(await card(), bottom);
      assert.deepEqual(await page.evaluate(() => [scrollY, document.querySelector('.sidebar').scrollTop]), [0, 0]);
    });
  });

  test('the table container reaches the bottom of the content area with only the placeholder row', async () => {
    await withPage({}, async ({ page }) => {
      const box = await page.evaluate(() => {
        const r = (sel) => document.querySelector(sel).getBoundingClientRect();
        return { area: r('.content-area').bottom, container: r('.results-table-container'), table: r('table').height };
      });
      assert.ok(Math.abs(box.container.bottom - (box.area - 24)) < 1, JSON.stringify(box));
      assert.ok(box.container.height > box.table + 200, JSON.stringify(box));
    });
  });

  test('sidebar titles are stored in mixed case and shown in capitals with 0.8px spacing', async () => {
    await withPage({}, async ({ page }) => {
      const titles = await page.$$eval('.sidebar-title', (els) => els.map((e) => {
        const cs = getComputedStyle(e);
        return [e.textContent.trim(), e.innerText, cs.textTransform, cs.letterSpacing];
      }));
      assert.deepEqual(titles, [
        ['Ingest & Harvest', 'INGEST & HARVEST', 'uppercase', '0.8px'],
        ['Hardware Telemetry', 'HARDWARE TELEMETRY', 'uppercase', '0.8px'],
      ]);
    });
  });

  test('the fields: default folder with single backslashes, empty search showing its placeholder', async () => {
    await withPage({}, async ({ page }) => {
      const fields = await page.evaluate(() => ['folderInput', 'searchQuery'].map((id) => {
        const f = document.getElementById(id);
        return [f.value, f.matches(':placeholder-shown'), f.placeholder];
      }));
      assert.deepEqual(fields, [
        [DEFAULT_FOLDER, false, 'e.g. C:\\Invoices'],
        ['', true, 'e.g. Reliance, GST mismatch, 50000'],
      ]);
      assert.equal(DEFAULT_FOLDER.split('\\').length, 3);
    });
  });

  for (const [label, field] of [['Target Folder with Documents', 'folderInput'], ['Instant Microsecond Search', 'searchQuery']]) {
    test(`clicking the label "${label}" focuses #${field}, whose border turns green without outline`, async () => {
      await withPage({}, async ({ page }) => {
        const look = () => page.$eval(`#${field}`, (f) => {
          const cs = getComputedStyle(f);
          return [document.activeElement === f, cs.borderTopColor, cs.borderBottomColor, cs.outlineStyle];
        });
        assert.deepEqual(await look(), [false, 'rgba(255, 255, 255, 0.15)', 'rgba(255, 255, 255, 0.15)', 'none']);
        await page.getByText(label, { exact: true }).click();
        assert.deepEqual(await look(), [true, 'rgb(16, 185, 129)', 'rgb(16, 185, 129)', 'none']);
      });
    });
  }

  test('hover: the button dims and rises 1px; body rows (placeholder too) are tinted, the header row is not', async () => {
    await withPage({}, async ({ page }) => {
      const btn = () => page.$eval('#runBtn', (b) => [getComputedStyle(b).opacity, getComputedStyle(b).transform]);
      assert.deepEqual(await btn(), ['1', 'none']);
      await page.hover('#runBtn');
      await page.waitForTimeout(350); // the 0.2 s transition
      assert.deepEqual(await btn(), ['0.95', 'matrix(1, 0, 0, 1, 0, -1)']);

      const bg = (sel) => page.$eval(sel, (e) => getComputedStyle(e).backgroundColor);
      assert.equal(await bg('#tableBody td'), 'rgba(0, 0, 0, 0)');
      await page.hover('#tableBody td');
      assert.equal(await bg('#tableBody td'), 'rgba(255, 255, 255, 0.02)');
      await page.hover('th');
      assert.equal(await bg('th'), 'rgba(22, 27, 34, 0.8)');
      assert.equal(await bg('#tableBody td'), 'rgba(0, 0, 0, 0)');
      assert.equal(await page.$eval('#runBtn', (b) => b.innerText), IDLE_LABEL);
    });
  });
});
