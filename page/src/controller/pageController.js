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
import { decodeScope } from './scope.js';
import { initialViewFrame, takeTransport, takeFreshMeters, decayMeters, frameIsLively, transportKey } from './viewFrame.js';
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

export { UI_STATE_DELAY_MS } from './outbox.js';
const MIN_DRAW_GAP_MS = 12;
const HELD_DRAW_GAP_MS = 120;
// While the view is still, it is drawn at least this often (a frame's time
// step is at most 0.1 s, so the scene's slow scroll keeps its speed).
const STILL_DRAW_GAP_MS = 100;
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

// The beat the screen shows: run on from the last beat the native side
// reported when there is one, else from the previous drawn frame.
function beatAt(time, dt, viewFrame, beatSync) {
  const perSecond = viewFrame.bpm / 60;
  return beatSync ? beatSync.beat + ((time - beatSync.time) / 1000) * perSecond : viewFrame.beat + dt * perSecond;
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
  const viewFrame = initialViewFrame();
  let beatSync = null;
  let pendingHits = [];
  let lastFrameTime = 0;
  let lastDrawTime = 0;
  let drawnOnce = false;
  let frameRequest = null;
  let stillTimer = null;
  let animating = true;
  let stillFrames = 0;
  let turn = 'panel';
  let disposed = false;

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

  const view = createView(root, store, actions);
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

  // Drawing: once per animation frame at most while anything moves, with the
  // view's far-apart parts taking turns ("screen" and "panel") so that each
  // update repaints a small box. When the view says all is still (and no
  // glide runs), animation frames stop: a timer draws when the view next
  // changes by itself, every part at once. An edit, or a native frame with
  // sound, hits, host values or a new transport state, starts the animation
  // frames again; other native frames leave a resting view alone. While
  // animating, the frame intake still draws when animation frames stop
  // coming (a hidden window).
  function drawFrame(time, drawTurn) {
    const dt = drawnOnce ? Math.min(0.1, (time - lastDrawTime) / 1000) : 1 / 60;
    drawnOnce = true;
    lastDrawTime = time;
    viewFrame.beat = beatAt(time, dt, viewFrame, beatSync);
    viewFrame.hits = pendingHits;
    viewFrame.turn = drawTurn;
    pendingHits = [];
    const plan = view.frame(viewFrame, dt);
    viewFrame.glitches = 0;
    outbox.flush();
    return plan;
  }

  // A view that says nothing about itself is drawn on every animation frame.
  const isStill = (plan) => Boolean(plan) && !plan.busy && !store.tweens?.length;

  function animate() {
    frameRequest = null;
    if (disposed) return;
    const time = now();
    if (drawnOnce && time - lastDrawTime <= MIN_DRAW_GAP_MS) {
      frameRequest = requestFrame(animate);
      return;
    }
    turn = turn === 'screen' ? 'panel' : 'screen';
    const plan = drawFrame(time, turn);
    // Two still frames in a row, so both turns have shown the last change.
    stillFrames = isStill(plan) ? stillFrames + 1 : 0;
    if (stillFrames >= 2) rest(plan);
    else frameRequest = requestFrame(animate);
  }
  frameRequest = requestFrame(animate);

  function rest(plan) {
    animating = false;
    clearTimeout(stillTimer);
    const wait = Number.isFinite(plan.wakeMs) ? plan.wakeMs + 1 : STILL_DRAW_GAP_MS;
    stillTimer = setTimeout(drawStill, Math.max(4, Math.min(STILL_DRAW_GAP_MS, wait)));
  }

  function drawStill() {
    stillTimer = null;
    if (disposed || animating) return;
    const plan = drawFrame(now(), 'all');
    if (isStill(plan)) rest(plan);
    else wake();
  }

  function wake() {
    if (disposed || animating) return;
    animating = true;
    stillFrames = 0;
    clearTimeout(stillTimer);
    stillTimer = null;
    frameRequest = requestFrame(animate);
  }

  // Frame intake: host automation, transport, meters and scope.
  function onFrame(frame) {
    if (!isPlainObject(frame)) return;
    lastFrameTime = now();
    // Host values wake the loop as they are applied.
    const resting = !animating;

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

    const transportShown = transportKey(viewFrame);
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

    // At rest the timer draws the view's own changes; a frame wakes the loop
    // only when it brings something to show.
    if (resting) {
      if (hostValues || transportKey(viewFrame) !== transportShown || frameIsLively(viewFrame, pendingHits)) wake();
      return;
    }
    if (lastFrameTime - lastDrawTime > HELD_DRAW_GAP_MS) drawFrame(lastFrameTime, 'all');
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
      disposed = true;
      if (frameRequest !== null) cancelFrame(frameRequest);
      clearTimeout(stillTimer);
      outbox.dispose();
      window.removeEventListener('keydown', onKeyDown);
      root.removeEventListener('pointerdown', onPointerDown, true);
      for (const type of INPUT_EVENTS) window.removeEventListener(type, onInput, true);
    },
  };
}
