// The web view layer: hands page messages to the native side through WebView2's channel and reports
// the mouse events that the frameless window needs for its resize border.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage: (message) => window.chrome.webview.postMessage(message),
  }),
});

window.addEventListener('mousedown', (event) => {
  if (event.buttons === 1) window.ipc.postMessage('__WEBVIEW_LEFT_MOUSE_DOWN__');
});
window.addEventListener('mousemove', () => window.ipc.postMessage('__WEBVIEW_MOUSE_MOVE__'));
