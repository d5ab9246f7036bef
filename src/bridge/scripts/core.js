// The core block: callbacks, the queued call, links, drag regions, notifications and dialogs.
// Top-level documents only.
(function () {
  if (window.location !== window.parent.location) return;

  if (!Object.prototype.hasOwnProperty.call(window, '__KOVRA__')) {
    Object.defineProperty(window, '__KOVRA__', { value: {} });
  }
  const api = window.__KOVRA__;

  api.convertFileSrc = convertFileSrc;
  api.transformCallback = transformCallback;

  // Calls made before __KOVRA_IPC__ exists wait here, in call order.
  const queue = [];
  let polling = false;
  function sendWhenReady(send) {
    if (window.__KOVRA_IPC__) {
      send();
      return;
    }
    queue.push(send);
    if (polling) return;
    polling = true;
    const poll = setInterval(() => {
      if (!Object.prototype.hasOwnProperty.call(window, '__KOVRA_IPC__')) return;
      clearInterval(poll);
      while (queue.length) queue.shift()();
    }, 50);
  }

  window.__KOVRA_INVOKE__ = function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const { callback, error } = callbackPair(resolve, reject);
      if (typeof cmd === 'string') {
        args.cmd = cmd;
      } else if (typeof cmd === 'object' && cmd !== null) {
        args = cmd;
      } else {
        reject(new Error('Invalid argument type.'));
        return;
      }
      const message = { ...args, callback, error };
      sendWhenReady(() => window.__KOVRA_IPC__(message));
    });
  };

  function facility(module, message) {
    return window.__KOVRA_INVOKE__('kovra', { __kovraModule: module, message });
  }

  // Links that open a new window go to the system's handler instead.
  function watchLinks() {
    document.body.addEventListener('click', (event) => {
      let target = event.target;
      while (target != null) {
        if (target.matches && target.matches('a')) {
          const href = target.href || '';
          const base = document.querySelector('head base');
          const blank = target.target === '_blank' || (!target.target && base && base.target === '_blank');
          if (blank && /^(https?:\/\/|mailto:|tel:)/.test(href)) {
            facility('Shell', { cmd: 'open', path: href });
            event.preventDefault();
          }
          break;
        }
        target = target.parentElement;
      }
    }, true);
  }
  if (document.readyState === 'interactive' || document.readyState === 'complete') {
    watchLinks();
  } else {
    window.addEventListener('DOMContentLoaded', watchLinks, true);
  }

  // Drag regions move the window on a press and toggle maximize on a double press.
  document.addEventListener('mousedown', (event) => {
    if (!event.target.hasAttribute || !event.target.hasAttribute('data-kovra-drag-region')) return;
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const type = event.detail === 2 ? '__toggleMaximize' : 'startDragging';
    facility('Window', { cmd: 'manage', data: { cmd: { type } } });
  });

  // Web notifications become native ones.
  let permissionSettable = false;
  let permissionValue = 'default';
  function setPermission(value) {
    permissionSettable = true;
    window.Notification.permission = value;
    permissionSettable = false;
  }
  window.Notification = function Notification(title, options) {
    const opts = Object.assign({}, options || {}, { title });
    facility('Notification', { cmd: 'notification', options: opts });
  };
  window.Notification.requestPermission = function requestPermission() {
    return facility('Notification', { cmd: 'requestNotificationPermission' }).then((permission) => {
      setPermission(permission);
      return permission;
    });
  };
  Object.defineProperty(window.Notification, 'permission', {
    enumerable: true,
    get: () => permissionValue,
    set: (value) => {
      if (!permissionSettable) throw new Error('Readonly property');
      permissionValue = value;
    },
  });
  (function resolvePermission() {
    if (window.Notification.permission !== 'default') return;
    facility('Notification', { cmd: 'isNotificationPermissionGranted' }).then((granted) => {
      setPermission(granted === null ? 'default' : granted ? 'granted' : 'denied');
    }, () => {});
  })();

  window.alert = function alert(message) {
    facility('Dialog', { cmd: 'messageDialog', message: messageText(message) });
  };
  window.confirm = function confirm(message) {
    return facility('Dialog', { cmd: 'confirmDialog', message: messageText(message) });
  };
})();
