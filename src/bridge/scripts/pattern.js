// The bridge pattern: fixed and deep-frozen.
(function () {
  function deepFreeze(value) {
    for (const key of Reflect.ownKeys(value)) {
      const member = value[key];
      if (member && (typeof member === 'object' || typeof member === 'function')) deepFreeze(member);
    }
    return Object.freeze(value);
  }
  Object.defineProperty(window, '__KOVRA_PATTERN__', { value: deepFreeze(__ORVALIA_PATTERN__) });
})();
