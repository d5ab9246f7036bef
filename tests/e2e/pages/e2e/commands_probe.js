'use strict';
// The six application commands and the laravel:notify event as the page uses them. The first run
// leaves a token behind; the second run, of another client process, reads it back.
const api = window.__KOVRA__;
const settle = (promise) => promise.then((value) => ({ ok: value === undefined ? null : value }),
                                         (error) => ({ error: String(error) }));
const call = (name, args) => settle(api.invoke(name, args));

async function firstRun() {
  const out = {};
  out.unknown = await call('Save_sanctum_token', { token: 't' });
  out.missingToken = await call('save_sanctum_token', {});
  out.nullToken = await call('save_sanctum_token', { token: null });
  out.numberToken = await call('save_sanctum_token', { token: 1.5 });
  out.noTitleNoBody = await call('show_native_notification', {});
  out.numericBody = await call('show_native_notification', { title: 'never shown', body: 2 });
  out.enabledOne = await call('set_autostart', { enabled: 1 });
  out.enabledText = await call('set_autostart', { enabled: 'true' });

  out.loadBefore = await call('load_sanctum_token', { unrelated: 1 });
  out.clearBefore = await call('clear_sanctum_token');
  out.saveKey = await call('save_sanctum_token', { token: 'llave \u{1F511}', other: true });
  out.loadKey = await call('load_sanctum_token');
  out.saveTooLong = await call('save_sanctum_token', { token: 'x'.repeat(1281) });
  out.loadAfterTooLong = await call('load_sanctum_token');
  out.saveLongest = await call('save_sanctum_token', { token: '\u{1F511}'.repeat(640) });
  out.loadLongest = await call('load_sanctum_token');
  out.saveEmpty = await call('save_sanctum_token', { token: '' });
  out.loadEmpty = await call('load_sanctum_token');
  out.saveKept = await call('save_sanctum_token', { token: 'kept-for-the-next-run' });

  out.notifyCommand = await call('show_native_notification', { title: 'Tom & <Jerry>', body: 'a < b & "c"' });
  out.notifyEmpty = await call('show_native_notification', { title: '', body: '' });
  const { emit } = api.event;
  await emit('laravel:notify', { title: 'Event title', body: 'Event body', extra: 1 });
  await emit('laravel:notify', ['Pair title', 'Pair body']);
  for (const malformed of [undefined, {}, { title: 'only a title' }, { title: 'numeric body', body: 5 },
                           JSON.stringify({ title: 'inside a string', body: 'x' }), ['one'], ['a', 'b', 'c']]) {
    await emit('laravel:notify', malformed);
  }

  out.statusBefore = await call('get_autostart_status');
  out.autostartOn = await call('set_autostart', { enabled: true });
  out.statusOn = await call('get_autostart_status', [1, 2]);
  out.autostartOff = await call('set_autostart', { enabled: false });
  out.statusOff = await call('get_autostart_status');
  out.autostartOffAgain = await call('set_autostart', { enabled: false });
  return out;
}

async function secondRun() {
  const out = {};
  out.loadKept = await call('load_sanctum_token');
  out.notifyInstalled = await call('show_native_notification', { title: 'Installed copy', body: 'second run' });
  out.clear = await call('clear_sanctum_token');
  out.loadCleared = await call('load_sanctum_token');
  out.autostartOn = await call('set_autostart', { enabled: true });  // left on for the test to inspect
  out.statusOn = await call('get_autostart_status');
  return out;
}

function probe(name, steps) {
  steps().then((data) => report(name, data)).catch((error) => report('page-error', { message: String(error) }));
}

// With no Secret Service to reach, every vault command fails with the storage text.
async function noStore() {
  return {
    save: await call('save_sanctum_token', { token: 't' }),
    load: await call('load_sanctum_token'),
    clear: await call('clear_sanctum_token'),
  };
}

// Saves a token and asks for a toast, says so, then asks for the token until the Secret Service
// cannot be reached (the test ends the session bus meanwhile) and asks for one more toast.
async function busLoss() {
  report('bus-loss-before', {
    save: await call('save_sanctum_token', { token: 't' }),
    notify: await call('show_native_notification', { title: 'before', body: '' }),
  });
  for (let i = 0; i < 100; i += 1) {
    const load = await call('load_sanctum_token');
    if (load.error) return { load, notify: await call('show_native_notification', { title: 'after', body: '' }) };
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return { load: 'still reachable' };
}
