// How a bridge call travels on WebKitGTK: the host's part of the bridge script
// (transport/bridge_script.js puts it in its TRANSPORT hole).
//
// The application's web-process extension gives each document a transport function
// (window.__cdmBridgeTransport, hidden, read-only, there before any script of the
// document): the call's body goes to it with the answer callback, and the extension
// adds the document's origin as the engine knows it; a dropped call's answer is null.
// A document without it (the extension is missing, damaged or not loaded, or the
// scheme road was chosen) sends the same body at once as a POST to the transport
// scheme, <endpoint><encoded name>; the engine adds the document's Origin, and the
// response's text is the answer (a dropped call's request fails).
({ win, apply, create, endpoint, answer }) => {
  const extensionSend = win.__cdmBridgeTransport;
  if (typeof extensionSend === 'function') {
    return { form: 'body', send: (name, body) => apply(extensionSend, undefined, [body, answer]) };
  }
  const fetch = win.fetch;
  const responseText = Response.prototype.text;
  return {
    form: 'body',
    async send(name, body) {
      const init = create(null);
      init.method = 'POST';
      init.body = body;
      let response;
      try {
        response = await apply(fetch, win, [endpoint + name, init]);
      } catch (e) {
        return;  // no answer came back: the call was dropped, or the document is going away
      }
      answer(await apply(responseText, response, []));
    },
  };
}
