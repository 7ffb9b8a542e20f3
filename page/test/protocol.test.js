import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { EVENTS, LIMITS, MESSAGES, MSG } from '../src/protocol.js';
import { sendToNative } from '../src/controller/pageController.js';
import { installJuceDouble, protocolFault, removeJuceDouble, takeProtocolFaults } from './helpers/juceDouble.js';

// Written by the build (tools/page) from the native side's own table.
const protocolPath = process.env.QUILLMERE_PAGE_PROTOCOL;

describe.skipIf(!protocolPath)('page protocol against the native side', () => {
  test('same events, message types, fields and limits', () => {
    const native = JSON.parse(readFileSync(protocolPath, 'utf8'));
    expect(EVENTS).toEqual(native.events);
    expect(MESSAGES).toEqual(native.messages);
    expect(LIMITS).toEqual(native.limits);
  });
});

if (!protocolPath) {
  console.warn('Skipping the protocol check: QUILLMERE_PAGE_PROTOCOL is not set.');
  test.skip('QUILLMERE_PAGE_PROTOCOL is not set: build the quillmere_page_protocol target', () => {});
}

// The bridge double holds every message the tests see the page send against
// the protocol (test/helpers/protocolCheck.js).
describe('messages the page sends', () => {
  test.each([
    [EVENTS.page, { type: MSG.play }, null],
    [EVENTS.page, { type: MSG.resizeEditor, width: 1300, height: 851 }, null],
    [EVENTS.page, { type: 'pause' }, 'type pause'],
    [EVENTS.page, { type: MSG.pause }, 'type undefined'],
    [EVENTS.page, { type: MSG.bypass, off: true }, 'bypass with off'],
    [EVENTS.frame, { type: MSG.play }, `event ${EVENTS.frame}`],
  ])('%s %o: %s', (id, payload, fault) => {
    expect(protocolFault(id, payload)).toBe(fault);
  });

  test('a message outside the protocol is caught on its way out', () => {
    installJuceDouble();
    sendToNative({ type: 'pause' });
    removeJuceDouble();
    expect(takeProtocolFaults()).toEqual(['type pause']);
  });
});
