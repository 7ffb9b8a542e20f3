import { describe, expect, test } from 'vitest';
import {
  PARAMS,
  PARAM_KEYS,
  HOST_PARAM_KEYS,
  PRESET_PARAM_KEYS,
  CONSOLES,
  defaultParamValues,
  toNormalised,
  fromNormalised,
  effectiveBits,
  effectiveRate,
  formatValue,
  parseValue,
  noisePitchStep,
  noiseClockHz,
} from '../../src/model/params.js';
import { parseNumber, formatHz } from '../../src/model/formats.js';
import { roundStep } from '../../src/model/rounding.js';

describe('key lists', () => {
  // The host ids' order is checked against the engine's own table in
  // paramTable.test.js.
  test('the 33 host ids, then the page bypass', () => {
    expect(HOST_PARAM_KEYS).toHaveLength(33);
    expect(PARAM_KEYS).toEqual([...HOST_PARAM_KEYS, '_byp']);
    expect(PRESET_PARAM_KEYS).toHaveLength(32);
    expect(PRESET_PARAM_KEYS).not.toContain('mix');
    expect(PRESET_PARAM_KEYS).not.toContain('_byp');
  });

  test('defaults are fresh objects with every key', () => {
    const a = defaultParamValues();
    a.crunch = 0.9;
    expect(defaultParamValues().crunch).toBe(0.25);
    expect(Object.keys(a)).toEqual(PARAM_KEYS);
  });

  test('the console table matches the native consoles', () => {
    expect(CONSOLES.map((c) => [c.name, c.year, c.bits, c.rate])).toEqual([
      ['POCKET 4', 1989, 4, 8192],
      ['HOME 8', 1985, 7, 16744],
      ['SUPER 16', 1991, 8, 32000],
      ['DISC 32', 1995, 12, 22050],
    ]);
  });
});

describe('normalised values', () => {
  test.each([
    ['eNote', 3, 0.5],
    ['crushOn', 1, 1],
    ['crunch', 0.4, 0.4],
    ['console', 2, 2 / 3],
  ])('toNormalised(%s, %s) = %s', (key, plain, normalised) => {
    expect(toNormalised(key, plain)).toBe(normalised);
  });

  test.each([
    ['eNote', 0.5, 3],
    ['console', Math.fround(2 / 3), 2],
    ['console', 1.7, 3],
    ['duty', -0.2, 0],
    ['crunch', 0.4, 0.4],
  ])('fromNormalised(%s, %s) = %s', (key, normalised, plain) => {
    expect(fromNormalised(key, normalised)).toBe(plain);
  });
});

test('effective bits and rate at the defaults', () => {
  expect(effectiveBits(1, 0.25, 0.5)).toBe(5.75);
  expect(effectiveRate(1, 0.25, 0.5)).toBeCloseTo(16744 * Math.pow(2, -0.75), 9);
  expect(effectiveBits(0, 1, 0)).toBe(2);
});

describe('step rounding shared with the engine', () => {
  test.each([
    [10.5, 11],
    [10.499999999, 11],
    [Math.fround(0.7) * 15, 11],
    [10.4999, 10],
    [-2.5, -3],
    [0, 0],
    [NaN, 0],
  ])('roundStep(%s) = %s', (x, step) => {
    expect(roundStep(x)).toBe(step);
  });

  test('noise pitch 0.7 reads 12/16 whether it arrives as double or float', () => {
    expect(noisePitchStep(0.7)).toBe(11);
    expect(formatValue('nPitch', 0.7)).toBe('12/16');
    expect(formatValue('nPitch', Math.fround(0.7))).toBe('12/16');
    expect(noiseClockHz(1)).toBe(1789773 / 4);
  });
});

test.each([
  ['12/16', 12],
  ['-6.0 dB', -6],
  ['+3.6 dB', 3.6],
  ['bits 40%', 40],
  ['.5', 0.5],
  ['1.2.3', 1.2],
  ['4.06 kHz', 4.06],
  ['abc', null],
  ['', null],
  ['-', null],
])('parseNumber(%j) = %s', (text, n) => {
  expect(parseNumber(text)).toBe(n);
});

describe('value texts', () => {
  test.each([
    ['console', 1, 'HOME 8'],
    ['chipOct', 2, '\u22122'],
    ['eNote', 2.6, '1/8D'],
    ['crunch', 0.25, '25%'],
    ['bias', 0.5, 'both'],
    ['bias', 0.3, 'bits 40%'],
    ['bias', 0.75, 'rate 50%'],
    ['chipTone', 0.6, '4.06 kHz'],
    ['chipTone', 0, '800 Hz'],
    ['chipTone', 1, '12 kHz'],
    ['chipGate', 0.3, '-46 dB'],
    ['nPitch', 0, '1/16'],
    ['nPitch', 1, '16/16'],
    ['nDecay', 0.35, '36 ms'],
    ['eFb', 0.35, '31%'],
    ['eTone', 0.4, '3.01 kHz'],
    ['eTone', 0, '1.2 kHz'],
    ['drive', 0.15, '+3.6 dB'],
    ['output', 0.25, '-6.0 dB'],
    ['output', 0.5, '+0.0 dB'],
    // Rounds to zero: no minus sign on nothing.
    ['output', 0.499, '+0.0 dB'],
    ['_byp', 1, 'On'],
  ])('%s at %s reads %j', (key, value, text) => {
    expect(formatValue(key, value)).toBe(text);
  });

  test.each([
    [1200, '1.2 kHz'],
    [10000, '10 kHz'],
    [12345, '12.3 kHz'],
    [999.4, '999 Hz'],
    [999.6, '1 kHz'],
    [9999.9, '10 kHz'],
  ])('formatHz(%s) = %j', (hz, text) => {
    expect(formatHz(hz)).toBe(text);
  });
});

describe('typed values', () => {
  test.each([
    ['bias', 'both', 0.5],
    ['bias', 'Centre', 0.5],
    ['bias', 'bits 40', 0.3],
    ['bias', '40', 0.7],
    ['nPitch', '16', 1],
    ['nPitch', '12/16', 11 / 15],
    ['chipTone', '2k', Math.log(2.5) / Math.log(15)],
    ['chipTone', '0 Hz', null],
    ['nDecay', '0', null],
    ['nDecay', '-5 ms', null],
    ['chipGate', '-36 dB', 0.5],
    ['crunch', '40%', 0.4],
    ['crunch', ' 12.5', 0.125],
    ['crunch', 'lots', null],
    ['output', '-6', 0.25],
    ['drive', '+12 dB', 0.5],
    ['eTone', '12 kHz', 1],
    ['console', '2', null],
  ])('%s typed %j gives %s', (key, text, value) => {
    const parsed = parseValue(key, text);
    if (value === null) expect(parsed).toBeNull();
    else expect(parsed).toBeCloseTo(value, 12);
  });

  // Every text shown must read back as itself, over the whole range.
  const typedKeys = PARAM_KEYS.filter((k) => !PARAMS[k].options);
  test.each(typedKeys)('every text of %s types back to itself', (key) => {
    const bad = [];
    for (let i = 0; i <= 2000; i++) {
      const v = i / 2000;
      const text = formatValue(key, v);
      const back = parseValue(key, text);
      const again = back === null ? null : formatValue(key, Math.min(1, Math.max(0, back)));
      if (again !== text) bad.push(`${v}: ${text} -> ${again}`);
    }
    expect(bad.slice(0, 5)).toEqual([]);
  });
});
