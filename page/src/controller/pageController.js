// The page's spine: owns the store, the undo history and MIDI learn, batches
// changes to the native side once per drawn frame, keeps the native copy of
// the page state current and applies what the native side sends. The only
// module that talks to window.__JUCE__.
import { HOST_PARAM_KEYS, optionCount, fromNormalised, toNormalised } from '../model/params.js';
import { FACTORY_COUNT } from '../model/presets.js';
import { isPlainObject } from '../model/records.js';
import { roundStep } from '../model/rounding.js';
import { ParamStore } from '../store/paramStore.js';
import { UndoHistory } from '../store/undoHistory.js';
import { MidiLearn } from '../store/midiLearn.js';
import { createFrameIntake } from './frameIntake.js';
import { createMainView } from '../views/main/mainView.js';
import { windowSizeOf } from '../views/utilities/gripSize.js';
import { loadBrowserPresets } from './browserPresets.js';
import { uiStateText } from './uiState.js';
import { createOutbox } from './outbox.js';
import { applySessionState, parseSessionState } from './restoreState.js';
import { learnPointerHandler, pageKeyHandler } from './pageInput.js';
import { presetActions } from './presetActions.js';
import { createPresetList, unlistedCount } from './presetList.js';
import { EVENTS, LIMITS, MSG, megabytes } from '../protocol.js';
import { createDrawLoop } from './drawLoop.js';
import { createNativeAreas, getNativeBridge } from './nativeAreas.js';

export { UI_STATE_DELAY_MS } from './outbox.js';
// Input that can change what the view shows without an edit (learn mode, a
// page, a menu): at rest it wakes the loop, so the change shows on the next
// animation frame rather than at the still timer.
const INPUT_EVENTS = ['pointerdown', 'click', 'keydown', 'change'];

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
  backend.addEventListener(EVENTS.presetResult, (payload) => handlers.presetResult?.(payload));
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

export function unlistedText(count) {
  const presets = count === 1 ? '1 user preset' : `${count} user presets`;
  return `${presets} not listed: the list holds at most ${megabytes(LIMITS.presetListBytes)}`;
}

