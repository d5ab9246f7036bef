// The demo login page: each button calls the native side through window.__KOVRA__ when the client
// provides it, and says "not available" otherwise (for example in a plain browser).
'use strict';

const bridge = () => window.__KOVRA__;
const bridgeAvailable = () => typeof bridge()?.invoke === 'function';

// A page call of a command, or of a built-in facility group.
const command = (name, args = {}) => (kovra) => kovra.invoke(name, args);
const facility = (group, message) => (kovra) => kovra.invoke('kovra', { __kovraModule: group, message });
const windowRequest = (type) => facility('Window', { cmd: 'manage', data: { cmd: { type } } });
const emit = (event, payload) => (kovra) =>
  kovra.event?.emit ? kovra.event.emit(event, payload) : facility('Event', { cmd: 'emit', event, payload })(kovra);

const field = (id) => document.getElementById(id).value;
const notification = () => ({ title: field('notify-title'), body: field('notify-body') });

const actions = {
  'save-token': () => command('save_sanctum_token', { token: field('token') }),
  'load-token': () => command('load_sanctum_token'),
  'clear-token': () => command('clear_sanctum_token'),
  'notify-command': () => command('show_native_notification', notification()),
  'notify-event': () => emit('laravel:notify', notification()),
  'autostart-on': () => command('set_autostart', { enabled: true }),
  'autostart-off': () => command('set_autostart', { enabled: false }),
  'autostart-status': () => command('get_autostart_status'),
  minimize: () => windowRequest('minimize'),
  'toggle-maximize': () => windowRequest('toggleMaximize'),
  close: () => windowRequest('close'),
  'open-address': () => (kovra) => kovra.shell.open(field('open-address')),
  ask: () => (kovra) => kovra.dialog.ask('¿Te gusta la demo?', { title: 'Pregunta', okLabel: 'Sí', cancelLabel: 'No' }),
  'facility-notification': () => (kovra) => kovra.notification.sendNotification(notification()),
  'http-get': () => async (kovra) => {
    const client = await kovra.http.getClient();
    const response = await client.get(`${location.origin}/login`, { responseType: kovra.http.ResponseType.Text });
    await client.drop();
    return { status: response.status, contentType: response.headers['content-type'], bytes: response.data.length };
  },
  'http-foreign': () => async (kovra) => (await kovra.http.getClient()).get('https://foreign.test/'),
  'window-facts': () => async (kovra) => {
    const w = kovra.window.appWindow;
    const [position, size, scale, maximized] =
      await Promise.all([w.outerPosition(), w.outerSize(), w.scaleFactor(), w.isMaximized()]);
    return { position, size, scale, maximized };
  },
  'check-update': () => emit('kovra://update'),
};

function show(output, kind, text) {
  if (!output) return;
  output.dataset.kind = kind;
  output.textContent = text;
}

async function run(button) {
  const output = button.closest('section')?.querySelector('output') ?? document.querySelector('#window output');
  if (!bridgeAvailable()) {
    show(output, 'unavailable', 'No disponible: el puente nativo (window.__KOVRA__) no está activo en esta página.');
    return;
  }
  show(output, 'pending', '…');
  try {
    const answer = await actions[button.dataset.action]()(bridge());
    show(output, 'ok', answer === undefined || answer === null ? 'Hecho' : JSON.stringify(answer));
  } catch (error) {
    show(output, 'error', `Error: ${error?.message ?? error}`);
  }
}

function visitsFromCookie() {
  const entry = document.cookie.split('; ').find((part) => part.startsWith('orvalia_visits='));
  return entry ? entry.split('=')[1] : '—';
}

async function describeClient() {
  document.getElementById('user-agent').textContent = navigator.userAgent;
  document.getElementById('visits').textContent = visitsFromCookie();
  const state = document.getElementById('bridge-state');
  const version = document.getElementById('app-version');
  if (!bridgeAvailable()) {
    state.innerHTML = '<span class="badge off">no disponible</span>';
    version.textContent = '—';
    return;
  }
  state.innerHTML = '<span class="badge on">disponible</span>';
  try {
    const kovra = bridge();
    const [name, number] = await Promise.all([
      facility('App', { cmd: 'getAppName' })(kovra), facility('App', { cmd: 'getAppVersion' })(kovra)]);
    version.textContent = `${name} ${number}`;
  } catch (error) {
    version.innerHTML = '<span class="badge off">no disponible</span>';
    version.title = String(error?.message ?? error);
  }
}

// What the updater reports: its status, and the download's progress piece by piece.
function followUpdates() {
  const listen = bridge()?.event?.listen;
  if (typeof listen !== 'function') return;
  const output = document.querySelector('#updater output');
  let received = 0;
  listen('kovra://update-status', (event) => {
    const { status, error } = event.payload;
    const kind = status === 'ERROR' ? 'error' : 'ok';
    const text = {
      UPTODATE: 'Estado: UPTODATE — no hay una versión más nueva.',
      DOWNLOADED: `Estado: DOWNLOADED — ${received} bytes descargados; verificando la firma…`,
      ERROR: `Estado: ERROR — ${error}`,
    }[status] ?? `Estado: ${JSON.stringify(event.payload)}`;
    show(output, kind, text);
    if (status !== 'DOWNLOADED') received = 0;
  }).catch(() => {});
  listen('kovra://update-download-progress', (event) => {
    const { chunkLength, contentLength } = event.payload;
    received += chunkLength;
    show(output, 'pending', `Descargando: ${received} de ${contentLength ?? '?'} bytes`);
  }).catch(() => {});
}

document.addEventListener('click', (event) => {
  const button = event.target.closest('button[data-action]');
  if (button) run(button);
});

describeClient();
followUpdates();

// Tells the demo server that the page has loaded; the tests and the start-up benchmark time it.
window.addEventListener('load', () => {
  fetch('/__beacon?page=login', { cache: 'no-store' }).catch(() => {});
});
