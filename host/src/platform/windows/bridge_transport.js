// How a bridge call travels in WebView2: the host's part of the bridge script
// (transport/bridge_script.js puts it in its TRANSPORT hole).
//
// The call goes as one text message through window.chrome.webview.postMessage; the
// host takes the calling document's origin from the message's source and answers with
// a message of the answer's text. The channel is taken as soon as it is there (at
// once, as a rule); a call made before it is waits for it, in order.
({ win, apply, create, answer }) => {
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
