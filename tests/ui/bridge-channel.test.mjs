// The host's bridge script with the Windows host's part (the web view's message channel), in
// Chromium, with a stand-in channel at window.chrome.webview: what a call
// posts (one text message: the call line and the exact payload, raw bytes one character
// per byte), how answer messages reach the promises, and that a call made before the
// channel exists waits for it. No request is made for a call.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeScript, startStudio } from './harness.mjs';

const KEY = 'k3Y.-:+=^!/*?&<>()[]';

let studio;
let script;

// window.chrome.webview as the runtime gives it: an EventTarget whose postMessage hands
// text to the host; here the "host" records each message and answers, in the order the
// page asks for with window.__answerOrder ('posted' or 'reversed'), with a message
// "<success id> <JSON of what the line said>", or with the error id when the payload
// is the JSON text "\"fail\"". Objects handed over with a message are recorded in
// window.__handed. On a page opened with "?later", the channel appears only
// when the test calls window.__openChannel().
const STAND_IN = `
  window.__posted = [];
  window.__fetched = 0;
  window.fetch = async () => { window.__fetched++; throw new TypeError('no fetch for calls'); };
  const makeChannel = () => {
    const webview = new EventTarget();
    let pending = [];
    const flush = () => {
      const batch = window.__answerOrder === 'reversed' ? pending.reverse() : pending;
      pending = [];
      for (const answer of batch) webview.dispatchEvent(new MessageEvent('message', { data: answer }));
    };
    webview.postMessage = (message) => {
      window.__posted.push(message);
      const end = message.indexOf('\\n');
      const [kind, success, error, name] = message.slice(0, end).split(' ');
      const failing = message.slice(end + 1) === '"fail"';
      pending.push((failing ? error : success) + ' ' + JSON.stringify({ kind, name }));
      queueMicrotask(() => setTimeout(flush, 0));
    };
    webview.postMessageWithAdditionalObjects = (message, objects) => {
      window.__handed.push({ message, kinds: Array.from(objects, (o) => o.kind) });
    };
    return webview;
  };
  // The runtime's handle of a dropped item: here a folder when the file's name ends in
  // "/" (a synthetic drag cannot carry a real folder).
  window.__handed = [];
  DataTransferItem.prototype.getAsFileSystemHandle = function () {
    const file = this.getAsFile();
    return Promise.resolve({ kind: file && file.name.endsWith('/') ? 'directory' : 'file' });
  };
  if (new URLSearchParams(location.search).has('later'))
    window.__openChannel = () => { window.chrome = { webview: makeChannel() }; };
  else window.chrome = { webview: makeChannel() };`;

before(async () => {
  studio = await startStudio();
  script = await bridgeScript('windows', { key: KEY });
});

after(async () => { await studio?.close(); });

async function openPage(query = '') {
  const page = await studio.browser.newPage();
  await page.addInitScript(STAND_IN);
  await page.addInitScript(script);
  await page.goto(studio.url + query);
  return page;
}

const callWith = (page, name, argsExpression) => page.evaluate(`(async () => {
  window.__posted.length = 0;
  const args = [${JSON.stringify(name)}${argsExpression === undefined ? '' : ', ' + argsExpression}];
  let value, error;
  try { value = await window.__HOST__.bridge.call(...args); } catch (e) { error = e; }
  return { value, error, posted: window.__posted.slice(), fetched: window.__fetched };
})()`);

// The message's payload as the host reads it: the UTF-8 of JSON text, or for raw bytes
// each character's code.
const payloadOf = (kind, text) => (kind === 'bytes' ? Array.from(text, (c) => c.charCodeAt(0))
                                                    : Array.from(Buffer.from(text, 'utf8')));
const utf8 = (text) => Array.from(Buffer.from(text, 'utf8'));

test('each call is one message: the line with ids, name and key, then the exact payload', async () => {
  const page = await openPage();
  const cases = [
    // [arguments expression, kind, payload bytes]
    ['{ query: "GST mismatch" }', 'json', utf8('{"query":"GST mismatch"}')],
    [undefined, 'json', utf8('{}')],
    ['null', 'json', utf8('null')],
    ['"€ \\u0000 \\n 文書"', 'json', utf8('"€ \\u0000 \\n 文書"')],
    ['[1, 2, 257, -1]', 'bytes', [1, 2, 1, 255]],
    ['[]', 'bytes', []],
    ['new Uint8Array([10, 0, 255, 128])', 'bytes', [10, 0, 255, 128]],
    ['new Uint8Array([9, 8, 7, 6]).subarray(1, 3)', 'bytes', [8, 7]],
    ['new Uint16Array([513, 10])', 'bytes', [1, 2, 10, 0]],
    ['new Uint8Array([1, 2]).buffer', 'bytes', [1, 2]],
    ['new DataView(new Uint8Array([1, 2, 3, 4, 5]).buffer, 1, 3)', 'bytes', [2, 3, 4]],
    // Longer than one chunk of the byte-to-character conversion.
    ['new Uint8Array(20000).map((_, i) => i % 256)', 'bytes', Array.from({ length: 20000 }, (_, i) => i % 256)],
  ];
  for (const [args, kind, payload] of cases) {
    const got = await callWith(page, 'query_cdm_matrix', args);
    assert.equal(got.posted.length, 1, String(args));
    const [message] = got.posted;
    assert.equal(typeof message, 'string');
    const end = message.indexOf('\n');
    const fields = message.slice(0, end).split(' ');
    assert.equal(fields.length, 5, message.slice(0, end));
    const [lineKind, success, error, name, key] = fields;
    assert.deepEqual([lineKind, name, key], [kind, 'query_cdm_matrix', KEY], String(args));
    for (const id of [success, error]) {
      assert.match(id, /^(0|[1-9][0-9]*)$/);
      assert.ok(Number(id) <= 0xffffffff);
    }
    assert.notEqual(success, error);
    assert.deepEqual(payloadOf(kind, message.slice(end + 1)), payload, String(args));
    assert.deepEqual(got.value, { kind, name: 'query_cdm_matrix' });
    assert.equal(got.fetched, 0, 'no request for a call');
  }
  for (const [callName, encoded] of [['..', '..'], ['', ''], ['a b/c', 'a%20b%2Fc'], ['ü\n', '%C3%BC%0A']]) {
    const got = await callWith(page, callName, '{}');
    assert.equal(got.posted[0].split('\n')[0].split(' ')[3], encoded, JSON.stringify(callName));
  }
  await page.close();
});

