// The bridge script: installed by the host in every frame of every page the main
// window loads, before the page's own script. It defines window.__HOST__.bridge.call.
//
// A call is written once, here: its line and payload (transport/wire_format.hpp),
//   <payload kind> <success id> <error id> <encoded name> <key> "\n" <payload>
// with the name percent-encoded (the URL parser would turn a name "." or ".." into
// "", so the host reads the name from the line), and the payload as JSON text, or
// the exact bytes of a top-level array, ArrayBuffer, typed array or DataView. Every
// answer is the text "<callback id> <JSON value>": the callback to run, and its value;
// it is read in one place (answer). Every rejection is a string.
//
// How a call travels is the platform's: the host puts its part of the script in place
// of TRANSPORT below. That part is a function which is given what it needs and returns
// { form, send }: `form` is 'body' (the line and JSON text as one string, or the line
// and the raw bytes as one Uint8Array: what a request would carry) or 'message' (one
// string, raw bytes one character per byte, U+0000 to U+00FF: what a text channel
// carries); send(encodedName, payload) sends it, and hands each answer's text to
// answer(). The host takes the calling document's origin from the engine, never from
// the page.
//
// Everything the script relies on is taken here, before any page script runs, and
// kept in this closure with the key: a page that later replaces fetch, JSON,
// Promise, crypto or the prototypes they use learns nothing from a call.
(function () {
  'use strict';
  const KEY = "@CALL_KEY@";
  const ENDPOINT = "@IPC_ENDPOINT@";

  const win = window;
  const apply = Reflect.apply;
  const create = Object.create;
  const getOwnPropertyDescriptor = Object.getOwnPropertyDescriptor;
  const getPrototypeOf = Object.getPrototypeOf;
  const ObjectPrototype = Object.prototype;
  const parseJson = JSON.parse;
  const stringifyJson = JSON.stringify;
  const PromiseCtor = Promise;
  const StringCtor = String;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const charCodeAt = String.prototype.charCodeAt;
  const crypto = win.crypto;
  const getRandomValues = Crypto.prototype.getRandomValues;
  const Uint32ArrayCtor = Uint32Array;
  const Uint8ArrayCtor = Uint8Array;
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const getter = (proto, name) => getOwnPropertyDescriptor(proto, name).get;
  const arrayBufferByteLength = getter(ArrayBuffer.prototype, 'byteLength');
  const TypedArrayPrototype = getPrototypeOf(Uint8Array.prototype);
  const typedArray = {
    buffer: getter(TypedArrayPrototype, 'buffer'),
    byteOffset: getter(TypedArrayPrototype, 'byteOffset'),
    byteLength: getter(TypedArrayPrototype, 'byteLength'),
  };
  const dataView = {
    buffer: getter(DataView.prototype, 'buffer'),
    byteOffset: getter(DataView.prototype, 'byteOffset'),
    byteLength: getter(DataView.prototype, 'byteLength'),
  };
  const typedArraySet = TypedArrayPrototype.set;
  const encodeName = encodeURIComponent;
  const ErrorCtor = Error;
  const errorToString = Error.prototype.toString;
  const objectToString = Object.prototype.toString;
  const fromCharCode = String.fromCharCode;
  const subarray = TypedArrayPrototype.subarray;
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

  // A call's two callback ids, one random 32-bit value each, drawn together: distinct,
  // and neither in use by a waiting call. Every draw reuses the same array.
  const idDraw = new Uint32ArrayCtor(2);
  function freshIds() {
    for (;;) {
      apply(getRandomValues, crypto, [idDraw]);
      const success = idDraw[0];
      const error = idDraw[1];
      if (success !== error && !(success in callbacks) && !(error in callbacks)) return [success, error];
    }
  }

  // The bytes a typed array or DataView looks at, as a Uint8Array over the same memory.
  function viewBytes(view) {
    let of = typedArray;
    let buffer;
    try {
      buffer = apply(of.buffer, view, []);
    } catch (e) {
      of = dataView;
      buffer = apply(of.buffer, view, []);
    }
    return new Uint8ArrayCtor(buffer, apply(of.byteOffset, view, []), apply(of.byteLength, view, []));
  }

  // The payload's raw bytes for a top-level array (each element as Uint8Array takes
  // it), ArrayBuffer, typed array or DataView; undefined for anything else, which
  // travels as JSON text.
  function payloadBytes(args) {
    if (isArray(args)) return new Uint8ArrayCtor(args);
    if (isView(args)) return viewBytes(args);
    // The ArrayBuffer brand test throws for anything else, and a throw on every call
    // is costly: a plain object (the usual argument object) skips it.
    const plain = typeof args !== 'object' || args === null || getPrototypeOf(args) === ObjectPrototype;
    if (!plain && isArrayBuffer(args)) return new Uint8ArrayCtor(args);
    return undefined;
  }

  // A failure in the page as the text its promise rejects with: an error's name and
  // message as the engine writes them for an uncaught exception ("TypeError: ..."),
  // any other thrown value as text. Every rejection of the bridge is a string.
  function failureText(e) {
    try {
      if (e instanceof ErrorCtor) return apply(errorToString, e, []);
    } catch (x) { /* a name or message that throws */ }
    try {
      return StringCtor(e);
    } catch (x) { /* a value whose conversion throws */ }
    try {
      return apply(objectToString, e, []);
    } catch (x) {
      return 'Error';
    }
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

  // An answer's text: "<callback id> <JSON value>"; anything else is not an answer.
  function answer(text) {
    if (typeof text !== 'string') return;
    const space = apply(indexOf, text, [' ']);
    if (space <= 0) return;
    deliver(apply(slice, text, [0, space]), apply(slice, text, [space + 1]));
  }

  const transport = (@TRANSPORT@)({ win, apply, create, endpoint: ENDPOINT, answer, warning, key: KEY });
  const MESSAGE_FORM = transport.form === 'message';
  const send = transport.send;

  // The call: its line, then its payload, in the transport's form. JSON text is the
  // same in both; raw bytes are one Uint8Array for a body, one character per byte for
  // a message.
  function callOf(encodedName, args, successId, errorId) {
    const fields = ' ' + successId + ' ' + errorId + ' ' + encodedName + ' ' + KEY + '\n';
    const bytes = payloadBytes(args);
    if (bytes === undefined) {
      const text = stringifyJson(args);
      return 'json' + fields + (text === undefined ? 'null' : text);
    }
    const line = 'bytes' + fields;  // ASCII only
    const length = apply(typedArray.byteLength, bytes, []);
    if (MESSAGE_FORM) {
      let message = line;
      for (let at = 0; at < length; at += 8192) {
        message += apply(fromCharCode, undefined, apply(subarray, bytes, [at, at + 8192]));
      }
      return message;
    }
    const body = new Uint8ArrayCtor(line.length + length);
    for (let i = 0; i < line.length; i++) body[i] = apply(charCodeAt, line, [i]);
    apply(typedArraySet, body, [bytes, line.length]);
    return body;
  }

  function call(name, args = {}) {
    return new PromiseCtor((resolve, reject) => {
      const ids = freshIds();
      const successId = ids[0];
      const errorId = ids[1];
      const settle = (how) => (value) => {
        delete callbacks[successId];
        delete callbacks[errorId];
        how(value);
      };
      callbacks[successId] = settle(resolve);
      callbacks[errorId] = settle(reject);
      let encodedName;
      let body;
      try {
        encodedName = encodeName(StringCtor(name));
        body = callOf(encodedName, args, successId, errorId);
      } catch (e) {
        // The call cannot be sent at all (a payload JSON cannot hold, a name that is
        // not text): it fails here, in the page, with the error as text.
        callbacks[errorId](failureText(e));
        return;
      }
      send(encodedName, body);
    });
  }

  win.__HOST__ = { bridge: { call } };
})();
