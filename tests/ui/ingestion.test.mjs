// Ingestion runs through a stand-in host bridge put into the page before its script runs.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DEFAULT_FOLDER, FIXED_RECORDS, IDLE_LABEL, RUNNING_LABEL, expectedRow, openPage, startStudio,
} from './harness.mjs';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.close(); });

const PLACEHOLDER_ROWS = [[['Enter folder path and click "1-Click Digest & Extract" to process documents instantly.',
  'text-align: center; color: #8b949e; padding: 40px;']]];
const US_ROWS = [
  expectedRow(FIXED_RECORDS[0], '₹26,100', '₹145,000'),
  expectedRow(FIXED_RECORDS[1], '₹0', '₹5,000,000'),
  expectedRow(FIXED_RECORDS[2], '₹4,375', '₹87,500'),
];
const stats = (latency, records) => ({
  success: true, total_pages: 36, latency_ms: latency, message: 'Processed', extracted_records: records,
});

async function withBridge(options, body) {
  const sp = await openPage(studio, { host: 'standIn', ...options });
  try {
    await body(sp, sp.page);
  } finally {
    await sp.close();
  }
}

// Clicks the button, waits for call number `index` and settles it; resolves once the run is over.
async function run(sp, index, outcome) {
  await sp.page.click('#runBtn');
  await sp.waitForCalls(index + 1);
  if ('error' in outcome) await sp.fail(index, outcome.error);
  else await sp.answer(index, outcome.result);
  await sp.waitIdle();
}

describe('the call', () => {
  test('sends the folder field\'s text, as typed, as the one member folderPath', async () => {
    const folders = [null, '', '  C:\\My Docs\\  ', 'x"y\'<z>&\\\\srv\\share ₹'];
    await withBridge({}, async (sp, page) => {
      for (const [i, folder] of folders.entries()) {
        if (folder !== null) await page.fill('#folderInput', folder);
        await run(sp, i, { result: stats(1, []) });
      }
      assert.deepEqual(await sp.calls(), folders.map((folder) => ({
        name: 'ingest_documents_folder',
        argc: 2,
        plainObject: true,
        keys: ['folderPath'],
        json: JSON.stringify({ folderPath: folder ?? DEFAULT_FOLDER }),
      })));
      assert.equal(await page.inputValue('#folderInput'), folders.at(-1));
      assert.deepEqual(sp.dialogs, []);
    });
  });

  test('a click while a run is under way does nothing, and the disabled button looks the same', async () => {
    await withBridge({}, async (sp, page) => {
      const look = () => page.$eval('#runBtn', (b) => {
        const cs = getComputedStyle(b);
        return [cs.backgroundImage, cs.color, cs.opacity, cs.cursor, cs.transform];
      });
      const idleLook = await look();
      const box = await page.locator('#runBtn').boundingBox();
      await page.click('#runBtn');
      await sp.waitForCalls(1);
      for (let i = 0; i < 3; i++) await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.click('#runBtn', { force: true });
      await sp.settle();
      assert.equal((await sp.calls()).length, 1);
      assert.deepEqual(await sp.button(), { label: RUNNING_LABEL, disabled: true });

      await page.mouse.move(0, 0);
      await page.waitForTimeout(300); // the hover transition
      assert.deepEqual(await look(), idleLook);

      await sp.answer(0, stats(12, FIXED_RECORDS));
      await sp.waitIdle();
      assert.equal((await sp.calls()).length, 1);
      assert.deepEqual(await sp.rows(), US_ROWS);
    });
  });
});

