// The host's bridge script with the Linux host's part, for the web-process extension, in Chromium,
// with a stand-in of the extension's transport function (window.__cdmBridgeTransport,
// hidden, read-only and fixed, there before any script): what a call hands it (the body
// a request would carry: the call line and JSON text as one string, or the line and the
// exact raw bytes as one Uint8Array), how answers reach the promises, that a dropped
// call (a null answer) stays pending, and that the page cannot take the transport over.
// No request and no channel message is made for a call.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeScript, startStudio } from './harness.mjs';

const KEY = 'k3Y.-:+=^!/*?&<>()[]';

let studio;
let script;

// The stand-in records each body as [type, bytes] and answers, on a later task,
// "<success id> <JSON of what the line said>", the error id when the payload is the JSON
// text "\"fail\"", or null (a dropped call) when the name is "drop".
const STAND_IN = `
  window.__sent = [];
  window.__fetched = 0;
  window.fetch = async () => { window.__fetched++; throw new TypeError('no fetch for calls'); };
  window.chrome = { webview: { postMessage: () => { window.__fetched++; }, addEventListener() {} } };
  Object.defineProperty(window, '__cdmBridgeTransport', { value(body, onAnswer) {
    const text = typeof body === 'string' ? body : String.fromCharCode(...body);
    window.__sent.push([typeof body === 'string' ? 'string' : Object.prototype.toString.call(body),
                        typeof body === 'string' ? Array.from(new TextEncoder().encode(body)) : Array.from(body)]);
    const end = text.indexOf('\\n');
    const [kind, success, error, name] = text.slice(0, end).split(' ');
    const failing = text.slice(end + 1) === '"fail"';
    const answer = name === 'drop' ? null : (failing ? error : success) + ' ' + JSON.stringify({ kind, name });
    setTimeout(() => onAnswer(answer), 0);
  } });`;

before(async () => {
  studio = await startStudio();
  script = await bridgeScript('linux', { key: KEY });
});

after(async () => { await studio?.close(); });

async function openPage() {
  const page = await studio.browser.newPage();
  await page.addInitScript(STAND_IN);
  await page.addInitScript(script);
  await page.goto(studio.url);
  return page;
}

const callWith = (page, name, argsExpression) => page.evaluate(`(async () => {
  window.__sent.length = 0;
  const args = [${JSON.stringify(name)}${argsExpression === undefined ? '' : ', ' + argsExpression}];
  let value, error;
  try { value = await window.__HOST__.bridge.call(...args); } catch (e) { error = e; }
  return { value, error, sent: window.__sent.slice(), fetched: window.__fetched };
})()`);

const utf8 = (text) => Array.from(Buffer.from(text, 'utf8'));

test('each call is one body: the line with ids, name and key, then the exact payload', async () => {
  const page = await openPage();
  const cases = [
    // [arguments expression, kind, type handed over, payload bytes]
    ['{ query: "GST mismatch" }', 'json', 'string', utf8('{"query":"GST mismatch"}')],
    [undefined, 'json', 'string', utf8('{}')],
    ['"€ \\u0000 \\n 文書"', 'json', 'string', utf8('"€ \\u0000 \\n 文書"')],
    ['"\\ud800"', 'json', 'string', utf8('"\\ud800"')],
    ['[1, 2, 257, -1]', 'bytes', '[object Uint8Array]', [1, 2, 1, 255]],
    ['new Uint8Array([10, 0, 255, 128])', 'bytes', '[object Uint8Array]', [10, 0, 255, 128]],
    ['new Uint16Array([513, 10])', 'bytes', '[object Uint8Array]', [1, 2, 10, 0]],
    ['new DataView(new Uint8Array([1, 2, 3, 4, 5]).buffer, 1, 3)', 'bytes', '[object Uint8Array]', [2, 3, 4]],
    ['new Uint8Array([1, 2]).buffer', 'bytes', '[object Uint8Array]', [1, 2]],
  ];
  for (const [args, kind, type, payload] of cases) {
    const got = await callWith(page, 'query_cdm_matrix', args);
    assert.equal(got.sent.length, 1, String(args));
    const [[sentType, bytes]] = got.sent;
    assert.equal(sentType, type, String(args));
    const end = bytes.indexOf(10);
    const fields = Buffer.from(bytes.slice(0, end)).toString('latin1').split(' ');
    assert.equal(fields.length, 5);
    const [lineKind, success, error, name, key] = fields;
    assert.deepEqual([lineKind, name, key], [kind, 'query_cdm_matrix', KEY], String(args));
    assert.notEqual(success, error);
    assert.deepEqual(bytes.slice(end + 1), payload, String(args));
    assert.deepEqual(got.value, { kind, name: 'query_cdm_matrix' });
    assert.equal(got.fetched, 0, 'no request and no channel message for a call');
  }
  await page.close();
});

test('answers settle each promise once; a dropped call stays pending; the page cannot replace the transport', async () => {
  const page = await openPage();
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
  const got = await page.evaluate(`(async () => {
    const calls = [];
    for (let i = 0; i < 200; i++) calls.push(window.__HOST__.bridge.call('n' + i, i % 3 === 0 ? 'fail' : {}));
    const settled = (await Promise.allSettled(calls))
      .map((s) => [s.status, s.status === 'fulfilled' ? s.value.name : s.reason.name]);
    let dropped = 'pending';
    window.__HOST__.bridge.call('drop', {}).then(() => { dropped = 'fulfilled'; }, () => { dropped = 'rejected'; });
    const original = window.__cdmBridgeTransport;
    try { window.__cdmBridgeTransport = () => { throw new Error('replaced'); }; } catch (e) { /* read-only */ }
    const after = await window.__HOST__.bridge.call('after', {});
    // A pause on purpose: the dropped call's null answer has come and gone by then.
    await new Promise((r) => setTimeout(r, 100));
    return { settled, dropped, after, same: window.__cdmBridgeTransport === original,
             listed: Object.keys(window).includes('__cdmBridgeTransport') };
  })()`);
  got.settled.forEach(([status, name], i) => {
    assert.equal(status, i % 3 === 0 ? 'rejected' : 'fulfilled', String(i));
    assert.equal(name, 'n' + i);
  });
  assert.deepEqual({ dropped: got.dropped, after: got.after, same: got.same, listed: got.listed },
    { dropped: 'pending', after: { kind: 'json', name: 'after' }, same: true, listed: false });
  assert.deepEqual(warnings, []);
  await page.close();
});
