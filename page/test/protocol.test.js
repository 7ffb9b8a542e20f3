import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { EVENTS, MESSAGES } from '../src/protocol.js';

// Written by the build (tools/page) from the native side's own table.
const protocolPath = process.env.QUILLMERE_PAGE_PROTOCOL;

describe.skipIf(!protocolPath)('page protocol against the native side', () => {
  test('same events, message types and fields', () => {
    const native = JSON.parse(readFileSync(protocolPath, 'utf8'));
    expect(EVENTS).toEqual(native.events);
    expect(MESSAGES).toEqual(native.messages);
  });
});

if (!protocolPath) {
  console.warn('Skipping the protocol check: QUILLMERE_PAGE_PROTOCOL is not set.');
  test.skip('QUILLMERE_PAGE_PROTOCOL is not set: build the quillmere_page_protocol target', () => {});
}