describe('results', () => {
  test('latency in the number\'s plain text form, rows in array order, each run replacing the last', async () => {
    const runs = [
      [7, FIXED_RECORDS, '7 ms', US_ROWS],
      [4.25, [...FIXED_RECORDS].reverse(), '4.25 ms', [...US_ROWS].reverse()],
      [1234567, [FIXED_RECORDS[1]], '1234567 ms', [US_ROWS[1]]],
      [0, FIXED_RECORDS, '0 ms', US_ROWS],
    ];
    await withBridge({}, async (sp) => {
      for (const [i, [latency, records, speed, rows]] of runs.entries()) {
        await run(sp, i, { result: stats(latency, records) });
        assert.equal(await sp.speed(), speed);
        assert.deepEqual(await sp.rows(), rows);
      }
      assert.deepEqual(sp.dialogs, []);
      assert.deepEqual(sp.errors, []);
    });
  });

  test('an empty record list leaves only the header row; the placeholder does not come back', async () => {
    await withBridge({}, async (sp, page) => {
      await run(sp, 0, { result: stats(3, []) });
      assert.equal(await sp.speed(), '3 ms');
      assert.equal(await page.$eval('#tableBody', (b) => b.childElementCount), 0);
      assert.equal(await page.$$eval('table tr', (trs) => trs.length), 1);

      await run(sp, 1, { result: stats(5, FIXED_RECORDS) });
      await run(sp, 2, { result: stats(6, []) });
      assert.deepEqual(await sp.rows(), []);
      assert.deepEqual(sp.dialogs, []);
    });
  });

  // Amounts go through toLocaleString() with no arguments: the locale picks grouping and
  // separator, with at most three fraction digits and no trailing zeros.
  const AMOUNTS = {
    'en-US': [[1234.5, '₹1,234.5'], [0.1239, '₹0.124'], [2.1, '₹2.1'], [-500, '₹-500'], [1e21, '₹1,000,000,000,000,000,000,000']],
    'en-IN': [[12345678.9, '₹1,23,45,678.9'], [100000, '₹1,00,000'], [0, '₹0']],
    'de-DE': [[1234.5, '₹1.234,5'], [5000000, '₹5.000.000']],
  };
  for (const [locale, cases] of Object.entries(AMOUNTS)) {
    test(`${locale}: amounts with the locale's grouping and decimals`, async () => {
      await withBridge({ locale }, async (sp) => {
        const records = cases.map(([amount], i) => ({ ...FIXED_RECORDS[0], tax_amount: amount, total_amount: i }));
        await run(sp, 0, { result: stats(1, records) });
        const cells = (await sp.rows()).map((row) => row[4][0]);
        assert.deepEqual(cells, cases.map(([, text]) => text));
      });
    });
  }

  test('values holding markup are shown as text and never parsed', async () => {
    const record = {
      doc_id: '<b>DOC</b>', doc_type: 'A & B', date: '<i>2024</i>', party: '<img src=x onerror="window.__hit=1">',
      tax_amount: 1, total_amount: 2, status: '</span><script>window.__hit=2</script>&amp;',
    };
    await withBridge({}, async (sp, page) => {
      await run(sp, 0, { result: stats(1, [record]) });
      assert.deepEqual(await sp.rows(), [expectedRow(record, '₹1', '₹2')]);
      const parsed = await page.evaluate(() => [
        document.querySelectorAll('#tableBody b, #tableBody i, #tableBody img, #tableBody script').length,
        window.__hit,
      ]);
      assert.deepEqual(parsed, [0, undefined]);
    });
  });
});

