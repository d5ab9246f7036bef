// Event dispatch: calls the listeners of the event's name, newest first, that hear its window.
Object.defineProperty(window, __ORVALIA_DISPATCH_NAME__, {
  value: (eventData) => {
    const registry = window[__ORVALIA_REGISTRY_NAME__];
    const listeners = (registry && registry[eventData.event]) || [];
    for (let i = listeners.length - 1; i >= 0; i--) {
      const listener = listeners[i];
      if (listener.windowLabel === null || eventData.windowLabel === null ||
          listener.windowLabel === eventData.windowLabel) {
        eventData.id = listener.id;
        listener.handler(eventData);
      }
    }
  },
});
