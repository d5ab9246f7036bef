// Tells the native side that a document has loaded.
if (window.__KOVRA_INVOKE__) {
  window.__KOVRA_INVOKE__('__initialized', { url: window.location.href });
}
