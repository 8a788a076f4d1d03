// The bridge script: installed by the host in every frame of every page the main
// window loads, before the page's own script. It defines window.__HOST__.bridge.call.
//
// A call travels as a POST to <transport origin>/<encoded name> whose body is
// one line and the payload:
//   <payload kind> <success id> <error id> <encoded name> <key> "\n" <payload>
// with the name percent-encoded (the URL parser would turn a name "." or ".." into
// "", so the host reads the name from the line), and the payload as JSON text, or
// the exact bytes of a top-level array, ArrayBuffer, typed array or DataView. No
// custom request header: each one costs the engine work on every call. The engine
// adds the calling document's Origin. The answer's body is "<callback id> <JSON
// value>": the callback to run, and its value.
//
// Where the web view has a message channel (ENDPOINT empty), the same call goes as one
// text message through window.chrome.webview.postMessage: the line, a line feed and
// the payload, raw bytes one character per byte (U+0000 to U+00FF). The host takes
// the calling document's origin from the message's source, never from the page, and
// answers with a message of the same "<callback id> <JSON value>" text. A call made
// before the channel is there waits for it.
//
// Where the host's web-process extension has given this document its transport
// function (TRANSPORT_PROPERTY, hidden and read-only, there before any script of the
// document), the call's body as the POST would carry it (the line and JSON text as a
// string, or the line and raw bytes as a Uint8Array) goes to that function with the
// answer callback; the extension adds the document's origin as the engine knows it,
// and the answer comes back as "<callback id> <JSON value>" text, or null for a call
// the host dropped.
//
// Everything the script relies on is taken here, before any page script runs, and
// kept in this closure with the key: a page that later replaces fetch, JSON,
// Promise, crypto or the prototypes they use learns nothing from a call.
(function () {
  'use strict';
  const KEY = "@CALL_KEY@";
  const ENDPOINT = "@IPC_ENDPOINT@";
  const MESSAGE_CHANNEL = ENDPOINT === '';
  const TRANSPORT_PROPERTY = '__cdmBridgeTransport';

  const win = window;
  const apply = Reflect.apply;
  const create = Object.create;
  const getOwnPropertyDescriptor = Object.getOwnPropertyDescriptor;
  const getPrototypeOf = Object.getPrototypeOf;
  const ObjectPrototype = Object.prototype;
  const fetch = win.fetch;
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
  const responseText = Response.prototype.text;
  const ErrorCtor = Error;
  const errorToString = Error.prototype.toString;
  const objectToString = Object.prototype.toString;
  const fromCharCode = String.fromCharCode;
  const subarray = TypedArrayPrototype.subarray;
  const setTimeoutFn = win.setTimeout;
  const messageData = typeof MessageEvent === 'function' ? getter(MessageEvent.prototype, 'data') : undefined;
  const console = win.console;
  const warn = console.warn;
  const extensionSend = MESSAGE_CHANNEL ? win[TRANSPORT_PROPERTY] : undefined;
  const OVER_EXTENSION = typeof extensionSend === 'function';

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

  // The request body: the call's line, then its payload.
  function callBody(encodedName, args, successId, errorId) {
    const fields = ' ' + successId + ' ' + errorId + ' ' + encodedName + ' ' + KEY + '\n';
    const bytes = payloadBytes(args);
    if (bytes === undefined) {
      const text = stringifyJson(args);
      return 'json' + fields + (text === undefined ? 'null' : text);
    }
    const line = 'bytes' + fields;  // ASCII only
    const body = new Uint8ArrayCtor(line.length + apply(typedArray.byteLength, bytes, []));
    for (let i = 0; i < line.length; i++) body[i] = apply(charCodeAt, line, [i]);
    apply(typedArraySet, body, [bytes, line.length]);
    return body;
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

  // The call's message for the web view's channel: its line, then the payload.
  function callMessage(encodedName, args, successId, errorId) {
    const fields = ' ' + successId + ' ' + errorId + ' ' + encodedName + ' ' + KEY + '\n';
    const bytes = payloadBytes(args);
    if (bytes === undefined) {
      const text = stringifyJson(args);
      return 'json' + fields + (text === undefined ? 'null' : text);
    }
    let message = 'bytes' + fields;
    const length = apply(typedArray.byteLength, bytes, []);
    for (let at = 0; at < length; at += 8192) {
      message += apply(fromCharCode, undefined, apply(subarray, bytes, [at, at + 8192]));
    }
    return message;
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

  async function send(encodedName, body) {
    const init = create(null);
    init.method = 'POST';
    init.body = body;
    let response;
    try {
      response = await apply(fetch, win, [ENDPOINT + encodedName, init]);
    } catch (e) {
      // No answer came back (the call was dropped, or the document is going away).
      return;
    }
    const text = await apply(responseText, response, []);
    const space = apply(indexOf, text, [' ']);
    if (space <= 0) return;  // not an answer
    deliver(apply(slice, text, [0, space]), apply(slice, text, [space + 1]));
  }

  // An answer from the web-process extension: its text, or null for a dropped call.
  function onExtensionAnswer(text) {
    if (typeof text !== 'string') return;
    const space = apply(indexOf, text, [' ']);
    if (space <= 0) return;  // not an answer
    deliver(apply(slice, text, [0, space]), apply(slice, text, [space + 1]));
  }

  // The web view's message channel, taken as soon as it is there (at once, as a rule).
  let channel;
  const waiting = create(null);  // messages of calls made before it was, in order
  let waitingFirst = 0;
  let waitingEnd = 0;

  function onAnswer(event) {
    let data;
    try {
      data = messageData ? apply(messageData, event, []) : event.data;
    } catch (e) {
      data = event.data;
    }
    if (typeof data !== 'string') return;
    const space = apply(indexOf, data, [' ']);
    if (space <= 0) return;  // not an answer
    deliver(apply(slice, data, [0, space]), apply(slice, data, [space + 1]));
  }

  function findChannel() {
    if (channel !== undefined) return channel;
    const host = win.chrome;
    const webview = host ? host.webview : undefined;
    if (!webview || typeof webview.postMessage !== 'function') return undefined;
    apply(webview.addEventListener, webview, ['message', onAnswer]);
    channel = { webview, post: webview.postMessage };
    return channel;
  }

  function flushWaiting() {
    if (waitingFirst === waitingEnd) return;
    if (findChannel() === undefined) {
      apply(setTimeoutFn, win, [flushWaiting, 20]);
      return;
    }
    while (waitingFirst < waitingEnd) {
      const message = waiting[waitingFirst];
      delete waiting[waitingFirst];
      waitingFirst++;
      apply(channel.post, channel.webview, [message]);
    }
  }

  function postCall(message) {
    if (waitingFirst === waitingEnd && findChannel() !== undefined) {
      apply(channel.post, channel.webview, [message]);
      return;
    }
    waiting[waitingEnd++] = message;
    flushWaiting();
  }

  if (MESSAGE_CHANNEL && !OVER_EXTENSION) findChannel();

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
        body = MESSAGE_CHANNEL && !OVER_EXTENSION ? callMessage(encodedName, args, successId, errorId)
                                                  : callBody(encodedName, args, successId, errorId);
      } catch (e) {
        // The call cannot be sent at all (a payload JSON cannot hold, a name that is
        // not text): it fails here, in the page, with the error as text.
        callbacks[errorId](failureText(e));
        return;
      }
      if (OVER_EXTENSION) apply(extensionSend, undefined, [body, onExtensionAnswer]);
      else if (MESSAGE_CHANNEL) postCall(body);
      else send(encodedName, body);
    });
  }

  win.__HOST__ = { bridge: { call } };
})();
