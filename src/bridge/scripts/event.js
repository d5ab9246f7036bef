// Event dispatch: calls the listeners of the event's name, newest first, that hear its window.
// The registry's name is bound outside the function, so that the function's source text does not
// show it. A listener that throws keeps no other from running; its error is reported afterwards,
// as an uncaught one.
(function () {
  const registryName = __ORVALIA_REGISTRY_NAME__;
  Object.defineProperty(window, __ORVALIA_DISPATCH_NAME__, {
    value: (eventData) => {
      const registry = window[registryName];
      const listeners = (registry && registry[eventData.event]) || [];
      for (let i = listeners.length - 1; i >= 0; i--) {
        const listener = listeners[i];
        if (listener.windowLabel === null || eventData.windowLabel === null ||
            listener.windowLabel === eventData.windowLabel) {
          eventData.id = listener.id;
          try {
            listener.handler(eventData);
          } catch (error) {
            setTimeout(() => {
              throw error;
            });
          }
        }
      }
    },
  });
})();