describe('failures', () => {
  test('a rejected call: one alert with the host\'s text; speed and table keep what they had', async () => {
    await withBridge({}, async (sp, page) => {
      await page.fill('#folderInput', 'X');
      await run(sp, 0, { error: 'Specified folder does not exist: X' });
      assert.deepEqual(sp.alerts(), ['alert: Execution Error: Specified folder does not exist: X']);
      assert.equal(await sp.speed(), '0.00 ms');
      assert.deepEqual(await sp.rows(), PLACEHOLDER_ROWS);

      await run(sp, 1, { result: stats(7, FIXED_RECORDS) });
      await page.fill('#folderInput', '');
      await run(sp, 2, { error: 'Specified folder does not exist: ' });
      assert.deepEqual(sp.alerts(), [
        'alert: Execution Error: Specified folder does not exist: X',
        'alert: Execution Error: Specified folder does not exist: ',
      ]);
      assert.equal(await sp.speed(), '7 ms');
      assert.deepEqual(await sp.rows(), US_ROWS);
      assert.deepEqual(await sp.button(), { label: IDLE_LABEL, disabled: false });
    });
  });

  // Results the page cannot render: one alert naming the script's own exception (a
  // TypeError, whatever words the engine gives it), with whatever was written before it
  // threw left in place.
  const broken = [
    ['records missing', stats(9, undefined), '9 ms', []],
    ['records null', stats(9, null), '9 ms', []],
    ['second record without an amount', stats(9, [FIXED_RECORDS[0], { ...FIXED_RECORDS[1], tax_amount: null }]),
      '9 ms', [US_ROWS[0]]],
    ['no result at all', null, '0.00 ms', PLACEHOLDER_ROWS],
  ];
  for (const [name, result, speed, rows] of broken) {
    test(`a result with ${name}: one alert "Execution Error: TypeError: ..."`, async () => {
      await withBridge({}, async (sp) => {
        await run(sp, 0, { result });
        const alerts = sp.alerts();
        assert.equal(alerts.length, 1, JSON.stringify(alerts));
        assert.match(alerts[0], /^alert: Execution Error: TypeError: \S/);
        assert.equal(await sp.speed(), speed);
        assert.deepEqual(await sp.rows(), rows);
        assert.deepEqual(await sp.button(), { label: IDLE_LABEL, disabled: false });
        assert.deepEqual(sp.errors, []);
      });
    });
  }

  test('the button returns to idle only after the alert has been dismissed', async () => {
    await withBridge({}, async (sp, page) => {
      // Log, as they happen, the button's disabled flag being set and the alert opening/closing.
      await page.evaluate(() => {
        const log = [];
        const btn = document.getElementById('runBtn');
        const flag = Object.getOwnPropertyDescriptor(HTMLButtonElement.prototype, 'disabled');
        Object.defineProperty(btn, 'disabled', {
          get() { return flag.get.call(this); },
          set(v) { log.push(`disabled=${v}`); flag.set.call(this, v); },
        });
        const realAlert = window.alert;
        window.alert = (text) => { log.push('alert open'); realAlert(text); log.push('alert closed'); };
        Object.defineProperty(window, '__order', { value: log });
      });
      await run(sp, 0, { error: 'boom' });
      assert.deepEqual(sp.alerts(), ['alert: Execution Error: boom']);
      assert.deepEqual(await page.evaluate(() => window.__order),
        ['disabled=true', 'alert open', 'alert closed', 'disabled=false']);
    });
  });
});

// A run started from the keyboard: the button is disabled while it lasts, which takes the
// focus from it; afterwards the focus is where it was, so the same key starts the next run.
describe('from the keyboard', () => {
  const focusedId = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);

  // Tabs from the folder field to the button and presses `key` there: run number `index`.
  async function keyRun(sp, key, index) {
    await sp.page.focus('#folderInput');
    await sp.page.keyboard.press('Tab');
    assert.equal(await focusedId(sp.page), 'runBtn');
    await sp.page.keyboard.press(key);
    await sp.waitForCalls(index + 1);
  }

  const outcomes = [
    ['a successful run', { result: stats(5, FIXED_RECORDS) }, []],
    ['a failing run', { error: 'boom' }, ['alert: Execution Error: boom']],
  ];
  for (const key of ['Enter', 'Space']) {
    for (const [what, outcome, alerts] of outcomes) {
      test(`${key}: after ${what} the button has the focus again and ${key} starts the next run`, async () => {
        await withBridge({}, async (sp, page) => {
          await keyRun(sp, key, 0);
          if ('error' in outcome) await sp.fail(0, outcome.error);
          else await sp.answer(0, outcome.result);
          await sp.waitIdle();
          assert.deepEqual(sp.alerts(), alerts);
          assert.equal(await focusedId(page), 'runBtn');

          await page.keyboard.press(key);
          await sp.waitForCalls(2);
          await sp.answer(1, stats(6, FIXED_RECORDS));
          await sp.waitIdle();
          assert.equal(await focusedId(page), 'runBtn');
          assert.equal(await sp.speed(), '6 ms');
          assert.equal((await sp.calls()).length, 2);
          assert.deepEqual(sp.alerts(), alerts);
        });
      });
    }
  }

  // Where the user puts the focus during the run, it stays.
  const moves = [
    ['Tab to the search field', (page) => page.keyboard.press('Tab'), 'searchQuery'],
    ['a click into the folder field', (page) => page.click('#folderInput'), 'folderInput'],
  ];
  for (const [what, move, id] of moves) {
    test(`${what} during the run keeps the focus there after the run`, async () => {
      await withBridge({}, async (sp, page) => {
        await keyRun(sp, 'Enter', 0);
        await move(page);
        assert.equal(await focusedId(page), id);
        await sp.answer(0, stats(5, FIXED_RECORDS));
        await sp.waitIdle();
        assert.equal(await focusedId(page), id);
        await sp.settle();
        assert.equal(await focusedId(page), id);
        assert.equal((await sp.calls()).length, 1);
      });
    });
  }
});
