// MIDI learn as drawn, with controllers coming from the native side in the
// frames (the host's MIDI, or the standalone program's input) and no Web MIDI,
// as in the editor's web view.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SLOW, nextPaint, sendFrame, sentMessages, startBrowser } from './harness.js';
import { PARAMS } from '../../src/model/params.js';
import { LEARN_NOTE, NO_INPUT_NOTE, NO_MIDI_NOTE } from '../../src/store/midiLearn.js';

const SEEN = { 'quillmere.tour.seen': '1' };
const withoutWebMidi = () => delete Navigator.prototype.requestMIDIAccess;

let browser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(() => browser?.close());

const text = (page, selector) => page.locator(selector).first().textContent();
const status = (page) => text(page, '.status');
// Whether the status line shows its whole text.
const statusFits = (page) => page.locator('.status').evaluate((el) => el.scrollWidth <= el.clientWidth);
const presetBarLeft = async (page) => (await page.locator('.preset').boundingBox()).x;

async function openWithMidi() {
  const page = await browser.open({ backend: 'double', storage: SEEN, init: withoutWebMidi });
  await sendFrame(page, { fresh: false, midiIn: true });
  return page;
}

describe('with MIDI from the native side', () => {
  test('the preset bar stays put when "MIDI" becomes "Learning"', async () => {
    const page = await openWithMidi();
    const before = await presetBarLeft(page);
    const width = (await page.locator('.tb.midi').boundingBox()).width;
    await page.click('.tb.midi');
    await expect.poll(() => text(page, '.tb.midi'), SLOW).toBe('Learning');
    expect(await presetBarLeft(page)).toBe(before);
    expect((await page.locator('.tb.midi').boundingBox()).width).toBe(width);
    await page.close();
  });

  test('a controller learns the control pressed, then drives it', async () => {
    const page = await openWithMidi();
    await page.click('.tb.midi');
    await expect.poll(() => status(page), SLOW).toBe(LEARN_NOTE);
    expect(await statusFits(page)).toBe(true);
    await page.click('.mac .knob[data-k="crunch"] .face');
    await expect.poll(() => status(page), SLOW).toBe('Move a controller for Crunch');

    await sendFrame(page, { fresh: false, midiIn: true, midi: [[0xb0, 74, 3]] });
    await expect.poll(() => text(page, '.mac .knob[data-k="crunch"] .mtag'), SLOW).toBe('CC 74');
    expect(await status(page)).toBe('Crunch ← CC 74 · ch 1');

    await sendFrame(page, { fresh: false, midiIn: true, midi: [[0xb0, 74, 127]] });
    await expect.poll(() => text(page, '.mac .knob[data-k="crunch"] .val'), SLOW).toBe('100%');
    await expect.poll(async () => (await sentMessages(page, 'hostParam')).at(-1)?.values.crunch, SLOW).toBe(1);

    // Learning ends; the mapping goes on.
    await page.keyboard.press('Escape');
    await expect.poll(() => text(page, '.tb.midi'), SLOW).toBe('MIDI');
    await sendFrame(page, { fresh: false, midiIn: true, midi: [[0xb0, 74, 0]] });
    await expect.poll(() => text(page, '.mac .knob[data-k="crunch"] .val'), SLOW).toBe('0%');
    await page.close();
  });

  test('the learn notes of the longest control name fit the status line', async () => {
    const page = await openWithMidi();
    const [key, { label }] = Object.entries(PARAMS).reduce((a, b) => (b[1].label.length > a[1].label.length ? b : a));
    await page.keyboard.press('2');
    await page.click('.tb.midi');
    const control = page.locator(`.page-circuit [data-k="${key}"]`).first();
    await control.click();
    await expect.poll(() => status(page), SLOW).toBe('Move a controller for ' + label);
    expect(await statusFits(page)).toBe(true);
    await sendFrame(page, { fresh: false, midiIn: true, midi: [[0xbf, 127, 0]] });
    await expect.poll(() => status(page), SLOW).toBe(label + ' ← CC 127 · ch 16');
    expect(await statusFits(page)).toBe(true);
    await page.close();
  });
});

describe('where no MIDI can arrive', () => {
  test.each([
    ['the standalone program with no MIDI input on', { fresh: false, midiIn: false }, NO_INPUT_NOTE],
    ['a page without a native side or Web MIDI', null, NO_MIDI_NOTE],
  ])('%s: the button says why in a note that fits, and no control is offered for learning', async (_, frame, note) => {
    const page = await browser.open({ backend: frame ? 'double' : 'none', storage: SEEN, init: withoutWebMidi });
    if (frame) await sendFrame(page, frame);
    await page.click('.tb.midi');
    await expect.poll(() => status(page), SLOW).toBe(note);
    expect(await statusFits(page)).toBe(true);
    await nextPaint(page);
    expect(await text(page, '.tb.midi')).toBe('MIDI');
    expect(await page.locator('.mtag').count()).toBe(0);
    expect(await page.locator('.quillmere.learning').count()).toBe(0);
    await page.close();
  });
});
