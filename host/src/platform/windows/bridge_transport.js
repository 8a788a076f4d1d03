// How a bridge call travels in WebView2: the host's part of the bridge script
// (transport/bridge_script.js puts it in its TRANSPORT hole).
//
// The call goes as one text message through window.chrome.webview.postMessage; the
// host takes the calling document's origin from the message's source and answers with
// a message of the answer's text. The channel is taken as soon as it is there (at
// once, as a rule); a call made before it is waits for it, in order.
//
// Drags from other programs: the web view lets them into the document, where this
// script cancels the browser's own handling of them (a dropped file would replace the
// page, dropped text would land in a field). A drop of a single item is handed to the
// host with the web view's handle of it (postMessageWithAdditionalObjects) and the
// message "folder-drop <key>"; the host takes it when it is one folder. Drags that
// start in the page are left alone.
({ win, apply, create, answer, key }) => {
  const setTimeoutFn = win.setTimeout;
  const messageData = typeof MessageEvent === 'function'
    ? Object.getOwnPropertyDescriptor(MessageEvent.prototype, 'data').get : undefined;
  let channel;
  const waiting = create(null);  // messages of calls made before the channel was, in order
  let waitingFirst = 0;
  let waitingEnd = 0;

  function onAnswer(event) {
    let data;
    try {
      data = messageData ? apply(messageData, event, []) : event.data;
    } catch (e) {
      data = event.data;
    }
    answer(data);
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

  const listen = win.addEventListener;
  const cancel = win.Event.prototype.preventDefault;
  const stop = win.Event.prototype.stopImmediatePropagation;
  let dragFromPage = false;
  function onDragOver(event) {
    if (dragFromPage) return;
    apply(cancel, event, []);
    apply(stop, event, []);
    const transfer = event.dataTransfer;
    if (transfer) transfer.dropEffect = transfer.items && transfer.items.length === 1 ? 'copy' : 'none';
  }
  function onDrop(event) {
    if (dragFromPage) return;
    apply(cancel, event, []);
    apply(stop, event, []);
    const transfer = event.dataTransfer;
    const items = transfer ? transfer.items : undefined;
    if (!items || items.length !== 1 || items[0].kind !== 'file') return;
    const item = items[0];
    const post = findChannel() !== undefined ? channel.webview.postMessageWithAdditionalObjects : undefined;
    if (typeof item.getAsFileSystemHandle !== 'function' || typeof post !== 'function') return;
    // Asked for while the drop event runs; the handle comes later.
    item.getAsFileSystemHandle().then((handle) => {
      if (handle && handle.kind === 'directory') apply(post, channel.webview, ['folder-drop ' + key, [handle]]);
    }, () => {});
  }
  apply(listen, win, ['dragstart', () => { dragFromPage = true; }, true]);
  apply(listen, win, ['dragend', () => { dragFromPage = false; }, true]);
  apply(listen, win, ['dragenter', onDragOver, true]);
  apply(listen, win, ['dragover', onDragOver, true]);
  apply(listen, win, ['drop', onDrop, true]);

  findChannel();
  return {
    form: 'message',
    send(name, message) {
      if (waitingFirst === waitingEnd && findChannel() !== undefined) {
        apply(channel.post, channel.webview, [message]);
        return;
      }
      waiting[waitingEnd++] = message;
      flushWaiting();
    },
  };
}
