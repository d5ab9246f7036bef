// Event dispatch: calls the listeners of the event's name, newest first, that hear its window.
// The registry's name is bound outside the function, so that the function's source text does not
// show it. Each handler is called as the listener of an event of its own: one that throws keeps no
// other from running, and its error is reported as uncaught with its message and place, as for any
// DOM event listener (an error rethrown from this script would reach the page as "Script error.").
(function () {
  const registryName = __ORVALIA_REGISTRY_NAME__;
  Object.defineProperty(window, __ORVALIA_DISPATCH_NAME__, {
    value: (eventData) => {
      const registry = window[registryName];
      const listeners = (registry && registry[eventData.event]) || [];
      const caller = new EventTarget();
      let handler = null;
      caller.addEventListener('call', () => handler(eventData));
      for (let i = listeners.length - 1; i >= 0; i--) {
        const listener = listeners[i];
        if (listener.windowLabel === null || eventData.windowLabel === null ||
            listener.windowLabel === eventData.windowLabel) {
          eventData.id = listener.id;
          handler = listener.handler;
          caller.dispatchEvent(new Event('call'));
        }
      }
    },
  });
})();
