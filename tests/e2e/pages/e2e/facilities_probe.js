// Probes the built-in facilities from the page. At load it reports what needs no help from the test
// ('facilities-app', 'facilities-shell', 'facilities-http'); then it runs the test's commands, read
// from /e2e/facilities-command (a canned route the test replaces), and reports each as
// 'facilities-command-<id>'.
'use strict';

const kovra = window.__KOVRA__;
const facility = (group, message) => kovra.invoke('kovra', { __kovraModule: group, message });
const manage = (type, label) => facility('Window', { cmd: 'manage', data: { label, cmd: { type } } });
const APP = 'https://app.orvalia.test';

// A promise's outcome as data: {ok: value} or {error: text}.
const outcome = (promise) => Promise.resolve(promise).then(
  (value) => ({ ok: value === undefined ? null : value }),
  (error) => ({ error: typeof error === 'string' ? error : String(error && error.message || error) }));

async function probeApp() {
  return {
    version: await outcome(kovra.app.getVersion()),
    name: await outcome(kovra.app.getName()),
    kovraVersion: await outcome(kovra.app.getKovraVersion()),
    show: await outcome(kovra.app.show()),
    getVersion: await outcome(facility('App', { cmd: 'getVersion' })),
    fs: await outcome(kovra.fs.exists('/etc/hostname')),
    fsLower: await outcome(facility('fs', { cmd: 'exists', path: '/etc/hostname' })),
    clipboard: await outcome(kovra.clipboard.readText()),
    createWebview: await outcome(facility('Window', { cmd: 'createWebview', data: { options: { label: 'x' } } })),
    setTitle: await outcome(kovra.window.appWindow.setTitle('nope')),
    setMaximizable: await outcome(kovra.window.appWindow.setMaximizable(false)),
    isMaximized: await outcome(kovra.window.appWindow.isMaximized()),
    otherLabel: await outcome(new kovra.window.WebviewWindow('other').isVisible()),
    alert: String(window.alert('not shown')),
    message: await outcome(kovra.dialog.message('not shown either')),
    confirm: await outcome(window.confirm('nor this')),
    open: await outcome(kovra.dialog.open()),
    permission: window.Notification.permission,
    requestPermission: await outcome(window.Notification.requestPermission()),
    notification: await outcome(kovra.notification.sendNotification({ title: 'Facility', body: 'from the page' })),
    execute: await outcome(new kovra.shell.Command('sh', ['-c', 'true']).execute()),
  };
}

const ODD_ADDRESS = `${APP}/open this/"quoted" 'single';semi?x=1&y=$(z)`;

async function probeShell() {
  return {
    mailto: await outcome(kovra.shell.open('mailto:ab@example.org')),
    odd: await outcome(kovra.shell.open(ODD_ADDRESS)),
    withOpener: await outcome(kovra.shell.open(`${APP}/with-firefox`, 'firefox')),
    oneLetter: await outcome(kovra.shell.open('mailto:a')),
    unknownOpener: await outcome(kovra.shell.open('mailto:a', 'bash')),
    file: await outcome(kovra.shell.open('file:///etc/passwd')),
  };
}

async function probeHttp() {
  const { http } = kovra;
  const client = await http.getClient({ maxRedirections: 3, connectTimeout: 10 });
  const request = (options) => outcome(client.request(options));
  const out = {
    clientId: typeof client.id,
    json: await request({ method: 'GET', url: `${APP}/e2e/http/json`, query: { q: 'a b&c' } }),
    text: await request({ method: 'GET', url: `${APP}/e2e/http/text`, responseType: http.ResponseType.Text }),
    bytes: await request({ method: 'GET', url: `${APP}/e2e/http/text`, responseType: http.ResponseType.Binary }),
    postJson: await request({ method: 'POST', url: `${APP}/__echo`, body: http.Body.json({ a: [1, 'é'] }),
                              headers: { 'X-Probe': 'yes' } }),
    postText: await request({ method: 'POST', url: `${APP}/__echo`, body: http.Body.text('plain text') }),
    postBytes: await request({ method: 'POST', url: `${APP}/__echo`, body: http.Body.bytes([0, 1, 254, 255]),
                               responseType: http.ResponseType.JSON }),
    postForm: await request({ method: 'POST', url: `${APP}/__echo`, body: http.Body.form({ name: 'Ana', city: 'Lima' }) }),
    foreign: await request({ method: 'GET', url: 'https://foreign.test/e2e/http/json' }),
    plainHttp: await request({ method: 'GET', url: 'http://app.orvalia.test/e2e/http/json' }),
    apex: await request({ method: 'GET', url: 'https://orvalia.test/e2e/http/json' }),
    notDropped: await request({ method: 'POST', url: `${APP}/__echo`,
                                body: http.Body.form({ file: { file: '/etc/hostname' } }) }),
  };
  await client.drop();
  out.dropped = await request({ method: 'GET', url: `${APP}/e2e/http/json` });
  out.droppedForeign = await request({ method: 'GET', url: 'https://foreign.test/e2e/http/json' });
  return out;
}

// Everything the Window group reports about this window.
async function windowFacts() {
  const w = kovra.window;
  const names = ['scaleFactor', 'innerPosition', 'outerPosition', 'innerSize', 'outerSize', 'isFullscreen',
    'isMinimized', 'isMaximized', 'isFocused', 'isDecorated', 'isResizable', 'isVisible', 'title', 'theme'];
  const facts = {};
  for (const name of names) facts[name] = (await outcome(w.appWindow[name]())).ok;
  facts.currentMonitor = (await outcome(w.currentMonitor())).ok;
  facts.primaryMonitor = (await outcome(w.primaryMonitor())).ok;
  facts.availableMonitors = (await outcome(w.availableMonitors())).ok;
  return facts;
}

// The file most recently dropped on the window.
let dropped = null;
kovra.event.listen('kovra://file-drop', (event) => { dropped = event.payload[0]; });

async function sendDropped() {
  for (let i = 0; i < 100 && dropped === null; i++) await new Promise((resolve) => setTimeout(resolve, 100));
  const client = await kovra.http.getClient();
  const { Body } = kovra.http;
  const post = (form) => outcome(client.post(`${APP}/__echo`, Body.form(form)));
  return {
    path: dropped,
    form: await post({ note: 'hola', upload: { file: dropped, mime: 'text/plain', fileName: 'nota.txt' } }),
    parent: await post({ upload: { file: dropped.replace(/\/([^/]*)\/([^/]*)$/, '/$1/../$1/$2') } }),
  };
}

const commands = {
  query: () => windowFacts(),
  manage: async (command) => {
    const answers = [];
    for (const type of command.types) answers.push(await outcome(manage(type)));
    return answers;
  },
  ask: (command) => outcome(kovra.dialog.ask(command.message, command.options)),
  sendDropped: () => sendDropped(),
};

async function followCommands() {
  let done = 0;
  for (;;) {
    let command = null;
    try {
      const response = await fetch('/e2e/facilities-command', { cache: 'no-store' });
      if (response.ok) command = await response.json();
    } catch (e) { /* not yet */ }
    if (command && command.id > done) {
      done = command.id;
      const result = await commands[command.action](command);
      await report(`facilities-command-${command.id}`, result);
    } else {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

(async () => {
  await report('facilities-app', await probeApp());
  await report('facilities-shell', await probeShell());
  await report('facilities-http', await probeHttp());
  await followCommands();
})().catch((e) => report('page-error', { message: String(e && e.stack || e) }));
