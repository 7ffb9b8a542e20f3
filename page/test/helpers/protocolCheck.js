// Every message a test sees the page send through the bridge double must be
// one the page protocol names, with only the fields the native side reads.
import { afterEach, expect } from 'vitest';
import { takeProtocolFaults } from './juceDouble.js';

afterEach(() => {
  expect(takeProtocolFaults(), 'messages outside the page protocol').toEqual([]);
});
