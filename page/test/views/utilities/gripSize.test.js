import { expect, test } from 'vitest';
import { gripSize } from '../../../src/views/utilities/gripSize.js';

// The height always follows the width the native side will keep.
test.each([
  ['100 px right from 1200', 1200, 100, 1300, 851],
  ['no movement', 1200, 0, 1200, 788],
  ['half pixels round', 1200, 0.5, 1201, 789],
  ['narrower than the minimum', 1000, -400, 900, 598],
  ['wider than the maximum', 2300, 500, 2400, 1548],
  ['exactly the maximum', 2400, 0, 2400, 1548],
  ['a wild pointer', 1200, Number.NaN, 900, 598],
])('%s', (_, start, dx, width, height) => {
  expect(gripSize(start, dx)).toEqual({ width, height });
});
