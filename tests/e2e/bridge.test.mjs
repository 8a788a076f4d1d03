// window.__HOST__.bridge.call in the real web view: both commands answered with their
// exact values, every refusal reaching the promise with its exact text, 1,000 calls
// at once, and a page that replaces globals after load learning nothing.
import { before, after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchApp } from './lib/app.mjs';
import { tempDir } from './lib/processes.mjs';
import { FIXED_RECORDS } from '../shared/fixed-records.mjs';

let app;
let folders;

before(async () => {
  folders = tempDir('cdm-e2e-folders-');
  const docs = path.join(folders, 'docs');
  fs.mkdirSync(docs);
  // Counted: REPORT.PDF, scan.Jpg, a.b.png, .notes.pdf and the folder scans.pdf.
  for (const name of ['REPORT.PDF', 'scan.Jpg', 'a.b.png', '.notes.pdf', 'photo.jpeg', 'contract.pdfx',
    'archive.pdf.zip', '.pdf', 'pdf', 'file.', 'notes.txt']) fs.writeFileSync(path.join(docs, name), 'x');
  fs.mkdirSync(path.join(docs, 'scans.pdf'));
  fs.writeFileSync(path.join(docs, 'scans.pdf', 'inner.pdf'), 'x');
  fs.mkdirSync(path.join(folders, 'empty'));
  fs.writeFileSync(path.join(folders, 'plain-file.pdf'), 'x');
  app = await launchApp();
});

after(async () => {
  if (app) await app.close();
  if (folders) fs.rmSync(folders, { recursive: true, force: true });
});

// Runs one call in the page and reports how it settled.
const CALL = `
  const [name, args, hasArgs] = arguments;
  const p = hasArgs ? window.__HOST__.bridge.call(name, args) : window.__HOST__.bridge.call(name);
  // As JSON text, so that the order of object members survives the trip.
  return p.then((value) => JSON.stringify({ ok: value }), (error) => JSON.stringify({ err: error }));`;

const call = async (name, ...args) => JSON.parse(await app.session.execute(CALL, name, args[0] ?? null, args.length > 0));

// Runs a call whose argument is built in the page (raw bytes cannot cross WebDriver).
const callWith = (name, argsExpression) => app.session.execute(`
  const args = ${argsExpression};
  return window.__HOST__.bridge.call(arguments[0], args).then((value) => ({ ok: value }), (error) => ({ err: error }));`,
name);


const answer = (q) => `Sub-millisecond match found for '${q}': 0.04ms via In-Memory Inverted Index`;

test('query_cdm_matrix answers with its sentence, the query unchanged', async () => {
  for (const q of ['GST mismatch', '', '  padded  ', 'quote " and \' and \\ backslash', 'Zürich – ₹ 日本 🙂',
    'line\nbreak\ttab\r', '\u0001\u001f control']) {
    assert.deepEqual(await call('query_cdm_matrix', { query: q }), { ok: answer(q) }, JSON.stringify(q));
  }
  // Members no argument asks for are ignored.
  assert.deepEqual(await call('query_cdm_matrix', { query: 'x', folderPath: 5, other: [1] }), { ok: answer('x') });
});

test('ingest_documents_folder answers with the run statistics of a real folder', async () => {
  const cases = [
    { folder: path.join(folders, 'docs'), count: 5 },
    { folder: path.join(folders, 'empty'), count: 0 },
    { folder: path.join(folders, 'plain-file.pdf'), count: 0 },
  ];
  for (const c of cases) {
    const { ok } = await call('ingest_documents_folder', { folderPath: c.folder });
    assert.ok(ok, c.folder);
    assert.deepEqual(Object.keys(ok), ['success', 'total_pages', 'latency_ms', 'message', 'extracted_records']);
    assert.ok(Number.isInteger(ok.latency_ms) && ok.latency_ms >= 4, `latency ${ok.latency_ms}`);
    assert.deepEqual(ok, {
      success: true,
      total_pages: 12 * Math.max(c.count, 3),
      latency_ms: ok.latency_ms,
      message: `Successfully parsed ${Math.max(c.count, 1)} physical files via Zero-Copy CDM pipeline`,
      extracted_records: FIXED_RECORDS,
    }, c.folder);
    for (const record of ok.extracted_records) {
      assert.deepEqual(Object.keys(record), ['doc_id', 'doc_type', 'date', 'party', 'total_amount', 'tax_amount', 'status']);
    }
  }
  for (const missing of [path.join(folders, 'nothing here'), '', ' ']) {
    assert.deepEqual(await call('ingest_documents_folder', { folderPath: missing }),
      { err: `Specified folder does not exist: ${missing}` });
  }
});