// Host automation from a frame into the store, silently: it is the host's own
// change and goes back to nobody. The host holds a value in single precision:
// one that is the page's own value at that precision is the page's value, and
// the page keeps its exact one (a preset's 0.385 read back as 0.38499999 showed
// 38 % after a reopen where it had shown 39 %).
function applyHostValues(store, entries) {
  for (const entry of entries) {
    if (!isPlainObject(entry) || !HOST_PARAM_KEYS.includes(entry.t) || !finite(entry.v)) continue;
    const current = store.P[entry.t];
    const same = Math.fround(toNormalised(entry.t, current)) === Math.fround(entry.v);
    store.set(entry.t, same ? current : fromNormalised(entry.t, entry.v), { silent: true });
  }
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
  // The largest editor the screen has room for, as the native side last said.
  let windowRoom = null;
  let applyingHost = false;
  let restoring = false;
  const outbox = createOutbox(sendToNative, () => uiStateText(store, midi, undo));
  const scheduleUiState = () => outbox.scheduleUiState();
  const intake = createFrameIntake();
  // What the view said at its last draw; plan.frames false: frames with sound
  // change nothing the page draws itself (the helper draws the pictures).
  let lastPlan = null;
  // Made once the view exists; changes during the view's construction find
  // it missing and wake nothing (the loop starts awake).
  let loop = null;
  const wake = () => loop?.wake();

  // Batching: store changes wait for the next drawn frame.
  function queueChange(key, value) {
    if (key === '_byp') {
      sendToNative({ type: MSG.bypass, on: Boolean(value) });
      return;
    }
    if (applyingHost || restoring) return;
    undo.note();
    outbox.queue(key, value);
  }

  const nativePresets = createPresetList();
  const presets = presetActions({
    store,
    storage,
    send: sendToNative,
    native: Boolean(backend),
    fileNameOf: (name) => nativePresets.fileNameOf(name),
  });
  // Presets the last list left out, told when the number changes.
  let unlisted = 0;

  const actions = {
    toggleLearn: () => midi.toggle(),
    isLearning: () => midi.learning,
    learnMap: () => midi.map,
    midiAvailability: () => midi.availability(),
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
    savePreset: presets.savePreset,
    deletePreset: presets.deletePreset,
    // What the last preset list left out, as the User folder tells it.
    unlistedPresets: () => (unlisted > 0 ? unlistedText(unlisted) : ''),
    midiCount: () => Object.keys(midi.map).length,
    clearMidi() {
      midi.setMap({});
      scheduleUiState();
    },
  };
  if (backend) {
    actions.revealPresets = () => sendToNative({ type: MSG.presetReveal });
    actions.setWindow = (size) => sendToNative({ type: MSG.resizeEditor, ...windowSizeOf(size) });
    actions.windowRoom = () => windowRoom;
  }

  // The helper draws the moving pictures when it can (options.nativeBridge in tests).
  const native = createNativeAreas({ root, store, bridge: options.nativeBridge ?? getNativeBridge(), onChange: () => wake() });
  const view = createView(root, store, actions, { native });
  if (!backend) store.setUser(loadBrowserPresets(storage));
  undo.onApply = () => {
    view.relabel();
    scheduleUiState();
  };

  const onKeyDown = pageKeyHandler(midi, view);
  window.addEventListener('keydown', onKeyDown);

  // A status text shows on the next animation frame, also at rest.
  function say(text) {
    view.say(text);
    wake();
  }
  midi.onNote = say;
  midi.onValue = (key, v) => {
    const count = optionCount(key);
    store.set(key, count ? roundStep(v * (count - 1)) : v);
  };
  midi.onProgram = (n) => store.loadPreset(n % FACTORY_COUNT);
  midi.onMapChange = () => {
    scheduleUiState();
    wake();
  };

  const onPointerDown = learnPointerHandler(midi, root);
  root.addEventListener('pointerdown', onPointerDown, true);
  const onInput = () => wake();
  for (const type of INPUT_EVENTS) window.addEventListener(type, onInput, true);

  store.onChange((key, value) => {
    queueChange(key, value);
    scheduleUiState();
    wake();
  });
  store.onPreset(() => {
    undo.note();
    scheduleUiState();
    wake();
  });

  // Drawing (see drawLoop.js): an edit, or a native frame with sound, hits,
  // host values or a new transport state, wakes the loop; other native
  // frames leave a resting view alone.
  function drawFrame(time, dt, drawTurn) {
    const plan = view.frame(intake.prepare(time, dt, drawTurn, view.showsScope?.() ?? true), dt);
    lastPlan = plan;
    intake.drawn();
    outbox.flush();
    return plan;
  }

  // A view that says nothing about itself is drawn on every animation frame.
  const isStill = (plan) => Boolean(plan) && !plan.busy && !store.tweens?.length;
  loop = createDrawLoop({
    draw: drawFrame,
    isStill,
    now,
    requestFrame,
    cancelFrame,
    setTimer: options.setTimer,
    clearTimer: options.clearTimer,
  });
  loop.start();

  // Frame intake: host automation, transport, meters and scope.
  function onFrame(frame) {
    if (!isPlainObject(frame)) return;
    const time = now();
    // Host values wake the loop as they are applied.
    const resting = !loop.animating;

    const hostValues = Array.isArray(frame.host) && frame.host.length > 0;
    if (hostValues) {
      applyingHost = true;
      try {
        applyHostValues(store, frame.host);
      } finally {
        applyingHost = false;
      }
      undo.rebase();
    }

    // The host's controllers after its own values: they are the newer intent.
    if (typeof frame.midiIn === 'boolean') midi.setNativeInput(frame.midiIn);
    midi.handleNative(frame.midi);
    if (isPlainObject(frame.room) && finite(frame.room.width) && finite(frame.room.height)) {
      windowRoom = { width: frame.room.width, height: frame.room.height };
    }

    const taken = intake.take(frame, time, loopBpm);

    // At rest the timer draws the view's own changes; a frame wakes the loop
    // only when it brings something to show.
    if (resting) {
      if (hostValues || taken.transportChanged || (taken.lively && lastPlan?.frames !== false)) wake();
      return;
    }
    loop.drawIfHeld(time);
  }

  // Restore: a saved session is the native side's own state, so it replaces
  // the page's without going back out as changes.
  function onRestore(text) {
    const state = parseSessionState(text);
    if (state) {
      restoring = true;
      try {
        applySessionState(state, { store, midi, undo });
      } finally {
        restoring = false;
      }
    }
    view.say('Session restored · ' + store.current().n + (store.presetDirty ? ' (edited)' : ''));
    view.relabel();
    undo.rebase();
    outbox.flush();
    wake();
  }

  return {
    store,
    undo,
    midi,
    view,
    setLoopBpm(bpm) {
      loopBpm = finite(bpm) && bpm > 0 ? bpm : 0;
      native?.setLoopBpm(loopBpm);
    },
    say,
    onFrame,
    onRestore,
    onUserPresets(list) {
      store.setUser(list);
    },
    // The native side's whole list ("quillmerePresets").
    onPresetList(payload) {
      const left = unlistedCount(payload);
      const told = left === unlisted;
      unlisted = left;
      store.setUser(nativePresets.replace(payload));
      if (!told && left > 0) say(unlistedText(left));
    },
    // Its answer to one save or delete ("vxPresetResult"): the list changes
    // by what the answer names, then the request learns its outcome.
    onPresetResult(payload) {
      store.setUser(nativePresets.apply(payload));
      presets.answer(payload);
      wake();
    },
    dispose() {
      loop.stop();
      native?.dispose();
      outbox.dispose();
      window.removeEventListener('keydown', onKeyDown);
      root.removeEventListener('pointerdown', onPointerDown, true);
      for (const type of INPUT_EVENTS) window.removeEventListener(type, onInput, true);
    },
  };
}
