// The page cleans a preset name before it sends it; the native side cleans it
// again and names the file by the result. The confirmation of a save compares
// the sent name with the listed one, so both cleaners must agree and a clean
// name must stay as it is.
import { expect, test } from 'vitest';
import { cleanPresetName } from '../../../src/model/presets.js';

const drum = '\u{1F941}';

// The native cleaner's own cases (tests/bridge/PresetNameTest.cpp).
const nativeCases = [
  ['blanks, leading dots, colon and question mark', '  ..Big: Room?  ', 'Big Room'],
  ['all nine forbidden characters', 'a\\b/c:d*e?f"g<h>i|j', 'abcdefghij'],
  ['tab and line breaks become single blanks', 'Kick\tSnare\r\nHat', 'Kick Snare Hat'],
  ['runs of blanks collapse', 'Wide    Room', 'Wide Room'],
  ['other control characters go', 'Lo\u0001Fi\u007f', 'LoFi'],
  ['dots and blanks in any mix leave the start', '. . Echo', 'Echo'],
  ['only removed characters, dots and blanks', ' :..?*\t. .', ''],
  ['dots inside and at the end stay', 'v1.2.', 'v1.2.'],
  ['non-ASCII letters stay', '\u00dcber Kit', '\u00dcber Kit'],
  ['70 characters keep the first 60', 'x'.repeat(70), 'x'.repeat(60)],
  ['blank at the cut is trimmed', `${'x'.repeat(59)} yyyyyyyyyy`, 'x'.repeat(59)],
  ['a pair of UTF-16 units is never split', `a${drum.repeat(30)}`, `a${drum.repeat(29)}`],
];

test.each(nativeCases)('%s: cleaned as the native side cleans it, and clean names stay', (_, raw, cleaned) => {
  expect(cleanPresetName(raw)).toBe(cleaned);
  expect(cleanPresetName(cleaned)).toBe(cleaned);
});

test.each([
  ['a blank before a control at the cut', `${'x'.repeat(59)}\u0001 y`],
  ['white space of every kind around dots', '\u3000.\u00a0.\u2028Name\ufeff'],
  ['forbidden characters that leave a leading dot', ':.Name'],
  ['a cut that ends in dots and blanks', `${'.'.repeat(3)}${'a'.repeat(58)} .`],
])('cleaning is stable for %s', (_, raw) => {
  const once = cleanPresetName(raw);
  expect(cleanPresetName(once)).toBe(once);
});
