// The host's bridge script with the Linux host's part, in a document the web-process
// extension gave no function (the extension missing, damaged or not loaded): calls go
// at once as requests of the transport scheme, through a stand-in fetch. What a call
// puts on the wire (the URL, the call line and the exact payload bytes) and how answers
// reach the promise. The script takes fetch when it starts, so the stand-in is
// installed before it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeScript, startStudio } from './harness.mjs';

const KEY = 'k3Y.-:+=^!/*?&<>()[]';
const ENDPOINT = 'brelvanth-ipc://localhost/';

let studio;
let page;

// Records every request; answers "<success id> <JSON of what the line said>", or with
// the error id when the payload is the JSON text "\"fail\"".
const STAND_IN = `
  window.__sent = [];
  window.fetch = async (url, init) => {
    const raw = typeof init.body === 'string' ? new TextEncoder().encode(init.body)
                                              : new Uint8Array(init.body.buffer, init.body.byteOffset, init.body.byteLength);
    const bytes = Array.from(raw);
    const end = bytes.indexOf(10);
    const line = new TextDecoder().decode(raw.subarray(0, end));
    const payload = bytes.slice(end + 1);
    window.__sent.push({ url, method: init.method, headers: init.headers ?? null, line, payload });
    const [kind, success, error, name] = line.split(' ');
    const failing = new TextDecoder().decode(new Uint8Array(payload)) === '"fail"';
    return new Response((failing ? error : success) + ' ' + JSON.stringify({ kind, name }));
  };`;

before(async () => {
  studio = await startStudio();
  const script = await bridgeScript('linux', { key: KEY, endpoint: ENDPOINT });
  page = await studio.browser.newPage();
  await page.addInitScript(STAND_IN);
  await page.addInitScript(script);
  await page.goto(studio.url);
});

after(async () => { await studio?.close(); });

const callWith = (name, argsExpression) => page.evaluate(`(async () => {
  window.__sent.length = 0;
  const args = [${JSON.stringify(name)}${argsExpression === undefined ? '' : ', ' + argsExpression}];
  let value, error;
  try { value = await window.__HOST__.bridge.call(...args); } catch (e) { error = e; }
  return { value, error, sent: window.__sent };
})()`);

const utf8 = (text) => Array.from(Buffer.from(text, 'utf8'));

test('each payload travels as its kind, exactly, after one line with the ids, the name and the key', async () => {
  const cases = [
    // [arguments expression, kind, payload bytes]
    ['{ query: "GST mismatch" }', 'json', utf8('{"query":"GST mismatch"}')],
    [undefined, 'json', utf8('{}')],
    ['null', 'json', utf8('null')],
    ['() => 1', 'json', utf8('null')],
    ['"€ \\u0000 \\n"', 'json', utf8('"€ \\u0000 \\n"')],
    ['{ folderPath: "a\\nb" }', 'json', utf8('{"folderPath":"a\\nb"}')],
    ['[1, 2, 257, -1]', 'bytes', [1, 2, 1, 255]],
    ['[]', 'bytes', []],
    ['new Uint8Array(0)', 'bytes', []],
    ['new Uint8Array([10, 0, 255])', 'bytes', [10, 0, 255]],
    ['new Uint8Array([9, 8, 7, 6]).subarray(1, 3)', 'bytes', [8, 7]],
    ['new Uint16Array([513, 10])', 'bytes', [1, 2, 10, 0]],
    ['new Float64Array([1.5])', 'bytes', [0, 0, 0, 0, 0, 0, 248, 63]],
    ['new Uint8Array([1, 2]).buffer', 'bytes', [1, 2]],
    ['new DataView(new Uint8Array([1, 2, 3, 4, 5]).buffer, 1, 3)', 'bytes', [2, 3, 4]],
  ];
  for (const [args, kind, payload] of cases) {
    const got = await callWith('query_cdm_matrix', args);
    assert.equal(got.sent.length, 1, String(args));
    const [sent] = got.sent;
    assert.equal(sent.url, ENDPOINT + 'query_cdm_matrix');
    assert.equal(sent.method, 'POST');
    assert.equal(sent.headers, null, 'no request header');
    const fields = sent.line.split(' ');
    assert.equal(fields.length, 5, sent.line);
    const [lineKind, success, error, name, key] = fields;
    assert.deepEqual([lineKind, name, key], [kind, 'query_cdm_matrix', KEY], String(args));
    for (const id of [success, error]) {
      assert.match(id, /^(0|[1-9][0-9]*)$/);
      assert.ok(Number(id) <= 0xffffffff);
    }
    assert.notEqual(success, error);
    assert.deepEqual(sent.payload, payload, String(args));
    assert.deepEqual(got.value, { kind, name: 'query_cdm_matrix' });
  }
});

test('names are percent-encoded in the URL and in the line', async () => {
  for (const [name, encoded] of [['..', '..'], ['.', '.'], ['', ''], ['a b/c', 'a%20b%2Fc'],
                                 ['plugin:app|version', 'plugin%3Aapp%7Cversion'], ['ü\n', '%C3%BC%0A']]) {
    const got = await callWith(name, '{}');
    assert.equal(got.sent[0].url, ENDPOINT + encoded, JSON.stringify(name));
    assert.equal(got.sent[0].line.split(' ')[3], encoded, JSON.stringify(name));
  }
});

test('an answer settles the promise through the callback its id names', async () => {
  assert.deepEqual((await callWith('x', '"ok"')).value, { kind: 'json', name: 'x' });
  const failed = await callWith('x', '"fail"');
  assert.equal(failed.value, undefined);
  assert.deepEqual(failed.error, { kind: 'json', name: 'x' });
});

