// The bridge script: installed by the host in every frame of every page the main
// window loads, before the page's own script. It defines window.__HOST__.bridge.call.
//
// A call travels as a POST to brelvanth-ipc://localhost/<encoded name> with one header,
//   X-Brelvanth-Call: <payload kind> <success id> <error id> <encoded name> <key>
// (the name percent-encoded: the URL parser would turn a name "." or ".." into ""),
// and the payload in the body (JSON text, or the exact bytes of a top-level array,
// ArrayBuffer or typed array). The engine adds the calling document's Origin. The
// answer's body is "<callback id> <JSON value>": the callback to run, and its value.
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
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const Uint8ArrayCtor = Uint8Array;
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const getPrototypeOf = Object.getPrototypeOf;
  const ObjectPrototype = Object.prototype;
  const arrayBufferByteLength = getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get;
  const encodeName = encodeURIComponent;
  const responseText = Response.prototype.text;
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
    headers['X-Brelvanth-Call'] = payload[0] + ' ' + successId + ' ' + errorId + ' ' + encodedName + ' ' + KEY;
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
    const body = await apply(responseText, response, []);
    const space = apply(indexOf, body, [' ']);
    if (space <= 0) return;  // not an answer
    deliver(apply(slice, body, [0, space]), apply(slice, body, [space + 1]));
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
