// The page API object, window.__KOVRA__: calls, callbacks, events and the facility namespaces.
(function () {
  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const { callback, error } = callbackPair(resolve, reject);
      window.__KOVRA_IPC__({ cmd, callback, error, ...args });
    });
  }

  function send(module, message) {
    return invoke('kovra', { __kovraModule: module, message });
  }

  // ---- Events -------------------------------------------------------------------------------

  const KovraEvent = Object.freeze({
    WINDOW_RESIZED: 'kovra://resize',
    WINDOW_MOVED: 'kovra://move',
    WINDOW_CLOSE_REQUESTED: 'kovra://close-requested',
    WINDOW_CREATED: 'kovra://window-created',
    WINDOW_DESTROYED: 'kovra://destroyed',
    WINDOW_FOCUS: 'kovra://focus',
    WINDOW_BLUR: 'kovra://blur',
    WINDOW_SCALE_FACTOR_CHANGED: 'kovra://scale-change',
    WINDOW_THEME_CHANGED: 'kovra://theme-changed',
    WINDOW_FILE_DROP: 'kovra://file-drop',
    WINDOW_FILE_DROP_HOVER: 'kovra://file-drop-hover',
    WINDOW_FILE_DROP_CANCELLED: 'kovra://file-drop-cancelled',
    MENU: 'kovra://menu',
    CHECK_UPDATE: 'kovra://update',
    UPDATE_AVAILABLE: 'kovra://update-available',
    INSTALL_UPDATE: 'kovra://update-install',
    STATUS_UPDATE: 'kovra://update-status',
    DOWNLOAD_PROGRESS: 'kovra://update-download-progress',
  });

  function unlisten(event, eventId) {
    return send('Event', { cmd: 'unlisten', event, eventId });
  }

  function listenOn(windowLabel, event, handler) {
    return send('Event', { cmd: 'listen', event, windowLabel, handler: transformCallback(handler) })
      .then((eventId) => async () => unlisten(event, eventId));
  }

  function onceOn(windowLabel, event, handler) {
    return listenOn(windowLabel, event, (eventData) => {
      handler(eventData);
      unlisten(event, eventData.id).catch(() => {});
    });
  }

  function emitFrom(windowLabel, event, payload) {
    return send('Event', { cmd: 'emit', event, windowLabel, payload });
  }

  const event = Object.freeze({
    listen: (name, handler) => listenOn(null, name, handler),
    once: (name, handler) => onceOn(null, name, handler),
    emit: (name, payload) => emitFrom(undefined, name, payload),
    KovraEvent,
  });

  // ---- Facility namespaces --------------------------------------------------------------------

  const app = Object.freeze({
    getVersion: () => send('App', { cmd: 'getAppVersion' }),
    getName: () => send('App', { cmd: 'getAppName' }),
    getKovraVersion: () => send('App', { cmd: 'getKovraVersion' }),
    show: () => send('App', { cmd: 'show' }),
    hide: () => send('App', { cmd: 'hide' }),
  });

  const cli = Object.freeze({
    getMatches: () => send('Cli', { cmd: 'cliMatches' }),
  });

  const clipboard = Object.freeze({
    writeText: (text) => send('Clipboard', { cmd: 'writeText', data: text }),
    readText: () => send('Clipboard', { cmd: 'readText', data: null }),
  });

  const dialog = Object.freeze({
    open: (options = {}) => send('Dialog', { cmd: 'openDialog', options }),
    save: (options = {}) => send('Dialog', { cmd: 'saveDialog', options }),
    message: (message, options) => {
      const opts = typeof options === 'string' ? { title: options } : options || {};
      return send('Dialog', {
        cmd: 'messageDialog', message: messageText(message), title: opts.title, type: opts.type,
        buttonLabel: opts.okLabel,
      });
    },
    ask: (message, options) => {
      const opts = typeof options === 'string' ? { title: options } : options || {};
      return send('Dialog', {
        cmd: 'askDialog', message: messageText(message), title: opts.title, type: opts.type,
        buttonLabels: [opts.okLabel || 'Yes', opts.cancelLabel || 'No'],
      });
    },
    confirm: (message, options) => {
      const opts = typeof options === 'string' ? { title: options } : options || {};
      return send('Dialog', {
        cmd: 'confirmDialog', message: messageText(message), title: opts.title, type: opts.type,
        buttonLabels: [opts.okLabel || 'Ok', opts.cancelLabel || 'Cancel'],
      });
    },
  });

  function fsCommand(cmd) {
    return (path, options = {}) => send('Fs', { cmd, path, options });
  }
  const fs = Object.freeze({
    readTextFile: fsCommand('readTextFile'),
    readBinaryFile: fsCommand('readFile'),
    writeTextFile: (path, contents, options = {}) => send('Fs', { cmd: 'writeFile', path, contents, options }),
    writeBinaryFile: (path, contents, options = {}) => send('Fs', { cmd: 'writeFile', path, contents, options }),
    readDir: fsCommand('readDir'),
    createDir: fsCommand('createDir'),
    removeDir: fsCommand('removeDir'),
    removeFile: fsCommand('removeFile'),
    exists: fsCommand('exists'),
    copyFile: (source, destination, options = {}) => send('Fs', { cmd: 'copyFile', source, destination, options }),
    renameFile: (oldPath, newPath, options = {}) => send('Fs', { cmd: 'renameFile', oldPath, newPath, options }),
  });

  const globalShortcut = Object.freeze({
    register: (shortcut, handler) =>
      send('GlobalShortcut', { cmd: 'register', shortcut, handler: transformCallback(handler) }),
    registerAll: (shortcuts, handler) =>
      send('GlobalShortcut', { cmd: 'registerAll', shortcuts, handler: transformCallback(handler) }),
    isRegistered: (shortcut) => send('GlobalShortcut', { cmd: 'isRegistered', shortcut }),
    unregister: (shortcut) => send('GlobalShortcut', { cmd: 'unregister', shortcut }),
    unregisterAll: () => send('GlobalShortcut', { cmd: 'unregisterAll' }),
  });

  // HTTP: JSON is asked for as text and parsed here, so that a bad body is a clear failure.
  const ResponseType = Object.freeze({ JSON: 1, Text: 2, Binary: 3 });
  const Body = Object.freeze({
    json: (payload) => ({ type: 'Json', payload }),
    text: (payload) => ({ type: 'Text', payload }),
    bytes: (payload) => ({ type: 'Bytes', payload: Array.from(payload) }),
    form: (payload) => ({ type: 'Form', payload }),
  });
  class Client {
    constructor(id) {
      this.id = id;
    }
    drop() {
      return send('Http', { cmd: 'dropClient', client: this.id });
    }
    request(options) {
      const wantsJson = !options.responseType || options.responseType === ResponseType.JSON;
      const sent = Object.assign({}, options, { responseType: wantsJson ? ResponseType.Text : options.responseType });
      return send('Http', { cmd: 'httpRequest', client: this.id, options: sent }).then((response) => {
        response.ok = response.status >= 200 && response.status < 300;
        if (wantsJson) {
          if (response.data === '') {
            response.data = {};
          } else {
            try {
              response.data = JSON.parse(response.data);
            } catch (e) {
              if (response.ok) throw Error(`Failed to parse response \`${response.data}\` as JSON: ${e}`);
            }
          }
        }
        return response;
      });
    }
    get(url, options) { return this.request(Object.assign({ method: 'GET', url }, options)); }
    post(url, body, options) { return this.request(Object.assign({ method: 'POST', url, body }, options)); }
    put(url, body, options) { return this.request(Object.assign({ method: 'PUT', url, body }, options)); }
    patch(url, options) { return this.request(Object.assign({ method: 'PATCH', url }, options)); }
    delete(url, options) { return this.request(Object.assign({ method: 'DELETE', url }, options)); }
  }
  function getClient(options) {
    return send('Http', { cmd: 'createClient', options }).then((id) => new Client(id));
  }
  const http = Object.freeze({
    getClient,
    fetch: (url, options) => getClient().then((client) => client.request(Object.assign({ url, method: 'GET' }, options))),
    Body,
    Client,
    ResponseType,
  });

  const notification = Object.freeze({
    sendNotification: (options) =>
      send('Notification', { cmd: 'notification', options: typeof options === 'string' ? { title: options } : options }),
    requestPermission: () => send('Notification', { cmd: 'requestNotificationPermission' }),
    isPermissionGranted: () => send('Notification', { cmd: 'isNotificationPermissionGranted' }),
  });

  const os = Object.freeze({
    EOL: __ORVALIA_OS_NAME__ === 'windows' ? '\r\n' : '\n',
    platform: () => send('Os', { cmd: 'platform' }),
    version: () => send('Os', { cmd: 'version' }),
    type: () => send('Os', { cmd: 'osType' }),
    arch: () => send('Os', { cmd: 'arch' }),
    tempdir: () => send('Os', { cmd: 'tempdir' }),
    locale: () => send('Os', { cmd: 'locale' }),
  });

  const path = Object.freeze({
    sep: __ORVALIA_OS_NAME__ === 'windows' ? '\\' : '/',
    delimiter: __ORVALIA_OS_NAME__ === 'windows' ? ';' : ':',
    resolvePath: (path, directory) => send('Path', { cmd: 'resolvePath', path, directory }),
    resolve: (...paths) => send('Path', { cmd: 'resolve', paths }),
    normalize: (path) => send('Path', { cmd: 'normalize', path }),
    join: (...paths) => send('Path', { cmd: 'join', paths }),
    dirname: (path) => send('Path', { cmd: 'dirname', path }),
    extname: (path) => send('Path', { cmd: 'extname', path }),
    basename: (path, ext) => send('Path', { cmd: 'basename', path, ext }),
    isAbsolute: (path) => send('Path', { cmd: 'isAbsolute', path }),
  });

  const process = Object.freeze({
    exit: (exitCode = 0) => send('Process', { cmd: 'exit', exitCode }),
    relaunch: () => send('Process', { cmd: 'relaunch' }),
  });

  class Command {
    constructor(program, args = [], options = {}) {
      this.program = program;
      this.args = typeof args === 'string' ? [args] : args;
      this.options = options;
    }
    execute() {
      return send('Shell', { cmd: 'executeAndReturn', program: this.program, args: this.args, options: this.options });
    }
    spawn() {
      return send('Shell', {
        cmd: 'execute', program: this.program, args: this.args, options: this.options,
        onEventFn: transformCallback(() => {}),
      });
    }
  }
  const shell = Object.freeze({
    open: (path, openWith) => send('Shell', { cmd: 'open', path, with: openWith }),
    Command,
  });

  // The updater speaks through events: the native side checks on "kovra://update" and reports
  // through "kovra://update-status".
  function onUpdaterEvent(handler) {
    return event.listen(KovraEvent.STATUS_UPDATE, (data) => handler(data && data.payload));
  }
  function checkUpdate() {
    return new Promise((resolve, reject) => {
      let stops = [];
      const finish = (fn, value) => {
        stops.forEach((stop) => stop());
        fn(value);
      };
      Promise.all([
        event.once(KovraEvent.UPDATE_AVAILABLE, (data) =>
          finish(resolve, { manifest: data.payload, shouldUpdate: true })),
        onUpdaterEvent((status) => {
          if (status && status.error) finish(reject, status.error);
          else if (status && status.status === 'UPTODATE') finish(resolve, { shouldUpdate: false });
        }),
      ]).then((unlisteners) => {
        stops = unlisteners;
        return event.emit(KovraEvent.CHECK_UPDATE);
      }).catch(reject);
    });
  }
  function installUpdate() {
    return new Promise((resolve, reject) => {
      onUpdaterEvent((status) => {
        if (status && status.error) reject(status.error);
        else if (status && status.status === 'DONE') resolve();
      }).then(() => event.emit(KovraEvent.INSTALL_UPDATE)).catch(reject);
    });
  }
  const updater = Object.freeze({ checkUpdate, installUpdate, onUpdaterEvent });

  // Window handles address a window by its label; every request goes through "manage".
  function manage(label, type, payload) {
    return send('Window', { cmd: 'manage', data: { label, cmd: { type, payload } } });
  }
  class WebviewWindow {
    constructor(label) {
      this.label = label;
    }
    listen(name, handler) { return listenOn(this.label, name, handler); }
    once(name, handler) { return onceOn(this.label, name, handler); }
    emit(name, payload) { return emitFrom(this.label, name, payload); }
  }
  const windowRequests = [
    'scaleFactor', 'innerPosition', 'outerPosition', 'innerSize', 'outerSize', 'isFullscreen', 'isMinimized',
    'isMaximized', 'isFocused', 'isDecorated', 'isResizable', 'isMaximizable', 'isMinimizable', 'isClosable',
    'isVisible', 'title', 'theme', 'center', 'requestUserAttention', 'maximize', 'unmaximize', 'toggleMaximize',
    'minimize', 'unminimize', 'show', 'hide', 'close', 'setFocus', 'startDragging', 'print',
  ];
  for (const type of windowRequests) {
    WebviewWindow.prototype[type] = function () { return manage(this.label, type); };
  }
  const windowSetters = [
    'setResizable', 'setMaximizable', 'setMinimizable', 'setClosable', 'setTitle', 'setDecorations',
    'setAlwaysOnTop', 'setContentProtected', 'setSize', 'setMinSize', 'setMaxSize', 'setPosition',
    'setFullscreen', 'setIcon', 'setSkipTaskbar', 'setCursorGrab', 'setCursorVisible', 'setCursorIcon',
    'setCursorPosition', 'setIgnoreCursorEvents',
  ];
  for (const type of windowSetters) {
    WebviewWindow.prototype[type] = function (payload) { return manage(this.label, type, payload); };
  }
  const metadata = window.__KOVRA_METADATA__;
  const currentLabel = metadata.__currentWindow.label;
  const windowNamespace = Object.freeze({
    appWindow: new WebviewWindow(currentLabel),
    getCurrent: () => new WebviewWindow(currentLabel),
    getAll: () => metadata.__windows.map((w) => new WebviewWindow(w.label)),
    currentMonitor: () => manage(currentLabel, 'currentMonitor'),
    primaryMonitor: () => manage(currentLabel, 'primaryMonitor'),
    availableMonitors: () => manage(currentLabel, 'availableMonitors'),
    WebviewWindow,
  });

  window.__KOVRA__ = {
    invoke,
    transformCallback,
    convertFileSrc,
    kovra: Object.freeze({
      invoke,
      transformCallback,
      convertFileSrc: (...args) => window.__KOVRA__.convertFileSrc(...args),
    }),
    event,
    app,
    cli,
    clipboard,
    dialog,
    fs,
    globalShortcut,
    http,
    notification,
    os,
    path,
    process,
    shell,
    updater,
    window: windowNamespace,
  };
})();
