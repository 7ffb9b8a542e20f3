import { describe, expect, test, vi } from 'vitest';
import { isNewerVersion, fetchVersionManifest } from '../../../src/views/utilities/versions.js';

describe('isNewerVersion', () => {
  test.each([
    ['1.0.10', '1.0.9', true],
    ['1.0.9', '1.0.10', false],
    ['2.0.0', '1.9.9', true],
    ['1.1.0', '1.0.99', true],
    ['1.0.0', '1.0.0', false],
    ['1.1', '1.0.0', false],
    ['1.0.0', '1.1', false],
    ['1.0.0.1', '1.0.0', false],
    ['1.0.1-beta', '1.0.0', false],
    [' 1.0.1', '1.0.0', false],
    ['1.0.1 ', '1.0.0', false],
    ['1..1', '1.0.0', false],
    ['1.0.', '0.9.9', false],
    ['1e1.0.0', '1.0.0', false],
    ['0x2.0.0', '1.0.0', false],
    ['+2.0.0', '1.0.0', false],
    ['2.-0.0', '1.0.0', false],
    ['01.0.0', '0.9.0', false],
    ['1.0.1', '', false],
    ['1.0.1', 'v1.0.0', false],
    [null, '1.0.0', false],
    [2, '1.0.0', false],
    ['99999999999999999999.0.0', '1.0.0', false],
  ])('%j against %j: %s', (a, b, expected) => {
    expect(isNewerVersion(a, b)).toBe(expected);
  });
});

const response = (status, type, body) => ({
  ok: status >= 200 && status < 300,
  headers: { get: (k) => (k.toLowerCase() === 'content-type' ? type : null) },
  json: async () => (typeof body === 'string' ? JSON.parse(body) : body),
});

describe('fetchVersionManifest', () => {
  test('the copy beside the page wins; the second address is not asked', async () => {
    const fetchFn = vi.fn(async () => response(200, 'application/json', { quillmere: '1.2.0' }));
    expect(await fetchVersionManifest(fetchFn, ['a.json', 'https://b.example/v.json'])).toEqual({ quillmere: '1.2.0' });
    expect(fetchFn).toHaveBeenCalledTimes(1);
  });

  test.each([
    ['a 404', response(404, 'application/json', {})],
    ['an HTML page', response(200, 'text/html', '<html>')],
    ['broken JSON', response(200, 'application/json', '{')],
    ['an array', response(200, 'application/json', [])],
  ])('%s moves on to the second address', async (_, first) => {
    const fetchFn = vi
      .fn()
      .mockResolvedValueOnce(first)
      .mockResolvedValueOnce(response(200, 'text/json', { quillmere: '2.0.0' }));
    expect(await fetchVersionManifest(fetchFn, ['a.json', 'https://b.example/v.json'])).toEqual({ quillmere: '2.0.0' });
  });

  test('with no second address set a failure quietly finds nothing', async () => {
    const fetchFn = vi.fn().mockRejectedValue(new TypeError('offline'));
    expect(await fetchVersionManifest(fetchFn, ['a.json', ''])).toBeNull();
    expect(fetchFn).toHaveBeenCalledTimes(1);
  });
});