// A call that cannot be sent (a payload JSON cannot hold, a name that is not text)
// fails in the page, and nothing is sent. Whatever went wrong, the promise rejects with
// a string: an error's name and message as the engine writes them for an uncaught
// exception (Chromium's words here), any other thrown value as text.
test('a call that cannot be sent rejects with the failure as a string, and nothing is sent', async () => {
  const cases = [
    // [name expression, arguments expression, rejection]
    ['"query_cdm_matrix"', '(() => { const c = {}; c.self = c; return c; })()',
     "TypeError: Converting circular structure to JSON\n    --> starting at object with constructor 'Object'\n" +
     "    --- property 'self' closes the circle"],
    ['"query_cdm_matrix"', '{ n: 10n }', 'TypeError: Do not know how to serialize a BigInt'],
    ['"query_cdm_matrix"', '{ query: { toJSON() { throw new Error("no JSON here"); } } }', 'Error: no JSON here'],
    ['"query_cdm_matrix"', '{ get query() { throw new TypeError("no query"); } }', 'TypeError: no query'],
    ['"query_cdm_matrix"', '{ get query() { throw "plain text"; } }', 'plain text'],
    ['"query_cdm_matrix"', '{ toJSON() { throw 42; } }', '42'],
    ['"query_cdm_matrix"', '{ toJSON() { throw Symbol("thrown"); } }', 'Symbol(thrown)'],
    ['"query_cdm_matrix"', '{ toJSON() { throw { toString() { throw 1; } }; } }', '[object Object]'],
    ['"query_cdm_matrix"',
     '{ toJSON() { const e = new Error("custom"); e.name = "CustomError"; throw e; } }', 'CustomError: custom'],
    ['"query_cdm_matrix"', '{ toJSON() { throw new Error(); } }', 'Error'],
    // Nesting without end, one level more each time the encoder asks for it.
    ['"query_cdm_matrix"', '(() => { const deeper = () => ({ toJSON: () => ({ a: deeper() }) }); return deeper(); })()',
     'RangeError: Maximum call stack size exceeded'],
    ['"\\uD800"', '{}', 'URIError: URI malformed'],
    ['"query_cdm_matrix\\uDC00"', '{ query: "x" }', 'URIError: URI malformed'],
    ['{ toString() { throw new RangeError("bad name"); } }', '{}', 'RangeError: bad name'],
  ];
  for (const [name, args, expected] of cases) {
    const got = await page.evaluate(`(async () => {
      window.__sent.length = 0;
      let outcome;
      try { await window.__HOST__.bridge.call(${name}, ${args}); outcome = 'settled'; }
      catch (e) { outcome = e; }
      return { type: typeof outcome, outcome: String(outcome), sent: window.__sent.length };
    })()`);
    assert.deepEqual(got, { type: 'string', outcome: expected, sent: 0 }, `${name}, ${args}`);
  }

  // The page's own replacements of the engine's error texts do not reach the rejection.
  const replaced = await page.evaluate(`(async () => {
    const saved = Error.prototype.toString;
    Error.prototype.toString = () => 'forged';
    try { await window.__HOST__.bridge.call('query_cdm_matrix', { n: 1n }); return 'settled'; }
    catch (e) { return e; }
    finally { Error.prototype.toString = saved; }
  })()`);
  assert.equal(replaced, 'TypeError: Do not know how to serialize a BigInt');
});

// An answer whose id names no waiting callback (one meant for a document that has since
// been reloaded, or a stray one): dropped with one warning on the console, nothing
// thrown, the call it came for still waiting, and the next calls served as usual.
test('an answer naming an unknown callback is dropped with one console warning', async () => {
  const script = await bridgeScript('linux', { key: KEY, endpoint: ENDPOINT });
  const own = await studio.browser.newPage();
  try {
    // The stand-in transport answers with the call's own success id, or once with the id
    // in window.__answerId.
    await own.addInitScript(`
      window.__answerId = null;
      window.fetch = async (url, init) => {
        const success = init.body.slice(0, init.body.indexOf('\\n')).split(' ')[1];
        const id = window.__answerId ?? success;
        window.__answerId = null;
        return new Response(id + ' "answered"');
      };`);
    await own.addInitScript(script);
    await own.goto(studio.url);
    const warnings = [];
    const logged = [];
    const errors = [];
    own.on('console', (m) => (m.type() === 'warning' ? warnings : logged).push(m.text()));
    own.on('pageerror', (e) => errors.push(String(e)));

    // Ids no call holds: beyond 32 bits, never drawn, and names every object inherits.
    const unknown = ['4294967296', '0x1', '-1', '__proto__', 'constructor', 'toString', 'hasOwnProperty'];
    for (const id of unknown) {
      const before = warnings.length;
      const state = await own.evaluate(async (answerId) => {
        window.__answerId = answerId;
        let state = 'pending';
        window.__HOST__.bridge.call('query_cdm_matrix', { query: 'x' })
          .then(() => { state = 'fulfilled'; }, () => { state = 'rejected'; });
        await new Promise((resolve) => setTimeout(resolve, 100));
        return state;
      }, id);
      await own.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
      assert.equal(state, 'pending', id);
      assert.equal(warnings.length - before, 1, `${id}: ${JSON.stringify(warnings.slice(before))}`);
    }
    assert.deepEqual(errors, []);
    assert.deepEqual(logged, []);
    // The bridge goes on: the next call is answered through its own callback.
    assert.equal(await own.evaluate(() => window.__HOST__.bridge.call('query_cdm_matrix', { query: 'y' })), 'answered');
    assert.equal(warnings.length, unknown.length);
  } finally {
    await own.close();
  }
});
