// @vitest-environment node
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  createCatalogClient,
  creditArtist,
  escapeHtml,
  packLoopCount,
  previewAudioPath,
  sizeArtworkUrl,
} from '../../../src/views/catalog/catalogClient.js';
import { providerUrl, startCatalogService } from '../../fixtures/catalogService.mjs';

// The page's relative "lumbroapi" requests, passed on as the editor's resource provider does.
const viaProvider = (base) => (request) => fetch(providerUrl(base, request));
const answering = (status, body) => async () => ({
  ok: status >= 200 && status < 300,
  status,
  json: async () => (typeof body === 'string' ? JSON.parse(body) : body),
});

describe('against the fixture service', () => {
  let service;
  let local;
  beforeAll(async () => {
    service = await startCatalogService({ media: 'https://media.lumbro.test/' });
    local = await startCatalogService({ fail: { '/releases/rel-6': 503 } });
  });
  afterAll(async () => {
    await service.close();
    await local.close();
  });

  test('lists every release with credited artists and only https artwork', async () => {
    const client = createCatalogClient({ fetch: viaProvider(service.url) });
    const releases = await client.listReleases();
    expect(service.requests.at(-1)).toBe('/releases?limit=200');
    expect(releases.map((r) => r.id)).toEqual(['rel-1', 'rel-2', 'rel 3/x', 'rel-4', 'rel-5', 'rel-6']);
    expect(releases[0]).toEqual({
      id: 'rel-1',
      slug: 'arcade-afterglow',
      title: 'Arcade Afterglow',
      artist: 'Vask Moor Studio Players',
      artworkUrlSm: 'https://media.lumbro.test/art/rel-1.png?width=300',
      artworkUrlLg: 'https://media.lumbro.test/art/rel-1.png?q=1&width=600',
    });
    expect(releases[3]).toMatchObject({ artworkUrlSm: undefined, artworkUrlLg: undefined });
    expect(releases[4].artist).toBeUndefined();
  });

  test('opens a release by its escaped id and keeps only usable preview addresses', async () => {
    const client = createCatalogClient({ fetch: viaProvider(service.url) });
    const release = await client.getRelease('rel 3/x');
    expect(service.requests.at(-1)).toBe('/releases/rel%203%2Fx');
    expect(release.title).toBe('Tom & <b>Jerry</b> Breaks');
    expect(release.assets.map((a) => [a.id, a.bpm])).toEqual([
      ['b/201', 88],
      ['b 202', 1000],
    ]);
    const night = await client.getRelease('rel-4');
    expect(night.assets[0].previewUrl).toBeUndefined();
  });

  test('the local service is trusted for media only when named', async () => {
    const plain = await createCatalogClient({ fetch: viaProvider(local.url) }).listReleases();
    expect(plain[0].artworkUrlSm).toBeUndefined();
    const trusted = await createCatalogClient({ fetch: viaProvider(local.url), mediaOrigins: [local.url] }).listReleases();
    expect(trusted[0].artworkUrlSm).toBe(`${local.url}art/rel-1.png?width=300`);
  });

  test('an HTTP error fails with the status and the path', async () => {
    const client = createCatalogClient({ fetch: viaProvider(local.url) });
    await expect(client.getRelease('rel-6')).rejects.toThrow('API 503 on /releases/rel-6');
    await expect(client.getRelease('nope')).rejects.toThrow('API 404 on /releases/nope');
  });

  test('a preview path reaches the service and answers with WAV audio', async () => {
    const response = await viaProvider(service.url)(previewAudioPath({ id: 'b/201' }));
    expect(response.status).toBe(200);
    expect(
      Buffer.from(await response.arrayBuffer())
        .subarray(0, 4)
        .toString(),
    ).toBe('RIFF');
  });
});

describe('answers that are not a catalogue', () => {
  test.each([
    ['a list that is no object', [1, 2]],
    ['no releases array', { releases: 'many' }],
    ['no JSON at all', '<html>oops</html>'],
  ])('the release list with %s fails', async (_, body) => {
    await expect(createCatalogClient({ fetch: answering(200, body) }).listReleases()).rejects.toThrow();
  });

  test('releases and assets without an id are dropped, odd fields are read safely', async () => {
    const body = {
      releases: [null, { title: 'no id' }, { id: 7, title: 3, artist: ['x'], slug: {}, artworkUrlSm: 'data:image/png;base64,AA' }],
    };
    expect(await createCatalogClient({ fetch: answering(200, body) }).listReleases()).toEqual([
      { id: '7', slug: '', title: '', artist: undefined, artworkUrlSm: undefined, artworkUrlLg: undefined },
    ]);
    const release = {
      id: 'r',
      assets: [{ title: 'no id' }, { id: 'a', bpm: '120', tags: ['loop', 5], filename: 9 }, { id: 'b', bpm: -3 }],
    };
    expect((await createCatalogClient({ fetch: answering(200, release) }).getRelease('r')).assets).toEqual([
      { id: 'a', title: undefined, filename: '', bpm: 0, tags: ['loop'], previewUrl: undefined },
      { id: 'b', title: undefined, filename: '', bpm: 0, tags: [], previewUrl: undefined },
    ]);
  });

  test('a release without an assets list fails to open', async () => {
    await expect(createCatalogClient({ fetch: answering(200, { id: 'r' }) }).getRelease('r')).rejects.toThrow();
  });
});

describe('catalogue helpers', () => {
  test.each([
    ['https://img.test/a.png?width=300', 72, 1.5, 'https://img.test/a.png?width=144'],
    ['https://img.test/a.png?width=300', 72, 4, 'https://img.test/a.png?width=216'],
    ['https://img.test/a.png?width=300', 72, undefined, 'https://img.test/a.png?width=144'],
    ['https://img.test/a.png?q=1&width=300&h=2', 120, 1, 'https://img.test/a.png?q=1&width=120&h=2'],
    ['https://img.test/a.png?width=300', 120, 0, 'https://img.test/a.png?width=120'],
    ['https://img.test/a.png?w=300', 72, 2, 'https://img.test/a.png?w=300'],
    ['https://img.test/a.png?xwidth=300', 72, 2, 'https://img.test/a.png?xwidth=300'],
    [undefined, 72, 2, undefined],
  ])('sizeArtworkUrl(%s, %d px, ratio %s) gives %s', (address, px, ratio, expected) => {
    expect(sizeArtworkUrl(address, px, ratio)).toBe(expected);
  });

  test.each([
    ['Vask Moor', 'Arcade Afterglow', 'Vask Moor Studio Players'],
    ['Vask Moor', 'VASK MOOR Essentials', 'Vask Moor'],
    ['Vask Moor', 'vm Drum Tools', 'Vask Moor'],
    ['vask moor', 'Anything', 'vask moor'],
    ['Pip Harrow', 'Arcade', 'Pip Harrow'],
    [undefined, 'Arcade', undefined],
  ])('creditArtist(%s, %s) is %s', (artist, title, credit) => {
    expect(creditArtist(artist, title)).toBe(credit);
  });

  test('helpers escape and count', () => {
    expect(escapeHtml('<a href="x">Tom & Jerry</a>')).toBe('&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&lt;/a&gt;');
    expect(previewAudioPath({ id: '../x?y' })).toBe('lumbroapi/assets/..%2Fx%3Fy/preview-audio');
    expect([packLoopCount('chiptune-one-shots'), packLoopCount('arcade-afterglow'), packLoopCount('nope'), packLoopCount('')]).toEqual([
      0, 24, -1, -1,
    ]);
  });
});
