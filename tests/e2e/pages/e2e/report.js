// Test pages post their results here; the e2e harness waits for them (Servers.wait_for_report).
// report(name, data) posts {name, data}; an uncaught page error is posted as report 'page-error'.
'use strict';

window.report = (name, data) =>
  fetch('/__report', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name, data }),
    cache: 'no-store',
  });

window.addEventListener('error', (event) =>
  window.report('page-error', { message: event.message, source: event.filename, line: event.lineno }));
