// The page's spine: owns the store, the undo history and MIDI learn, batches
// changes to the native side once per drawn frame, keeps the native copy of
// the page state current and applies what the native side sends. The only
// module that talks to window.__JUCE__.
import { PARAM_KEYS, HOST_PARAM_KEYS, optionCount, toNormalised, fromNormalised } from '../model/params.js';
import { FACTORY_PRESETS, FACTORY_COUNT } from '../model/presets.js';
import { isPlainObject, userPresetText } from '../model/records.js';
import { roundStep } from '../model/rounding.js';
import { ParamStore } from '../store/paramStore.js';
import { UndoHistory } from '../store/undoHistory.js';
import { MidiLearn } from '../store/midiLearn.js';
import { decodeScope } from './scope.js';
import { initialViewFrame, takeTransport, takeFreshMeters, decayMeters } from './viewFrame.js';
import { createMainView } from '../views/main/mainView.js';
import { loadBrowserPresets, saveBrowserPresets } from './browserPresets.js';
import { uiStateText } from './uiState.js';
import { EVENTS, MSG } from '../protocol.js';

export const UI_STATE_DELAY_MS = 300;
const MIN_DRAW_GAP_MS = 12;
const HELD_DRAW_GAP_MS = 120;

export function getBackend() {
  const backend = globalThis.window?.__JUCE__?.backend;
  return backend && typeof backend.emitEvent === 'function' ? backend : null;
}

export function sendToNative(message) {
  getBackend()?.emitEvent(EVENTS.page, message);
}

// Listens to the native events and then says "ready". Without a
// backend, frames come through the window hook instead.
export function connectNative(handlers) {
  const backend = getBackend();
  if (!backend || typeof backend.addEventListener !== 'function') {
    window.__quillmereFrame = (frame) => handlers.frame(frame);
    return false;
  }
  backend.addEventListener(EVENTS.frame, (payload) => handlers.frame(payload));
  backend.addEventListener(EVENTS.presets, (payload) => handlers.presets(payload));
  backend.addEventListener(EVENTS.restore, (payload) => handlers.restore(payload));
  backend.addEventListener(EVENTS.loopError, (payload) => handlers.loopError?.(payload));
  backend.addEventListener(EVENTS.droppedFile, (payload) => handlers.droppedFile?.(payload));
  sendToNative({ type: MSG.ready });
  return true;
}

// The window's open function sends https addresses to the native side and
// never opens a browsing context inside the web view.
export function installOpenHook() {
  window.open = (url) => {
    const text = String(url);
    if (text.startsWith('https://')) sendToNative({ type: MSG.openExternal, url: text });
    return null;
  };
  document.documentElement.setAttribute('data-theme', 'light');
}

const finite = (x) => typeof x === 'number' && Number.isFinite(x);

export function windowSizeFor(size) {
  const width = size === 's' ? 900 : size === 'm' ? 1200 : 1600;
  return { width, height: Math.floor((width * 760) / 1200 + 28 + 0.5) };
}

