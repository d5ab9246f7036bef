// Serialises one message object and hands the text to the web view layer. Map objects anywhere in
// the value travel as plain objects with the same keys.
Object.defineProperty(window, '__KOVRA_POST_MESSAGE__', {
  value: (message) => {
    const text = JSON.stringify(message, (_key, value) =>
      value instanceof Map ? Object.fromEntries(value.entries()) : value);
    window.ipc.postMessage(text);
  },
});
