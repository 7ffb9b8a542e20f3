import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { PARAMS, HOST_PARAM_KEYS, optionCount } from '../../src/model/params.js';

// Written by the build (tools/page) from the engine's own table.
const tablePath = process.env.QUILLMERE_PARAM_TABLE;

describe.skipIf(!tablePath)('page parameters against the engine table', () => {
  test('same ids in the same order, same defaults and option counts', () => {
    const { params } = JSON.parse(readFileSync(tablePath, 'utf8'));
    expect(params.map((p) => p.id)).toEqual(HOST_PARAM_KEYS);
    for (const native of params) {
      expect({ id: native.id, def: PARAMS[native.id].def, options: optionCount(native.id) }).toEqual({
        id: native.id,
        def: native.default,
        options: native.choices,
      });
    }
  });
});

if (!tablePath) {
  console.warn('Skipping the check against the engine table: QUILLMERE_PARAM_TABLE is not set.');
  test.skip('QUILLMERE_PARAM_TABLE is not set: build the quillmere_param_table target and point it at param-table.json', () => {});
}
