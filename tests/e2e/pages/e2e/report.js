// Test pages post their results here; the e2e harness waits for them (Servers.wait_for_report).
// report(name, data) posts {name, data}; an uncaught page error is posted as report 'page-error'.
'use strict';

// A failed post is tried again: the web engine can lose a load when a test takes a service away
// from under the client (its network process reconnects), and the result must still arrive.
window.report = async (name, data) => {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await fetch('/__report', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ name, data }),
        cache: 'no-store',
      });
    } catch (error) {
      if (attempt === 5) throw error;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
};

window.addEventListener('error', (event) =>
  window.report('page-error', { message: event.message, source: event.filename, line: event.lineno }));
