// The whole instrument in one root element: header and tools, the preset
// browser and More menu, the Console and Circuit pages, and the footer,
// kept in step with the store and redrawn once per animation frame.
import { PARAMS, PRESET_PARAM_KEYS, effectiveBits, effectiveRate } from '../../model/params.js';
import { formatHz } from '../../model/formats.js';
import { makeElement, setControlColour } from '../kit/element.js';
import { installTooltips } from '../kit/tooltips.js';
import { folderColour } from '../theme/constants.js';
import { applySkin, storedSkin } from '../theme/skins.js';
import { buildHeader, midiTitle, randomOtherIndex } from './header.js';
import { createMoreMenu } from './moreMenu.js';
import { SAY_MS, statusText } from './statusLine.js';
import { learnTagKey, updateLearnTags } from './learnTags.js';
import { buildView, findView } from './seams.js';
import { windowForChoice } from '../utilities/gripSize.js';
import { buildPages, buildMonitor, buildConsolePage } from '../console/consolePage.js';
import { buildFooter } from '../console/footer.js';
import { metersMoving } from '../console/meters.js';
import { cleanFrame, createMeterState, screenLevel, stepMeters } from '../console/meterState.js';
import { screenInputOf } from '../screen/screenState.js';
import '../theme/instrument.css';

export const TOUR_DELAY_MS = 900;
const LIGHTS_GAP_S = 0.1;

export function isEditable(target) {
  return target instanceof Element && (target.closest('input, textarea, select') !== null || target.isContentEditable);
}

// The converter readout of the plate and the scope header.
export function converterText(F, P) {
  if (P.crushOn < 0.5) return 'converter off · clean';
  const bits = F.playing && F.bits !== 0 ? F.bits : effectiveBits(P.console, P.crunch, P.bias);
  const rate = F.playing && F.rate !== 0 ? F.rate : effectiveRate(P.console, P.crunch, P.bias);
  return bits.toFixed(1) + '-bit · ' + formatHz(rate);
}

export function stageActivity(F, P) {
  return [P.crunch > 0.01 ? 0.6 : 0.3, 8 * F.chip, 8 * F.noise, 8 * F.echo].map((a) => Math.min(1, 0.25 + a));
}

// The moving pictures another painter may draw over the page (the helper):
// the screen, the meters' levels and the Circuit page's live pictures.
const METER_AREAS = Object.freeze({ INPUT: 'meterIn', OUTPUT: 'meterOut' });
const CIRCUIT_AREAS = Object.freeze(['scope', 'noise', 'echo', 'dac']);

