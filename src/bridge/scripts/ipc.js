// The only holder of the invoke key in the page: stamps it on every outgoing call. Top-level
// documents only.
if (window.location === window.parent.location) {
  const invokeKey = __ORVALIA_INVOKE_KEY__;
  Object.defineProperty(window, '__KOVRA_IPC__', {
    value: Object.freeze((message) => {
      message.__KOVRA_INVOKE_KEY__ = invokeKey;
      window.__KOVRA_POST_MESSAGE__(message);
    }),
  });
}
