// The bridge script: installed by the host in every frame of every page the main
// window loads, before the page's own script. It defines window.__HOST__.bridge.call.
//
// A call travels as a POST to brelvanth-ipc://localhost/<encoded name>; the name
// (percent-encoded: the URL parser would turn a name "." or ".." into ""), the key,
// the two callback ids and the payload kind go in headers, the payload in the body
// (JSON text, or the exact bytes of a top-level array, ArrayBuffer or typed array).
// The engine adds the calling document's Origin. The answer names one of the two
// callbacks in X-Brelvanth-Callback and carries its JSON value as the body.
//
// Everything the script relies on is taken here, before any page script runs, and
// kept in this closure with the key: a page that later replaces fetch, JSON,
// Promise, crypto or the prototypes they use learns nothing from a call.
(function () {
  'use strict';
  const KEY = "@CALL_KEY@";
  const ENDPOINT = 'brelvanth-ipc://localhost/';

  const win = window;
  const apply = Reflect.apply;
  const create = Object.create;
  const getOwnPropertyDescriptor = Object.getOwnPropertyDescriptor;
  const fetch = win.fetch;
  const parseJson = JSON.parse;
  const stringifyJson = JSON.stringify;
  const PromiseCtor = Promise;
  const StringCtor = String;
  const crypto = win.crypto;
  const getRandomValues = Crypto.prototype.getRandomValues;
  const Uint32ArrayCtor = Uint32Array;
  const Uint8ArrayCtor = Uint8Array;
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const getPrototypeOf = Object.getPrototypeOf;
  const ObjectPrototype = Object.prototype;
  const arrayBufferByteLength = getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get;
  const encodeName = encodeURIComponent;
  const responseHeaders = getOwnPropertyDescriptor(Response.prototype, 'headers').get;
  const responseText = Response.prototype.text;
  const headersGet = Headers.prototype.get;
  const console = win.console;
  const warn = console.warn;

  // One-shot callbacks by id; no prototype, so no page-defined property is found here.
  const callbacks = create(null);

  function warning(text) {
    try { apply(warn, console, ['[bridge] ' + text]); } catch (e) { /* no console */ }
  }

  function isArrayBuffer(value) {
    try {
      apply(arrayBufferByteLength, value, []);
      return true;
    } catch (e) {
      return false;
    }
  }

  function freshId() {
    for (;;) {
      const id = apply(getRandomValues, crypto, [new Uint32ArrayCtor(1)])[0];
      if (!(id in callbacks)) return id;
    }
  }

  // The body and its kind: raw bytes for a top-level array, ArrayBuffer or typed
  // array (or DataView), JSON text for anything else.
  function encodePayload(args) {
    if (isArray(args)) return ['bytes', new Uint8ArrayCtor(args)];
    if (isView(args)) return ['bytes', args];
    // The ArrayBuffer brand test throws for anything else, and a throw on every call
    // is costly: a plain object (the usual argument object) skips it.
    const plain = typeof args !== 'object' || args === null || getPrototypeOf(args) === ObjectPrototype;
    if (!plain && isArrayBuffer(args)) return ['bytes', args];
    const text = stringifyJson(args);
    return ['json', text === undefined ? 'null' : text];
  }

  // Runs the callback an answer names, with the decoded value.
  function deliver(id, text) {
    const callback = callbacks[id];
    if (callback === undefined) {
      warning('dropped an answer for unknown callback ' + id);
      return;
    }
    let value;
    try {
      value = parseJson(text);
    } catch (e) {
      warning('dropped an answer that is not JSON for callback ' + id);
      return;
    }
    callback(value);
  }

  async function send(encodedName, payload, successId, errorId) {
    const headers = create(null);
    headers['X-Brelvanth-Name'] = encodedName;
    headers['X-Brelvanth-Key'] = KEY;
    headers['X-Brelvanth-Success'] = '' + successId;
    headers['X-Brelvanth-Error'] = '' + errorId;
    headers['X-Brelvanth-Payload'] = payload[0];
    const init = create(null);
    init.method = 'POST';
    init.headers = headers;
    init.body = payload[1];
    let response;
    try {
      response = await apply(fetch, win, [ENDPOINT + encodedName, init]);
    } catch (e) {
      // No answer came back (the call was dropped, or the document is going away).
      return;
    }
    const id = apply(headersGet, apply(responseHeaders, response, []), ['X-Brelvanth-Callback']);
    if (id === null) return;
    deliver(id, await apply(responseText, response, []));
  }

  function call(name, args = {}) {
    return new PromiseCtor((resolve, reject) => {
      const successId = freshId();
      callbacks[successId] = null;  // reserved while the error id is drawn
      const errorId = freshId();
      const settle = (how) => (value) => {
        delete callbacks[successId];
        delete callbacks[errorId];
        how(value);
      };
      callbacks[successId] = settle(resolve);
      callbacks[errorId] = settle(reject);
      let encodedName;
      let payload;
      try {
        encodedName = encodeName(StringCtor(name));
        payload = encodePayload(args);
      } catch (e) {
        // The call cannot be sent at all (a payload JSON cannot hold, a name that is
        // not text): it fails here, in the page.
        callbacks[errorId](e);
        return;
      }
      send(encodedName, payload, successId, errorId);
    });
  }

  win.__HOST__ = { bridge: { call } };
})();