export function createMainView(root, store, actions, options = {}) {
  const storage = options.storage ?? globalThis.localStorage;
  // native.draws(area): whether the helper draws that area now.
  const drawnNatively = options.native ? (area) => options.native.draws(area) : () => false;
  const now = options.now ?? (() => performance.now());
  const doc = root.ownerDocument;
  const win = doc.defaultView;

  root.classList.add('quillmere');
  root.textContent = '';

  let page = 'console';
  let skin = 'console';
  let windowSize = null;
  let said = '';
  let saidAt = -Infinity;
  let tagKey = '';
  let readout = '';
  const meters = createMeterState();
  const F = {};

  const say = (text) => {
    said = String(text);
    saidAt = now();
  };

  // Header and tools.
  const hasWebMidi = typeof win.navigator?.requestMIDIAccess === 'function';
  const h = buildHeader(root, hasWebMidi);

  // Preset browser (built by its own module) and the More menu.
  const browser = buildView('createPresetBrowser', root, store, actions, {
    nameButton: h.nameButton,
    saveButton: h.save,
    say,
  });
  h.nameButton.addEventListener('click', () => browser?.toggle());
  h.save.addEventListener('pointerdown', (event) => event.stopPropagation());
  h.save.addEventListener('click', () => browser?.openSave());

  const randomPreset = () => store.loadPreset(randomOtherIndex(store.position(), store.all().length));
  const startTour = () => {
    buildView('startTour', root, () => {
      setPage('console');
      browser?.close();
      menu.close();
    });
  };
  const setSkin = (key) => {
    skin = applySkin(root, key, storage);
    circuit?.redrawPictures?.();
  };
  const menu = createMoreMenu(root, h.more, {
    resetSound() {
      for (const key of PRESET_PARAM_KEYS) store.set(key, PARAMS[key].def);
      say('Every control back to its default');
    },
    randomPreset,
    midiCount: () => actions.midiCount(),
    clearMidi() {
      actions.clearMidi();
      say('MIDI mappings cleared');
    },
    revealPresets: actions.revealPresets,
    skin: () => skin,
    setSkin,
    windowSize: () => windowSize,
    windowRoom: () => actions.windowRoom?.() ?? null,
    // A size the screen cannot hold gives way to the largest that fits.
    setWindow: actions.setWindow
      ? (size) => {
          windowSize = windowForChoice(size, actions.windowRoom?.() ?? null);
          actions.setWindow(windowSize);
        }
      : null,
    startTour,
  });

  // Pages and the shared screen housing.
  const pages = buildPages(root);
  const screen = buildMonitor();
  pages.console.appendChild(screen.monitor);
  const consolePage = buildConsolePage(pages.console, store, root, screen);
  const circuit = buildView('createCircuitPage', pages.circuit, store, { say, root });
  const renderer = buildView('createScreenRenderer', screen.canvas);

  // Footer.
  const footer = buildFooter(root, store, actions);
  const loopMenu = actions.loops
    ? buildView('LoopPicker', root, footer.loopHost, { ...actions.loops, say, stopAudition: () => actions.stop() })
    : null;

  // Header behaviour.
  h.tabs.console.addEventListener('click', () => setPage('console'));
  h.tabs.circuit.addEventListener('click', () => setPage('circuit'));
  h.prev.addEventListener('click', () => store.loadPreset(store.position() - 1));
  h.next.addEventListener('click', () => store.loadPreset(store.position() + 1));
  h.dice.addEventListener('click', randomPreset);
  h.midi.addEventListener('click', () => actions.toggleLearn());
  h.ab.addEventListener('click', () => actions.toggleAB());
  h.undo.addEventListener('click', () => actions.undo());
  h.redo.addEventListener('click', () => actions.redo());
  h.power.addEventListener('click', () => store.set('_byp', store.P._byp >= 0.5 ? 0 : 1));

  let shownLabel = '';
  function relabel() {
    const record = store.current();
    // A drag calls this on every step; redraw only when something shown changed.
    const label = JSON.stringify([record.c, record.n, store.presetDirty]);
    if (label === shownLabel) return;
    shownLabel = label;
    h.nameButton.title = record.c + ' · ' + record.n + ' — browse presets';
    setControlColour(h.nameButton, folderColour(record.c));
    h.title.textContent = '';
    h.title.append(makeElement('span', { class: 'cdot' }), makeElement('span', { class: 'pn' }, record.n));
    if (store.presetDirty) h.title.appendChild(makeElement('span', { class: 'edited', title: 'Edited' }, '•'));
  }
  store.onUser(relabel);
  store.onPreset((index, record) => {
    relabel();
    say(record.n + ' · ' + record.c);
  });
  store.onChange((key, value, quiet) => {
    if (!quiet) relabel();
  });
  relabel();

  function setPage(name) {
    page = name === 'circuit' ? 'circuit' : 'console';
    for (const [key, section] of Object.entries(pages)) {
      section.hidden = key !== page;
      h.tabs[key].classList.toggle('on', key === page);
      h.tabs[key].setAttribute('aria-selected', key === page ? 'true' : 'false');
    }
    pages[page].insertBefore(screen.monitor, pages[page].firstChild);
    screen.monitor.classList.toggle('mini', page === 'circuit');
    circuit?.redrawPictures?.();
  }

  win.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      // A key that closed something is the page's, not the host's.
      if (browser?.isOpen() || menu.isOpen()) event.preventDefault();
      browser?.close();
      menu.close();
      return;
    }
    const mod = event.ctrlKey || event.metaKey;
    if (mod && !event.altKey && (event.key === 'z' || event.key === 'Z')) {
      // Text fields keep their own undo.
      if (isEditable(event.target)) return;
      event.preventDefault();
      if (event.shiftKey) actions.redo();
      else actions.undo();
      return;
    }
    if (event.key === '?' && !mod && !event.altKey && !isEditable(event.target)) {
      event.preventDefault();
      startTour();
    }
  });

  function writeText(el, text) {
    if (el.textContent !== text) el.textContent = text;
  }

  // Attributes written every frame are set only when they change.
  function setAttr(el, name, value) {
    if (el.getAttribute(name) !== value) el.setAttribute(name, value);
  }

  function setDisabled(el, disabled) {
    if (el.disabled !== disabled) el.disabled = disabled;
  }

  function updateTools(frame) {
    const pageBypass = store.P._byp >= 0.5;
    const hostBypass = Boolean(frame.hostBypass);
    h.power.classList.toggle('on', !pageBypass && !hostBypass);
    setAttr(h.power, 'aria-pressed', pageBypass ? 'true' : 'false');
    const powerTitle = pageBypass ? 'Bypassed — click to turn QUILLMERE back on' : hostBypass ? 'Bypassed by the host' : 'Bypass';
    setAttr(h.power, 'data-tip', powerTitle);
    root.classList.toggle('bypassed', pageBypass || hostBypass);

    const slot = actions.abSlot();
    setAttr(h.ab, 'aria-label', 'Compare A and B — editing ' + slot);
    h.ab.classList.toggle('is-b', slot === 'B');
    setDisabled(h.undo, !actions.canUndo());
    setDisabled(h.redo, !actions.canRedo());

    writeText(
      footer.status,
      statusText({
        now: now(),
        said,
        saidAt,
        pageBypass,
        hostBypass,
        hostBpm: frame.hostBpm,
        hostPlaying: frame.hostPlaying,
        preview: frame.preview,
        bpm: frame.bpm,
        noOutput: frame.noOutput,
      }),
    );

    const learning = actions.isLearning();
    writeText(h.midi, learning ? 'Learning' : 'MIDI');
    setAttr(h.midi, 'data-tip', midiTitle(actions.midiAvailability?.() ?? (hasWebMidi ? 'learn' : 'none')));
    h.midi.classList.toggle('on', learning);
    setAttr(h.midi, 'aria-pressed', learning ? 'true' : 'false');
    const key = learnTagKey(learning, actions.learnMap(), page);
    if (key !== tagKey) {
      tagKey = key;
      updateLearnTags(root, learning, actions.learnMap());
    }
  }

  // Parts far apart on the page take turns (F.turn "screen" or "panel"; any
  // other turn paints everything): one update repaints the box around all it
  // changed. The stage lights and the plate's readout join a screen turn at
  // most every LIGHTS_GAP_S (the box around them and the screen is half the
  // one around them and the meters).
  const lightActs = ['', '', '', ''];
  let screenReleased = false;
  let lightsWait = 0;
  let circuitDt = 0;
  let circuitGlitches = 0;
  let circuitDropout = false;

  function frame(raw, dt) {
    const f = cleanFrame(raw ?? {}, F);
    const P = store.P;
    const screenTurn = f.turn !== 'panel';
    const panelTurn = f.turn !== 'screen';
    store.step(dt);
    stepMeters(meters, f, dt);

    const screenHere = !drawnNatively('screen');
    if (!screenHere && !screenReleased) renderer?.release?.();
    screenReleased = !screenHere;
    const screenPlan = renderer?.draw?.(screenInputOf(f, screenLevel(meters), screenTurn && screenHere), dt, P);
    screen.led.classList.toggle('on', Boolean(f.playing));

    lightsWait -= dt;
    if (screenTurn && (f.turn !== 'screen' || lightsWait <= 0)) {
      lightsWait = LIGHTS_GAP_S;
      const text = converterText(f, P);
      if (text !== readout) {
        readout = text;
        writeText(consolePage.now, text);
        if (circuit?.scopeNow) writeText(circuit.scopeNow, text);
      }
      // Hundredths of opacity and of the glow's 8 px are below what shows; the
      // light's style is written only when that much changed.
      stageActivity(f, P).forEach((act, i) => {
        const text = String(Math.round(act * 100) / 100);
        if (lightActs[i] === text) return;
        lightActs[i] = text;
        consolePage.lights[i].style.setProperty('--act', text);
      });
    }

    // The Circuit page goes with the screen; what it missed in between is
    // handed on.
    circuitDt += dt;
    circuitGlitches += f.glitches;
    circuitDropout = circuitDropout || Boolean(f.dropout);
    if (screenTurn) {
      if (page === 'circuit') {
        circuit?.frame?.({ ...f, glitches: circuitGlitches, dropout: circuitDropout }, Math.min(0.1, circuitDt), drawnNatively);
      }
      circuitDt = 0;
      circuitGlitches = 0;
      circuitDropout = false;
    }

    if (panelTurn) footer.drawMeters(meters, (title) => drawnNatively(METER_AREAS[title]));

    if (panelTurn) {
      loopMenu?.sync?.(actions.loopName?.() ?? '', Boolean(actions.loopBusy?.()));
      footer.play.classList.toggle('on', Boolean(f.preview));
      updateTools(f);
    }

    // Whether anything this page draws still moves; when nothing does, the
    // screen says when it next changes by itself. What the helper draws moves
    // on without the page: then the stage lights and readouts alone are drawn,
    // at their own pace, and frames with sound need not wake the page.
    const metersHere = Object.values(METER_AREAS).some((area) => !drawnNatively(area));
    const circuitHere = page === 'circuit' && CIRCUIT_AREAS.some((area) => !drawnNatively(area));
    const picturesMove =
      (screenHere && (Boolean(f.playing) || Boolean(screenPlan?.moving ?? true))) || (metersHere && metersMoving(meters)) || circuitHere;
    let wakeMs = screenHere ? (screenPlan?.wakeMs ?? null) : null;
    if (!picturesMove && f.playing) wakeMs = Math.min(wakeMs ?? Infinity, 1000 * LIGHTS_GAP_S);
    // With every moving picture drawn by the helper, a still page changes by
    // itself only when a status text runs out: it sleeps until then.
    const allElsewhere = !screenHere && !metersHere && !circuitHere;
    if (allElsewhere && !f.playing) wakeMs = Math.max(0, SAY_MS - (now() - saidAt)) || Infinity;
    return { busy: picturesMove, wakeMs, frames: !allElsewhere };
  }

  setSkin(storedSkin(storage));
  setPage('console');
  installTooltips(root);
  const tourSeen = findView('isTourSeen');
  if (tourSeen && !tourSeen(storage)) setTimeout(startTour, TOUR_DELAY_MS);

  return {
    frame,
    // Whether the next frame draws the scope here (else it need not be decoded).
    showsScope: () => page === 'circuit' && !drawnNatively('scope'),
    say,
    relabel,
    setPage,
    meters,
    get page() {
      return page;
    },
  };
}