test('every refusal of the bridge reaches the promise with its exact text', async () => {
  const invalid = (key, name, detail) => `invalid args \`${key}\` for command \`${name}\`: ${detail}`;
  const missing = (key, name) => invalid(key, name, `command ${name} missing required key ${key}`);
  const type = (key, name, kind) => invalid(key, name, `invalid type: ${kind}, expected a string`);
  const cases = [
    // Names that are not registered, repeated exactly as sent.
    ...['Query_cdm_matrix', 'query_cdm_matrix ', ' query_cdm_matrix', '', '.', '..', 'a/b', '%2e', 'x?y#z', 'ü', 'ingest documents folder']
      .map((name) => [name, { query: 'q' }, `Command ${name} not found`]),
    // The shell's own facilities: never granted.
    ...['plugin:app|version', 'plugin:window|close', 'plugin:event|listen', 'plugin:', 'plugin:query_cdm_matrix']
      .map((name) => [name, {}, `Command ${name} not allowed by ACL`]),
    // Arguments.
    ['query_cdm_matrix', undefined, missing('query', 'query_cdm_matrix')],
    ['query_cdm_matrix', {}, missing('query', 'query_cdm_matrix')],
    ['query_cdm_matrix', { Query: 'x' }, missing('query', 'query_cdm_matrix')],
    ['query_cdm_matrix', null, missing('query', 'query_cdm_matrix')],
    ['query_cdm_matrix', 'GST', missing('query', 'query_cdm_matrix')],
    ['query_cdm_matrix', 7, missing('query', 'query_cdm_matrix')],
    ['query_cdm_matrix', { query: 5 }, type('query', 'query_cdm_matrix', 'integer `5`')],
    ['query_cdm_matrix', { query: -12 }, type('query', 'query_cdm_matrix', 'integer `-12`')],
    ['query_cdm_matrix', { query: 1.5 }, type('query', 'query_cdm_matrix', 'floating point `1.5`')],
    ['query_cdm_matrix', { query: null }, type('query', 'query_cdm_matrix', 'null')],
    ['query_cdm_matrix', { query: true }, type('query', 'query_cdm_matrix', 'boolean `true`')],
    ['query_cdm_matrix', { query: false }, type('query', 'query_cdm_matrix', 'boolean `false`')],
    ['query_cdm_matrix', { query: ['a'] }, type('query', 'query_cdm_matrix', 'sequence')],
    ['query_cdm_matrix', { query: { a: 1 } }, type('query', 'query_cdm_matrix', 'map')],
    ['ingest_documents_folder', { folder_path: '/tmp' }, missing('folderPath', 'ingest_documents_folder')],
    ['ingest_documents_folder', { FolderPath: '/tmp' }, missing('folderPath', 'ingest_documents_folder')],
    ['ingest_documents_folder', { folderPath: 42 }, type('folderPath', 'ingest_documents_folder', 'integer `42`')],
  ];
  for (const [name, args, text] of cases) {
    const got = args === undefined ? await call(name) : await call(name, args);
    assert.deepEqual(got, { err: text }, `${JSON.stringify(name)} ${JSON.stringify(args)}`);
  }
});

test('raw bytes (array, ArrayBuffer, typed arrays) are refused with the bytes-payload detail', async () => {
  const bytes = (key, name) =>
    `invalid args \`${key}\` for command \`${name}\`: command ${name} expected a value for key ${key} but the IPC call used a bytes payload`;
  const payloads = ['[1, 2, 3]', '[]', 'new Uint8Array([0, 1, 254, 255])', 'new Uint8Array(0)',
    'new Uint8Array([9, 8, 7, 6]).subarray(1, 3)', 'new Uint8Array([1, 2]).buffer', 'new ArrayBuffer(16)',
    'new Uint16Array([513])', 'new Float64Array([1.5])', 'new DataView(new ArrayBuffer(4))'];
  for (const payload of payloads) {
    assert.deepEqual(await callWith('query_cdm_matrix', payload), { err: bytes('query', 'query_cdm_matrix') }, payload);
    assert.deepEqual(await callWith('ingest_documents_folder', payload),
      { err: bytes('folderPath', 'ingest_documents_folder') }, payload);
  }
  // The bridge's own refusals come first: an unknown name with bytes is "not found".
  assert.deepEqual(await callWith('nope', 'new Uint8Array([1])'), { err: 'Command nope not found' });
});

