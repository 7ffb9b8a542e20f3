import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { ParamStore } from '../../../src/store/paramStore.js';
import { createCircuitPage, PICTURE_KEYS } from '../../../src/views/circuit/index.js';
import { HOST_PARAM_KEYS, PARAM_KEYS } from '../../../src/model/params.js';
import { installRecordingCanvases } from '../helpers/recordingCanvas.js';

let restore;
beforeAll(() => {
  restore = installRecordingCanvases();
});
afterAll(() => restore());

let section;
let store;
let page;
beforeEach(() => {
  document.body.innerHTML = '';
  section = document.createElement('section');
  document.body.appendChild(section);
  store = new ParamStore();
  page = createCircuitPage(section, store, { random: () => 0.5 });
});

const pictures = () => [...section.querySelectorAll('canvas.pic')];
const drawn = (canvas) => canvas.getContext('2d').calls.filter((c) => c.op === 'clearRect').length;
const frame = (extra = {}) => ({ playing: true, beat: 0, noise: 0.1, glitches: 0, dropout: false, scopeL: null, ...extra });

describe('layout', () => {
  test('five modules in signal order joined by arrows, each with its switch and picture', () => {
    const row = section.querySelector('.mods');
    expect([...row.children].map((el) => el.className)).toEqual([
      'mod m-crush',
      'arr',
      'mod m-chip',
      'arr',
      'mod m-noise',
      'arr',
      'mod m-echo',
      'arr',
      'mod m-dac',
    ]);
    expect(pictures().map((c) => c.style.width)).toEqual(['232px', '184px', '184px', '200px', '168px']);
    const switches = [...row.querySelectorAll('.mh [role="switch"]')].map((s) => s.getAttribute('title') ?? s.dataset.tip);
    expect(switches).toEqual(['Crush on/off', 'Chip on/off', 'Noise on/off', 'Echo on/off', 'DAC on/off']);
    // Every host parameter has its control in a module but the console (its
    // own selector above them), mix and output (in the footer).
    const keys = new Set([...row.querySelectorAll('[data-k]')].map((el) => el.getAttribute('data-k')));
    expect([...keys].sort()).toEqual(HOST_PARAM_KEYS.filter((k) => !['console', 'mix', 'output'].includes(k)).sort());
  });

  test('a module is off while its switch is', () => {
    const chip = section.querySelector('.m-chip');
    expect(chip.classList.contains('off')).toBe(false);
    chip.querySelector('.mh [role="switch"]').click();
    expect(store.P.chipOn).toBe(0);
    expect(chip.classList.contains('off')).toBe(true);
  });

  test('the console selector marks the console and rewrites the note and the Quirk caption', () => {
    const buttons = [...section.querySelectorAll('.consel .mc')];
    expect(buttons.map((b) => b.getAttribute('title'))).toEqual([
      'POCKET 4 · 4-bit wave · 8.19 kHz',
      'HOME 8 · 7-bit DPCM · 16.7 kHz',
      'SUPER 16 · 8-voice BRR · 32 kHz',
      'DISC 32 · CD-ROM ADPCM · 22.1 kHz',
    ]);
    expect(buttons[0].querySelector('small').textContent).toBe('1989 · 4-bit');
    buttons[3].click();
    expect(store.P.console).toBe(3);
    expect(buttons.map((b) => b.getAttribute('aria-checked'))).toEqual(['false', 'false', 'false', 'true']);
    expect(section.querySelector('.cnote').textContent).toBe(
      'ADPCM · adaptive 4-bit coding: slope overload on every attack, granular noise in the tails.',
    );
    expect(section.querySelector('.m-crush [data-k="quirk"] .lab').textContent).toBe('Quirk · ADPCM');
  });

  test('the echo time list and the clip note follow their keys', () => {
    const button = section.querySelector('.dd[data-k="eNote"]');
    const entries = [...section.querySelectorAll('.ddlist [role="option"]')];
    const chosen = () => entries.findIndex((e) => e.getAttribute('aria-selected') === 'true');
    expect(entries.map((o) => o.textContent)).toEqual(['1/16', '1/8T', '1/8', '1/8D', '1/4', '1/4D', '1/2']);
    expect([button.textContent, chosen()]).toEqual(['1/8D', 3]);
    button.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, button: 0 }));
    entries[6].click();
    expect(store.P.eNote).toBe(6);
    expect(section.querySelector('.ddlist').hidden).toBe(true);
    store.set('eNote', 1);
    expect([button.textContent, chosen()]).toEqual(['1/8T', 1]);
    const note = section.querySelector('.mnote');
    expect(note.textContent).toBe('Soft: a rounded limit.');
    store.set('clip', 2);
    expect(note.textContent).toBe('Wrap: loud peaks overflow and come back from the other side.');
  });
});

describe('drawing', () => {
  test('29 keys mark the pictures for redrawing; the others do not', () => {
    expect(PICTURE_KEYS).toHaveLength(29);
    expect(PARAM_KEYS.filter((k) => !PICTURE_KEYS.includes(k))).toEqual(['noise', 'nDecay', 'mix', 'output', '_byp']);
    const [crush] = pictures();
    page.frame(frame(), 1 / 60);
    expect(drawn(crush)).toBe(1);
    page.frame(frame(), 1 / 60);
    store.set('noise', 0.9);
    store.set('mix', 0.2);
    page.frame(frame(), 1 / 60);
    expect(drawn(crush)).toBe(1);
    store.set('crunch', 0.6);
    page.frame(frame(), 1 / 60);
    expect(drawn(crush)).toBe(2);
  });

  test('closed: nothing is drawn and the noise register stands still; opening draws the static pictures', () => {
    section.hidden = true;
    page.frame(frame(), 1);
    page.redrawPictures();
    expect(pictures().map(drawn)).toEqual([0, 0, 0, 0, 0]);
    expect(page.noiseRegister.value).toBe(1);
    section.hidden = false;
    page.redrawPictures();
    expect(pictures().map(drawn)).toEqual([1, 1, 0, 0, 1]);
    page.frame(frame(), 1);
    expect(pictures().map(drawn)).toEqual([1, 1, 1, 1, 1]);
    expect(page.noiseRegister.value).not.toBe(1);
  });

  test('the DAC picture is drawn again, with specks, on frames with glitches or a dropout', () => {
    const dac = pictures()[4];
    page.frame(frame(), 1 / 60);
    page.frame(frame({ glitches: 1 }), 1 / 60);
    page.frame(frame({ dropout: true }), 1 / 60);
    page.frame(frame(), 1 / 60);
    expect(drawn(dac)).toBe(3);
  });
});

describe('live pictures drawn elsewhere', () => {
  test('a picture another painter draws is emptied once and left alone; back here it is drawn whole', () => {
    const [, , noise, echo, dac] = pictures();
    const scope = section.querySelector('canvas.scopecv');
    page.frame(frame(), 0.1);
    const away = new Set(['scope', 'noise', 'echo', 'dac']);
    const register = page.noiseRegister.value;
    const before = [scope, noise, echo, dac].map(drawn);
    page.frame(frame(), 1, (name) => away.has(name));
    page.frame(frame({ glitches: 2 }), 1, (name) => away.has(name));
    // One clear each as they are taken, nothing drawn after.
    expect([scope, noise, echo, dac].map(drawn)).toEqual(before.map((n) => n + 1));
    expect(page.noiseRegister.value).not.toBe(register);

    away.clear();
    page.frame(frame(), 0.1, (name) => away.has(name));
    expect(drawn(dac)).toBe(before[3] + 2);
    expect(drawn(noise)).toBe(before[1] + 2);
  });
});
