// Callback ids and the answer functions they name on window, and the text of a dialog's message;
// shared by the page API and the core block below.
function uid() {
  return window.crypto.getRandomValues(new Uint32Array(1))[0];
}

function transformCallback(callback, once = false) {
  // An id still in use is drawn again: among tens of thousands of calls in flight two random
  // 32-bit ids meet more often than not, and the later one would take the earlier one's answer.
  let identifier = uid();
  while (Object.prototype.hasOwnProperty.call(window, `_${identifier}`)) identifier = uid();
  const prop = `_${identifier}`;
  Object.defineProperty(window, prop, {
    value: (result) => {
      if (once) Reflect.deleteProperty(window, prop);
      return callback && callback(result);
    },
    writable: false,
    configurable: true,
  });
  return identifier;
}

// Two one-shot answer functions for one call: whichever runs first also removes the other.
function callbackPair(resolve, reject) {
  const callback = transformCallback((result) => {
    resolve(result);
    Reflect.deleteProperty(window, `_${error}`);
  }, true);
  const error = transformCallback((failure) => {
    reject(failure);
    Reflect.deleteProperty(window, `_${callback}`);
  }, true);
  return { callback, error };
}

function convertFileSrc(filePath, protocol = 'asset') {
  return __ORVALIA_PROTOCOL__ + '://' + protocol + '.localhost/' + encodeURIComponent(filePath);
}

// A dialog's message as text; none given is the empty text.
function messageText(message) {
  return message === undefined ? '' : String(message);
}
