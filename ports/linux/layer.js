// The web view layer: hands page messages to the native side and reports the mouse events that
// the frameless window needs for its resize border.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage: (message) => window.webkit.messageHandlers.ipc.postMessage(message),
  }),
});

window.addEventListener('mousedown', (event) => {
  if (event.buttons === 1) window.ipc.postMessage('__WEBVIEW_LEFT_MOUSE_DOWN__');
});
window.addEventListener('mousemove', () => window.ipc.postMessage('__WEBVIEW_MOUSE_MOVE__'));
