// Serialises one message object and hands the text to the web view layer. Map objects anywhere in
// the value travel as plain objects with the same keys.
// Messages posted during one turn of the page's event loop go together once the turn's own code
// has run, up to 32 in one text: a burst of calls costs the engine a message for every 32 instead
// of one each, while a lone call goes as it is, with no wait. The engine hands the native side
// hundreds of waiting texts in one go, so a text stays small enough for the window to go on
// drawing and answering meanwhile. A text with several messages puts the record separator before
// each, which JSON text never holds unescaped.
(function () {
  const SEPARATOR = '\x1e';
  const BATCH_COUNT = 32;
  const BATCH_LENGTH = 1 << 16;
  let waiting = [];
  let waitingLength = 0;

  function flush() {
    if (waiting.length === 0) return;
    const texts = waiting;
    waiting = [];
    waitingLength = 0;
    window.ipc.postMessage(texts.length === 1 ? texts[0] : SEPARATOR + texts.join(SEPARATOR));
  }

  Object.defineProperty(window, '__KOVRA_POST_MESSAGE__', {
    value: (message) => {
      const text = JSON.stringify(message, (_key, value) =>
        value instanceof Map ? Object.fromEntries(value.entries()) : value);
      if (waiting.length === BATCH_COUNT || (waiting.length > 0 && waitingLength + text.length > BATCH_LENGTH)) {
        flush();
      }
      waiting.push(text);
      waitingLength += text.length;
      if (waiting.length === 1) queueMicrotask(flush);
    },
  });
})();