// A call that cannot be sent fails in the page; whatever went wrong, its promise
// rejects with a string: an error's name and message as WebKit writes them, any
// other thrown value as text.
test('a call that cannot be sent rejects with the failure as a string', async () => {
  const cases = [
    // [name expression, arguments expression, the rejection: exact, or its start]
    ['"query_cdm_matrix"', '(() => { const c = {}; c.self = c; return c; })()', /^TypeError: ./],
    ['"query_cdm_matrix"', '{ n: 10n }', /^TypeError: ./],
    ['"query_cdm_matrix"', '{ query: { toJSON() { throw new Error("no JSON here"); } } }', 'Error: no JSON here'],
    ['"query_cdm_matrix"', '{ get query() { throw new TypeError("no query"); } }', 'TypeError: no query'],
    ['"query_cdm_matrix"', '{ get query() { throw "plain text"; } }', 'plain text'],
    ['"query_cdm_matrix"', '{ toJSON() { throw Symbol("thrown"); } }', 'Symbol(thrown)'],
    ['"query_cdm_matrix"', '(() => { const deeper = () => ({ toJSON: () => ({ a: deeper() }) }); return deeper(); })()',
     /^RangeError: ./],
    ['"\\uD800"', '{}', /^URIError: ./],
    ['{ toString() { throw new RangeError("bad name"); } }', '{}', 'RangeError: bad name'],
  ];
  for (const [name, args, expected] of cases) {
    const got = await app.session.execute(`
      return window.__HOST__.bridge.call(${name}, ${args}).then(
        () => ({ settled: true }), (e) => ({ type: typeof e, text: String(e) }));`);
    assert.equal(got.type, 'string', `${name}, ${args}: ${JSON.stringify(got)}`);
    if (typeof expected === 'string') assert.equal(got.text, expected, `${name}, ${args}`);
    else assert.match(got.text, expected, `${name}, ${args}`);
  }
});

test('1,000 calls issued at once all settle exactly once with the right values', async () => {
  const docs = path.join(folders, 'docs');
  const result = await app.session.execute(`
    const docs = arguments[0];
    const settled = new Array(1000).fill(0);
    const calls = [];
    for (let i = 0; i < 1000; i++) {
      let p;
      if (i % 4 === 0) p = window.__HOST__.bridge.call('ingest_documents_folder', { folderPath: docs });
      else if (i % 4 === 1) p = window.__HOST__.bridge.call('query_cdm_matrix', { query: 'q' + i });
      else if (i % 4 === 2) p = window.__HOST__.bridge.call('query_cdm_matrix', { query: i });
      else p = window.__HOST__.bridge.call('missing_' + i);
      calls.push(p.then((v) => { settled[i]++; return { i, ok: v }; }, (e) => { settled[i]++; return { i, err: e }; }));
    }
    const outcomes = await Promise.all(calls);
    await new Promise((r) => setTimeout(r, 200));  // any second settlement would show by now
    return { outcomes, settled };`, docs);
  assert.equal(result.outcomes.length, 1000);
  assert.deepEqual(result.settled, new Array(1000).fill(1));
  for (const o of result.outcomes) {
    const i = o.i;
    if (i % 4 === 0) {
      assert.equal(o.ok?.message, 'Successfully parsed 5 physical files via Zero-Copy CDM pipeline', `call ${i}`);
      assert.equal(o.ok.total_pages, 60);
    } else if (i % 4 === 1) {
      assert.deepEqual(o, { i, ok: answer(`q${i}`) });
    } else if (i % 4 === 2) {
      assert.deepEqual(o, { i, err: `invalid args \`query\` for command \`query_cdm_matrix\`: invalid type: integer \`${i}\`, expected a string` });
    } else {
      assert.deepEqual(o, { i, err: `Command missing_${i} not found` });
    }
  }
});

