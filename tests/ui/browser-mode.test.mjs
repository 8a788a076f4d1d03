// The page without a host bridge, as in an ordinary browser: the run is simulated.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  FIXED_RECORDS, IDLE_LABEL, RUNNING_LABEL, expectedRow, openPage, startStudio,
} from './harness.mjs';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.close(); });

const PLACEHOLDER = 'Enter folder path and click "1-Click Digest & Extract" to process documents instantly.';

// The simulated rows as each locale shows them: [tax, total] per record.
const AMOUNTS = {
  'en-US': [['₹26,100', '₹145,000'], ['₹0', '₹5,000,000'], ['₹4,375', '₹87,500']],
  'en-IN': [['₹26,100', '₹1,45,000'], ['₹0', '₹50,00,000'], ['₹4,375', '₹87,500']],
};
const simulatedRows = (locale) => FIXED_RECORDS.map((r, i) => expectedRow(r, ...AMOUNTS[locale][i]));

describe('simulated run', () => {
  for (const locale of Object.keys(AMOUNTS)) {
    test(`${locale}: running for about 200 ms, then 12 ms and the three rows`, async () => {
      const sp = await openPage(studio, { locale });
      try {
        const { page } = sp;
        await sp.watchButton();
        await page.click('#runBtn');
        await sp.waitIdle();

        // Running: the running label, disabled, speed and table not yet touched. Then idle again
        // with both written, about 200 ms later.
        const log = await sp.buttonLog();
        assert.deepEqual(log.map(([, ...state]) => state.slice(0, 3)), [
          [RUNNING_LABEL, true, '0.00 ms'],
          [IDLE_LABEL, false, '12 ms'],
        ]);
        assert.deepEqual(log[0][4], [PLACEHOLDER]);
        assert.equal(log[1][4].length, 21);
        const running = log[1][0] - log[0][0];
        assert.ok(running >= 195 && running < 1500, `running for ${running} ms`);

        assert.equal(await sp.speed(), '12 ms');
        assert.deepEqual(await sp.rows(), simulatedRows(locale));
        assert.deepEqual(sp.dialogs, []);
        assert.deepEqual(sp.errors, []);

        if (locale === 'en-US') {
          await page.mouse.move(0, 0);
          await page.waitForTimeout(300); // let the button's hover transition end
          await sp.screenshot('browser-mode-after-run.png');
        }
      } finally {
        await sp.close();
      }
    });
  }

  test('a second run gives the same rows again, never more', async () => {
    const sp = await openPage(studio);
    try {
      for (let run = 0; run < 2; run++) {
        await sp.page.click('#runBtn');
        await sp.waitIdle();
      }
      assert.deepEqual(await sp.rows(), simulatedRows('en-US'));
    } finally {
      await sp.close();
    }
  });
});

describe('no usable bridge', () => {
  // Whatever the host object looks like, without a truthy `bridge` the page behaves as in a
  // browser; the folder field's content makes no difference and Enter in the search does nothing.
  const cases = [
    ['no __HOST__ at all', 'none', ''],
    ['__HOST__ without bridge', 'withoutBridge', 'Z:\\nowhere'],
    ['__HOST__ with a null bridge', 'nullBridge', '<b>not a folder</b>'],
  ];
  for (const [name, host, folder] of cases) {
    test(name, async () => {
      const sp = await openPage(studio, { host });
      try {
        const { page } = sp;
        await page.fill('#folderInput', folder);
        await sp.watchButton();
        await page.click('#runBtn');
        await sp.waitIdle();
        const log = await sp.buttonLog();
        assert.deepEqual(log.map(([, label, disabled]) => [label, disabled]),
          [[RUNNING_LABEL, true], [IDLE_LABEL, false]]);
        assert.ok(log[1][0] - log[0][0] >= 195, `running for ${log[1][0] - log[0][0]} ms`);
        assert.equal(await sp.speed(), '12 ms');
        assert.deepEqual(await sp.rows(), simulatedRows('en-US'));

        await page.fill('#searchQuery', 'GST mismatch');
        await page.press('#searchQuery', 'Enter');
        await sp.settle(200);
        assert.equal(await page.inputValue('#searchQuery'), 'GST mismatch');
        assert.deepEqual(sp.dialogs, []);
        assert.deepEqual(sp.errors, []);
      } finally {
        await sp.close();
      }
    });
  }

  test('the bridge is looked for anew at each action, not once at load', async () => {
    const sp = await openPage(studio);
    try {
      const { page } = sp;
      // A bridge that appears after load is used...
      await page.evaluate(() => {
        window.__calls = [];
        window.__HOST__ = { bridge: { call: (name, args) => {
          window.__calls.push([name, args]);
          return Promise.resolve(name === 'query_cdm_matrix' ? `answer to ${args.query}`
            : { success: true, total_pages: 0, latency_ms: 3, message: '', extracted_records: [] });
        } } };
      });
      await page.click('#runBtn');
      await sp.waitIdle();
      await page.fill('#searchQuery', 'late');
      await page.press('#searchQuery', 'Enter');
      await page.waitForFunction(() => window.__calls.length === 2);
      await sp.settle();
      assert.deepEqual(await page.evaluate(() => window.__calls), [
        ['ingest_documents_folder', { folderPath: 'd:\\taverlund_workspace\\source_docs' }],
        ['query_cdm_matrix', { query: 'late' }],
      ]);
      assert.equal(await sp.speed(), '3 ms');
      assert.deepEqual(sp.dialogs, [{ type: 'alert', message: 'answer to late' }]);

      // ...and one that goes away again is not.
      await page.evaluate(() => { delete window.__HOST__.bridge; });
      await page.click('#runBtn');
      await sp.waitIdle();
      await page.press('#searchQuery', 'Enter');
      await sp.settle(200);
      assert.equal(await page.evaluate(() => window.__calls.length), 2);
      assert.equal(await sp.speed(), '12 ms');
      assert.equal((await sp.rows()).length, 3);
      assert.equal(sp.dialogs.length, 1);
    } finally {
      await sp.close();
    }
  });
});
