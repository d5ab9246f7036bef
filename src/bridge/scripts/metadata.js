// The windows known when this document started, and the one showing it.
Object.defineProperty(window, '__KOVRA_METADATA__', {
  value: {
    __windows: __ORVALIA_WINDOW_LABELS__.map((label) => ({ label })),
    __currentWindow: { label: __ORVALIA_CURRENT_LABEL__ },
  },
});