test('a page that replaces globals after load learns nothing from a call, and the key is not reachable', async () => {
  const result = await app.session.execute(`
    const seen = [];
    const note = (what) => (...a) => { seen.push(what); };
    const saved = {
      fetch: window.fetch, parse: JSON.parse, stringify: JSON.stringify, Promise: window.Promise,
      grv: Crypto.prototype.getRandomValues, set: Headers.prototype.set, append: Headers.prototype.append,
      text: Response.prototype.text, get: Headers.prototype.get,
    };
    window.fetch = function (...a) { seen.push('fetch'); return saved.fetch.apply(this, a); };
    JSON.parse = function (...a) { seen.push('JSON.parse'); return saved.parse.apply(this, a); };
    JSON.stringify = function (...a) { seen.push('JSON.stringify'); return saved.stringify.apply(this, a); };
    Crypto.prototype.getRandomValues = function (a) { seen.push('getRandomValues'); return saved.grv.call(this, a); };
    Headers.prototype.set = function (...a) { seen.push('Headers.set'); return saved.set.apply(this, a); };
    Headers.prototype.append = function (...a) { seen.push('Headers.append'); return saved.append.apply(this, a); };
    Headers.prototype.get = function (...a) { seen.push('Headers.get'); return saved.get.apply(this, a); };
    Response.prototype.text = function (...a) { seen.push('Response.text'); return saved.text.apply(this, a); };
    for (const name of ['headers', 'method', 'body', 'cache', 'mode', 'credentials', 'signal', 'referrer',
                        'X-Brelvanth-Call', 'X-Brelvanth-Key']) {
      Object.defineProperty(Object.prototype, name, { get() { seen.push('Object.prototype.' + name); return undefined; },
                                                      set(v) { seen.push('set Object.prototype.' + name); }, configurable: true });
    }
    Object.prototype[Symbol.iterator] = function* () { seen.push('Object.prototype[Symbol.iterator]'); };
    let value = null, error = null;
    try {
      value = await window.__HOST__.bridge.call('query_cdm_matrix', { query: 'hooked' });
    } catch (e) {
      error = String(e);
    } finally {
      for (const name of ['headers', 'method', 'body', 'cache', 'mode', 'credentials', 'signal', 'referrer',
                          'X-Brelvanth-Call', 'X-Brelvanth-Key']) delete Object.prototype[name];
      delete Object.prototype[Symbol.iterator];
      window.fetch = saved.fetch; JSON.parse = saved.parse; JSON.stringify = saved.stringify;
      Crypto.prototype.getRandomValues = saved.grv; Headers.prototype.set = saved.set;
      Headers.prototype.append = saved.append; Headers.prototype.get = saved.get; Response.prototype.text = saved.text;
    }

    // A raw-bytes call with the typed-array and string accessors replaced.
    const TypedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
    const hooked = [[TypedArrayPrototype, 'buffer'], [TypedArrayPrototype, 'byteOffset'],
                    [TypedArrayPrototype, 'byteLength'], [TypedArrayPrototype, 'length'],
                    [DataView.prototype, 'buffer'], [DataView.prototype, 'byteOffset'],
                    [DataView.prototype, 'byteLength'], [ArrayBuffer.prototype, 'byteLength']];
    const descriptors = hooked.map(([o, name]) => Object.getOwnPropertyDescriptor(o, name));
    const savedSet = TypedArrayPrototype.set, savedCharCodeAt = String.prototype.charCodeAt;
    hooked.forEach(([o, name]) => Object.defineProperty(o, name, {
      get() { seen.push('getter ' + name); return 0; }, configurable: true }));
    TypedArrayPrototype.set = function (...a) { seen.push('TypedArray.set'); return savedSet.apply(this, a); };
    String.prototype.charCodeAt = function (...a) { seen.push('charCodeAt'); return savedCharCodeAt.apply(this, a); };
    let bytesError = null;
    try {
      await window.__HOST__.bridge.call('query_cdm_matrix', new DataView(new ArrayBuffer(8), 2, 4));
    } catch (e) {
      bytesError = e;
    } finally {
      hooked.forEach(([o, name], i) => Object.defineProperty(o, name, descriptors[i]));
      TypedArrayPrototype.set = savedSet;
      String.prototype.charCodeAt = savedCharCodeAt;
    }

    // Everything reachable from window.__HOST__, function sources included, and any
    // URL the page can list in its resource timing (this engine lists no call).
    const strings = performance.getEntriesByType('resource').map((e) => e.name);
    const visit = (v, depth) => {
      if (depth > 5 || v === null) return;
      if (typeof v === 'string') { strings.push(v); return; }
      if (typeof v === 'function') strings.push(Function.prototype.toString.call(v));
      if (typeof v !== 'object' && typeof v !== 'function') return;
      for (const k of Reflect.ownKeys(v)) {
        strings.push(String(k));
        const d = Object.getOwnPropertyDescriptor(v, k);
        if (d && 'value' in d) visit(d.value, depth + 1);
      }
    };
    visit(window.__HOST__, 0);
    return { value, error, bytesError, seen, strings };`);
  assert.equal(result.error, null);
  assert.equal(result.value, answer('hooked'));
  assert.equal(result.bytesError, 'invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix ' +
    'expected a value for key query but the IPC call used a bytes payload');
  // JSON.stringify is the page's own: it encodes the page's argument object. Nothing
  // that could carry the key is ever looked up on a page-reachable object.
  assert.deepEqual(result.seen.filter((s) => s !== 'JSON.stringify'), []);
  const keyLike = /["'`][0-9A-Za-z.\-:+=^!/*?&<>()[\]{}@%$#]{20}["'`]/;
  for (const s of result.strings) assert.doesNotMatch(s, keyLike);
  assert.deepEqual(Object.keys(await app.session.execute('return window.__HOST__')), ['bridge']);
});
