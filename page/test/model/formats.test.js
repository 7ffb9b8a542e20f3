import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, test } from 'vitest';
import { formatValue } from '../../src/model/params.js';

// For each noise step, the first value a host can send that plays it and the
// value just below; the C++ value text tests check this table against the
// engine, so the page, the host text and the engine share one rule.
const { rows } = JSON.parse(readFileSync(resolve(process.cwd(), '../tests/processor/NoisePitchSteps.json'), 'utf8'));

describe('noise pitch text shows the step the engine plays', () => {
  test('the table covers every step edge', () => {
    expect(rows.map((r) => r.step)).toEqual([...Array(15).keys()].map((k) => k + 1));
  });

  test.each(rows)('edge of step $step: $before and $first', ({ step, first, before }) => {
    expect(formatValue('nPitch', before)).toBe(`${step}/16`);
    expect(formatValue('nPitch', first)).toBe(`${step + 1}/16`);
  });

  test('the default, as the page holds it and as a host sends it', () => {
    expect(formatValue('nPitch', 0.7)).toBe('12/16');
    expect(formatValue('nPitch', Math.fround(0.7))).toBe('12/16');
  });
});
