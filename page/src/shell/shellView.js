// A small stand-in for the main view: the current preset and a status line,
// with the same members the controller calls every frame. Every text goes in
// with textContent.
const SAY_MS = 4000;

export function createShellView(root, store, actions) {
  const doc = root.ownerDocument;
  const make = (tag, className, parent) => {
    const el = doc.createElement(tag);
    el.className = className;
    parent.appendChild(el);
    return el;
  };

  const panel = make('div', 'q-shell', root);
  const folder = make('div', 'q-shell-folder', panel);
  const name = make('div', 'q-shell-preset', panel);
  name.setAttribute('data-testid', 'preset-name');
  const status = make('div', 'q-shell-status', panel);
  status.setAttribute('role', 'status');
  status.setAttribute('aria-live', 'polite');

  let page = 'console';
  let said = '';
  let saidAt = -Infinity;

  const write = (el, text) => {
    if (el.textContent !== text) el.textContent = text;
  };

  function relabel() {
    const record = store.current();
    write(folder, record.c);
    write(name, record.n + (store.presetDirty ? ' •' : ''));
  }

  function statusText(frame) {
    if (performance.now() - saidAt < SAY_MS) return said;
    if (store.P._byp) return 'Bypassed';
    if (frame.hostBypass) return 'Bypassed by the host';
    if (frame.hostBpm > 0) {
      const bpm = String(Math.round(frame.hostBpm * 10) / 10);
      return 'Host · ' + bpm + ' BPM · ' + (frame.hostPlaying ? 'playing' : 'stopped');
    }
    return 'Drop a WAV on the window to audition your own loop';
  }

  store.onPreset(relabel);
  store.onUser(relabel);
  store.onChange((key, value, quiet) => {
    if (!quiet) relabel();
  });
  relabel();

  return {
    frame(frame, dt) {
      store.step(dt);
      write(status, statusText(frame));
    },
    say(text) {
      said = String(text);
      saidAt = performance.now();
      write(status, said);
    },
    relabel,
    setPage(next) {
      page = next === 'circuit' ? 'circuit' : 'console';
      panel.setAttribute('data-page', page);
    },
    actions,
  };
}
