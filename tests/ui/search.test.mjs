// The search field through a stand-in host bridge: Enter sends the query, the answer is an alert.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { FIXED_RECORDS, RUNNING_LABEL, openPage, startStudio } from './harness.mjs';

let studio;
before(async () => { studio = await startStudio(); });
after(async () => { await studio?.close(); });

// The host's answer to a query.
const answerTo = (query) => `Sub-millisecond match found for '${query}': 0.04ms via In-Memory Inverted Index`;

async function withBridge(body) {
  const sp = await openPage(studio, { host: 'standIn' });
  try {
    await body(sp, sp.page);
  } finally {
    await sp.close();
  }
}

test('Enter sends the field\'s text unchanged as {query} and shows the answer unchanged', async () => {
  const queries = ['GST mismatch', '', '  Reliance  ', 'say "hi" and \'bye\'', 'C:\\x\\y ₹50,000 <b>&amp;</b> ü'];
  await withBridge(async (sp, page) => {
    for (const [i, query] of queries.entries()) {
      await page.fill('#searchQuery', query);
      await page.press('#searchQuery', 'Enter');
      await sp.waitForCalls(i + 1);
      await sp.answer(i, answerTo(query));
      await sp.waitForDialogs(i + 1);
      assert.equal(await page.inputValue('#searchQuery'), query, 'the field is not cleared');
    }
    assert.deepEqual(await sp.calls(), queries.map((query) => ({
      name: 'query_cdm_matrix', argc: 2, plainObject: true, keys: ['query'], json: JSON.stringify({ query }),
    })));
    assert.deepEqual(sp.dialogs, queries.map((q) => ({ type: 'alert', message: answerTo(q) })));
  });
});

test('keys other than Enter do nothing; the query goes when Enter is released', async () => {
  await withBridge(async (sp, page) => {
    await page.click('#searchQuery');
    for (const key of ['a', 'B', 'Shift', 'Control', 'Space', 'Escape', 'ArrowLeft', 'Backspace', 'Delete', 'F2', '5']) {
      await page.keyboard.press(key);
    }
    await page.keyboard.down('Enter');
    await sp.settle();
    assert.deepEqual(await sp.calls(), []);
    await page.keyboard.up('Enter');
    await sp.waitForCalls(1);
    assert.equal((await sp.calls())[0].json, JSON.stringify({ query: await page.inputValue('#searchQuery') }));
    assert.deepEqual(sp.dialogs, []);
  });
});

test('a rejected query shows nothing and changes nothing; its rejection is left unhandled', async () => {
  await withBridge(async (sp, page) => {
    const snapshot = () => page.evaluate(() => document.body.innerHTML);
    await page.fill('#searchQuery', 'q');
    const before = await snapshot();
    await page.press('#searchQuery', 'Enter');
    await sp.waitForCalls(1);
    await sp.fail(0, 'query refused');
    await sp.settle(300);
    assert.deepEqual(sp.dialogs, []);
    assert.equal(await snapshot(), before);
    assert.equal(await page.inputValue('#searchQuery'), 'q');
    assert.deepEqual(sp.errors, ['query refused']);
  });
});

test('searches are independent, also during a run; each answer shows when its call completes', async () => {
  await withBridge(async (sp, page) => {
    await page.click('#runBtn');
    await sp.waitForCalls(1);
    for (const query of ['first', 'second']) {
      await page.fill('#searchQuery', query);
      await page.press('#searchQuery', 'Enter');
    }
    await sp.waitForCalls(3);
    assert.deepEqual((await sp.calls()).map((c) => [c.name, c.json]), [
      ['ingest_documents_folder', JSON.stringify({ folderPath: 'd:\\taverlund_workspace\\source_docs' })],
      ['query_cdm_matrix', JSON.stringify({ query: 'first' })],
      ['query_cdm_matrix', JSON.stringify({ query: 'second' })],
    ]);
    await sp.answer(2, answerTo('second'));
    await sp.waitForDialogs(1);
    await sp.answer(1, answerTo('first'));
    await sp.waitForDialogs(2);
    assert.deepEqual(sp.dialogs.map((d) => d.message), [answerTo('second'), answerTo('first')]);
    assert.deepEqual(await sp.button(), { label: RUNNING_LABEL, disabled: true });

    await sp.answer(0, { success: true, total_pages: 1, latency_ms: 2, message: '', extracted_records: FIXED_RECORDS });
    await sp.waitIdle();
    assert.equal((await sp.rows()).length, 3);
    assert.equal(sp.dialogs.length, 2);
  });
});