export function createPageController(root, host, options = {}) {
  const createView = options.createView ?? createMainView;
  const now = options.now ?? (() => performance.now());
  const requestFrame = options.requestFrame ?? ((cb) => requestAnimationFrame(cb));
  const cancelFrame = options.cancelFrame ?? ((id) => cancelAnimationFrame(id));
  const storage = options.storage ?? globalThis.localStorage;

  const store = new ParamStore();
  const undo = new UndoHistory(store);
  const midi = new MidiLearn({ storage, navigator: options.navigator ?? globalThis.navigator });
  const backend = getBackend();

  let loopBpm = 0;
  let applyingHost = false;
  let restoring = false;
  let pendingParams = {};
  let pendingHostParams = {};
  let uiStateTimer = null;
  let lastUiStateText = '';
  const viewFrame = initialViewFrame();
  let beatSync = null;
  let pendingHits = [];
  let lastFrameTime = 0;
  let lastDrawTime = 0;
  let drawnOnce = false;
  let frameRequest = null;
  let disposed = false;

  function scheduleUiState() {
    if (uiStateTimer !== null) return;
    uiStateTimer = setTimeout(() => {
      uiStateTimer = null;
      const text = uiStateText(store, midi, undo);
      if (text === lastUiStateText) return;
      lastUiStateText = text;
      sendToNative({ type: MSG.uiState, json: text });
    }, UI_STATE_DELAY_MS);
  }

  function queueChange(key, value) {
    if (key === '_byp') {
      sendToNative({ type: MSG.bypass, on: Boolean(value) });
      return;
    }
    if (applyingHost || restoring) return;
    undo.note();
    pendingParams[key] = value;
    pendingHostParams[key] = toNormalised(key, value);
  }

  function flushValues() {
    if (Object.keys(pendingParams).length) {
      const p = pendingParams;
      pendingParams = {};
      sendToNative({ type: MSG.params, p });
    }
    if (Object.keys(pendingHostParams).length) {
      const values = pendingHostParams;
      pendingHostParams = {};
      sendToNative({ type: MSG.hostParam, values });
    }
  }

  const actions = {
    toggleLearn: () => midi.toggle(),
    isLearning: () => midi.learning,
    learnMap: () => midi.map,
    undo: () => undo.undo(),
    redo: () => undo.redo(),
    canUndo: () => undo.canUndo(),
    canRedo: () => undo.canRedo(),
    toggleAB: () => undo.toggleAB(),
    abSlot: () => undo.slot,
    loops: host.loops,
    play: () => host.play(),
    stop: () => host.stop(),
    loopName: () => host.name(),
    loopBusy: () => host.busy(),
    savePreset(name) {
      if (backend) {
        sendToNative({ type: MSG.presetSave, name, json: userPresetText(name, store.snapshot(name).p) });
        return;
      }
      const lower = String(name).toLowerCase();
      const list = loadBrowserPresets(storage).filter((r) => !(isPlainObject(r) && String(r.n).toLowerCase() === lower));
      list.push(store.snapshot(name));
      saveBrowserPresets(list, storage);
      store.setUser(list);
    },
    deletePreset(name) {
      if (backend) {
        sendToNative({ type: MSG.presetDelete, name });
        return;
      }
      const list = loadBrowserPresets(storage).filter((r) => !(isPlainObject(r) && r.n === name));
      saveBrowserPresets(list, storage);
      store.setUser(list);
    },
    midiCount: () => Object.keys(midi.map).length,
    clearMidi() {
      midi.setMap({});
      scheduleUiState();
    },
  };
  if (backend) {
    actions.revealPresets = () => sendToNative({ type: MSG.presetReveal });
    actions.setWindow = (size) => sendToNative({ type: MSG.resizeEditor, ...windowSizeFor(size) });
  }

  const view = createView(root, store, actions);
  if (!backend) store.setUser(loadBrowserPresets(storage));
  undo.onApply = () => {
    view.relabel();
    scheduleUiState();
  };

  function onKeyDown(event) {
    if (event.key === 'Escape' && midi.learning) {
      event.preventDefault();
      midi.toggle();
      return;
    }
    if (event.key !== '1' && event.key !== '2') return;
    if (event.metaKey || event.ctrlKey || event.altKey) return;
    const target = event.target;
    if (target instanceof Element && (target.closest('input, textarea, select') || target.isContentEditable)) return;
    event.preventDefault();
    view.setPage(event.key === '1' ? 'console' : 'circuit');
  }
  window.addEventListener('keydown', onKeyDown);

  midi.onNote = (text) => view.say(text);
  midi.onValue = (key, v) => {
    const count = optionCount(key);
    store.set(key, count ? roundStep(v * (count - 1)) : v);
  };
  midi.onProgram = (n) => store.loadPreset(n % FACTORY_COUNT);
  midi.onMapChange = () => scheduleUiState();

  function onPointerDown(event) {
    if (!midi.learning) return;
    const el = event.target instanceof Element ? event.target.closest('[data-k]') : null;
    if (!el || !root.contains(el)) return;
    event.stopPropagation();
    event.preventDefault();
    midi.target(el.getAttribute('data-k'));
  }
  root.addEventListener('pointerdown', onPointerDown, true);

  store.onChange((key, value) => {
    queueChange(key, value);
    scheduleUiState();
  });
  store.onPreset(() => {
    undo.note();
    scheduleUiState();
  });

  function drawFrame(time) {
    const dt = drawnOnce ? Math.min(0.1, (time - lastDrawTime) / 1000) : 1 / 60;
    drawnOnce = true;
    lastDrawTime = time;
    viewFrame.beat = beatSync
      ? beatSync.beat + ((time - beatSync.time) / 1000) * (viewFrame.bpm / 60)
      : viewFrame.beat + dt * (viewFrame.bpm / 60);
    viewFrame.hits = pendingHits;
    pendingHits = [];
    view.frame(viewFrame, dt);
    viewFrame.glitches = 0;
    flushValues();
  }

  function animate() {
    if (disposed) return;
    const time = now();
    if (!drawnOnce || time - lastDrawTime > MIN_DRAW_GAP_MS) drawFrame(time);
    frameRequest = requestFrame(animate);
  }
  frameRequest = requestFrame(animate);

  function onFrame(frame) {
    if (!isPlainObject(frame)) return;
    lastFrameTime = now();

    if (Array.isArray(frame.host) && frame.host.length) {
      applyingHost = true;
      try {
        for (const entry of frame.host) {
          if (!isPlainObject(entry) || !HOST_PARAM_KEYS.includes(entry.t) || !finite(entry.v)) continue;
          store.set(entry.t, fromNormalised(entry.t, entry.v), { silent: true });
        }
      } finally {
        applyingHost = false;
      }
      undo.rebase();
    }

    takeTransport(viewFrame, frame, loopBpm);
    if (frame.fresh === true) {
      const beat = takeFreshMeters(viewFrame, frame, pendingHits);
      if (beat !== null) beatSync = { beat, time: lastFrameTime };
    } else {
      decayMeters(viewFrame);
    }

    if (frame.scope !== undefined && frame.scopeN !== undefined) {
      const scope = decodeScope(frame.scope, frame.scopeN);
      if (scope) [viewFrame.scopeL, viewFrame.scopeR] = scope;
    }

    if (lastFrameTime - lastDrawTime > HELD_DRAW_GAP_MS) drawFrame(lastFrameTime);
  }

  function applyState(state) {
    // A running glide would overwrite the restored values.
    store.stopGlides();
    const p = isPlainObject(state.p) ? state.p : {};
    for (const key of PARAM_KEYS) {
      if (Object.hasOwn(p, key) && finite(p[key])) store.set(key, p[key], { silent: true });
    }
    const preset = state.preset;
    if (Number.isInteger(preset) && preset >= 0 && preset < FACTORY_COUNT) {
      store.setPresetState(preset, FACTORY_PRESETS.presets[preset].n, store.presetDirty);
    } else if (preset === -1 && typeof state.presetName === 'string' && state.presetName !== '') {
      store.setPresetState(-1, state.presetName, store.presetDirty);
    }
    store.presetDirty = Boolean(state.dirty);
    if (state.midi !== undefined) midi.setMap(state.midi);
    undo.setAbState(state.ab);
  }

  function onRestore(text) {
    let state = null;
    try {
      state = JSON.parse(text);
    } catch {
      state = null;
    }
    if (isPlainObject(state)) {
      restoring = true;
      try {
        applyState(state);
      } finally {
        restoring = false;
      }
    }
    view.say('Session restored · ' + store.current().n + (store.presetDirty ? ' (edited)' : ''));
    view.relabel();
    undo.rebase();
    flushValues();
  }

  return {
    store,
    undo,
    midi,
    view,
    setLoopBpm(bpm) {
      loopBpm = finite(bpm) && bpm > 0 ? bpm : 0;
    },
    onFrame,
    onRestore,
    onUserPresets(list) {
      store.setUser(list);
    },
    dispose() {
      disposed = true;
      if (frameRequest !== null) cancelFrame(frameRequest);
      clearTimeout(uiStateTimer);
      window.removeEventListener('keydown', onKeyDown);
      root.removeEventListener('pointerdown', onPointerDown, true);
    },
  };
}