test('answers settle each promise once through the callback their id names, in any order', async () => {
  const page = await openPage();
  const got = await page.evaluate(`(async () => {
    window.__answerOrder = 'reversed';
    const calls = [];
    for (let i = 0; i < 200; i++) calls.push(window.__HOST__.bridge.call('n' + i, i % 3 === 0 ? 'fail' : {}));
    const settled = await Promise.allSettled(calls);
    return settled.map((s) => [s.status, s.status === 'fulfilled' ? s.value.name : s.reason.name]);
  })()`);
  assert.equal(got.length, 200);
  got.forEach(([status, name], i) => {
    assert.equal(status, i % 3 === 0 ? 'rejected' : 'fulfilled', String(i));
    assert.equal(name, 'n' + i);
  });
  // An answer for a callback nobody waits for (an old document's, a second one) is
  // dropped with a warning; nothing is thrown.
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
  await page.evaluate(`window.chrome.webview.dispatchEvent(new MessageEvent('message', { data: '12345 "late"' }))`);
  await page.evaluate('new Promise((r) => setTimeout(r, 50))');
  assert.deepEqual(warnings, ['[bridge] dropped an answer for unknown callback 12345']);
  await page.close();
});

test('calls made before the channel is there wait for it and then go out in order', async () => {
  const page = await openPage('?later');
  const got = await page.evaluate(`(async () => {
    const before = typeof window.chrome?.webview;
    const calls = [window.__HOST__.bridge.call('first', {}), window.__HOST__.bridge.call('second', [7])];
    await new Promise((r) => setTimeout(r, 200));
    const postedBefore = window.__posted.length;
    window.__openChannel();
    const values = await Promise.all(calls);
    return { before, postedBefore, values, posted: window.__posted.map((m) => m.split(' ')[3]) };
  })()`);
  assert.deepEqual(got, {
    before: 'undefined',
    postedBefore: 0,
    values: [{ kind: 'json', name: 'first' }, { kind: 'bytes', name: 'second' }],
    posted: ['first', 'second'],
  });
  await page.close();
});

test('drags from other programs are cancelled before the page; one dropped folder is handed to the host', async () => {
  const page = await openPage();
  const got = await page.evaluate(`(async () => {
    const seen = [];
    for (const type of ['dragenter', 'dragover', 'drop']) document.body.addEventListener(type, () => seen.push(type));
    const transfer = (items) => {
      const t = new DataTransfer();
      for (const item of items) {
        if (item.text !== undefined) t.items.add(item.text, 'text/plain');
        else t.items.add(new File(['x'], item.name));
      }
      return t;
    };
    const fire = (target, type, dataTransfer) => {
      const event = new DragEvent(type, { dataTransfer, bubbles: true, cancelable: true });
      target.dispatchEvent(event);
      return { cancelled: event.defaultPrevented };
    };
    const cases = [
      [{ name: 'docs/' }],
      [{ name: 'invoice.txt' }],
      [{ name: 'docs/' }, { name: 'more/' }],
      [{ text: 'C:\\\\docs' }],
    ];
    const out = [];
    for (const items of cases) {
      window.__handed.length = 0;
      const over = fire(document.body, 'dragover', transfer(items));
      const drop = fire(document.body, 'drop', transfer(items));
      await new Promise((r) => setTimeout(r, 50));
      out.push({ over, drop, handed: window.__handed.slice() });
    }
    // A drag that starts in the page is the page's own.
    const inPage = document.createElement('div');
    inPage.draggable = true;
    document.body.append(inPage);
    window.__handed.length = 0;
    fire(inPage, 'dragstart', new DataTransfer());
    const own = fire(document.body, 'drop', transfer([{ name: 'docs/' }]));
    fire(inPage, 'dragend', new DataTransfer());
    await new Promise((r) => setTimeout(r, 50));
    return { out, seen, own, ownHanded: window.__handed.length };
  })()`);
  const folder = { message: 'folder-drop ' + KEY, kinds: ['directory'] };
  // (A synthetic drag keeps no drop effect: the cursor's feedback is not checked here.)
  assert.deepEqual(got.out.map((c) => [c.over.cancelled, c.drop.cancelled, c.handed]), [
    [true, true, [folder]],
    [true, true, []],
    [true, true, []],
    [true, true, []],
  ]);
  // The page's own listeners saw none of those, only the drag it started itself.
  assert.deepEqual(got.seen, ['drop']);
  assert.deepEqual([got.own.cancelled, got.ownHanded], [false, 0]);
  await page.close();
});
