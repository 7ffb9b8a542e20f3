import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createCatalogDrawer } from '../../../src/views/catalog/catalogDrawer.js';

const loop = (id, title, bpm = 90, extra = {}) => ({ id, title, filename: `${id}.wav`, bpm, tags: ['loop'], ...extra });
const RELEASES = [
  { id: 'r1', slug: 'arcade-afterglow', title: 'Arcade Afterglow', artist: 'Pip Harrow' },
  { id: 'r2', slug: 'chiptune-one-shots', title: 'One-Shots', artist: 'Pip Harrow' },
  { id: 'r3', slug: 'not-in-the-table', title: 'Tom & <b>Jerry</b>', artist: undefined },
  { id: 'r4', slug: 'dungeon-grooves', title: 'Dungeon Grooves', artist: 'Mo Lantern' },
];
const PACKS = {
  r1: {
    ...RELEASES[0],
    artworkUrlLg: 'https://img.test/r1.png?width=600',
    assets: [
      loop('a1', 'Neon Stroll', 96, { previewUrl: 'https://media.test/a1.mp3' }),
      loop('a2', 'Coin <i>Slot</i>', 0),
      { id: 'a3', title: 'Crash', filename: 'crash.wav', bpm: 0, tags: ['one-shot'] },
    ],
  },
  r3: { ...RELEASES[2], assets: [loop('b1', undefined, 88)] },
  r4: { ...RELEASES[3], assets: [{ id: 'd1', title: 'Groove', filename: 'g.mid', bpm: 0, tags: ['midi'] }] },
};

// A recording stand-in for the Audio element.
class FakeAudio extends EventTarget {
  static made = [];
  constructor(url) {
    super();
    this.url = url;
    this.paused = true;
    FakeAudio.made.push(this);
  }
  play() {
    this.paused = false;
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
}

let root;
let actions;
let client;
function makeDrawer() {
  return createCatalogDrawer(root, actions, { client, makeAudio: (url) => new FakeAudio(url) });
}
const texts = (selector) => [...root.querySelectorAll(selector)].map((e) => e.textContent);
const settle = () => new Promise((done) => setTimeout(done, 0));
const caption = () => root.querySelector('.ld-cap').textContent;
const empty = () => root.querySelector('.ld-empty')?.textContent;
async function search(text) {
  const q = root.querySelector('.ld-q');
  q.value = text;
  q.dispatchEvent(new Event('input'));
}
async function openPack(title) {
  [...root.querySelectorAll('.ld-cover')].find((c) => c.querySelector('.t').textContent === title).click();
  await settle();
}

beforeEach(() => {
  root = document.createElement('div');
  document.body.appendChild(root);
  actions = { loadAsset: vi.fn(), stopAudition: vi.fn(), say: vi.fn() };
  client = {
    listReleases: vi.fn(async () => RELEASES),
    getRelease: vi.fn(async (id) => {
      if (!PACKS[id]) throw new Error('API 404');
      return PACKS[id];
    }),
  };
  FakeAudio.made = [];
});
afterEach(() => root.remove());

describe('the pack list', () => {
  test('loads once, leaves out packs without loops and counts the known ones', async () => {
    const drawer = makeDrawer();
    expect(root.querySelector('aside.ldrawer').hidden).toBe(true);
    drawer.open();
    expect(caption()).toBe('The Lumbro · packs');
    expect(empty()).toBe('Loading the catalog…');
    await settle();
    expect(caption()).toBe('The Lumbro · 3 packs');
    expect(texts('.ld-cover .t').sort()).toEqual(['Arcade Afterglow', 'Dungeon Grooves', 'Tom & <b>Jerry</b>']);
    expect(root.querySelector('.ld-cover b')).toBeNull();
    const byTitle = Object.fromEntries([...root.querySelectorAll('.ld-cover')].map((c) => [c.querySelector('.t').textContent, c]));
    expect(byTitle['Arcade Afterglow'].querySelector('.a').textContent).toBe('Pip Harrow · 24');
    expect(byTitle['Arcade Afterglow'].getAttribute('title')).toBe('Arcade Afterglow — Pip Harrow');
    expect(byTitle['Tom & <b>Jerry</b>'].querySelector('.a').textContent).toBe('Vask Moor');
    expect(byTitle['Tom & <b>Jerry</b>'].querySelector('.blank')).not.toBeNull();
    drawer.close();
    drawer.open();
    await settle();
    expect(client.listReleases).toHaveBeenCalledTimes(1);
  });

  test.each([
    ['  ARCADE ', ['Arcade Afterglow']],
    ['lantern', ['Dungeon Grooves']],
    ['zzz', []],
  ])('the search "%s" matches title or artist', async (query, titles) => {
    makeDrawer().open();
    await settle();
    await search(query);
    expect(texts('.ld-cover .t')).toEqual(titles);
    expect(empty()).toBe(titles.length ? undefined : 'No packs match.');
  });

  test('a failed load says so and is not retried', async () => {
    client.listReleases = vi.fn(async () => {
      throw new Error('offline');
    });
    const drawer = makeDrawer();
    drawer.open();
    await settle();
    expect(caption()).toBe('The Lumbro · 0 packs');
    expect(empty()).toBe("The catalog didn't load — check your connection.");
    drawer.open();
    await settle();
    expect(client.listReleases).toHaveBeenCalledTimes(1);
  });

  test('a pack that fails to open is reported and the list stays', async () => {
    makeDrawer().open();
    await settle();
    client.getRelease = vi.fn(async () => {
      throw new Error('API 503');
    });
    await openPack('Arcade Afterglow');
    expect(actions.say).toHaveBeenCalledWith("Couldn't open that pack — check your connection");
    expect(root.querySelectorAll('.ld-cover')).toHaveLength(3);
    expect(root.querySelector('.ld-cover').disabled).toBe(false);
  });
});

describe('an open pack', () => {
  async function openArcade() {
    const drawer = makeDrawer();
    drawer.open();
    await settle();
    await openPack('Arcade Afterglow');
    return drawer;
  }

  test('lists only its loops, with tempo, literal names and the sized artwork', async () => {
    await openArcade();
    expect(root.querySelector('.ld-back').textContent).toBe('‹ Packs');
    expect(root.querySelector('.ld-q').placeholder).toBe('Search this pack');
    expect(root.querySelector('.ld-pack img').getAttribute('src')).toBe('https://img.test/r1.png?width=72'); // jsdom's pixel ratio is 1
    expect(root.querySelector('.ld-pack div div').textContent).toBe('Pip Harrow · 2 loops');
    expect(texts('.ld-nm')).toEqual(['Neon Stroll', 'Coin <i>Slot</i>']);
    expect(root.querySelector('.ld-nm i')).toBeNull();
    expect(texts('.bpm')).toEqual(['96', '—']);
    expect(root.querySelector('.ld-nm').getAttribute('title')).toBe('Play through QUILLMERE: Neon Stroll');
  });

  test.each([
    ['Tom & <b>Jerry</b>', 'Vask Moor · 1 loop', ['b1.wav'], undefined],
    ['Dungeon Grooves', 'Mo Lantern · 0 loops', [], "No loops in this pack — it's samples or MIDI."],
  ])('%s reads "%s"', async (title, line, names, emptyText) => {
    makeDrawer().open();
    await settle();
    await openPack(title);
    expect(root.querySelector('.ld-pack div div').textContent).toBe(line);
    expect(texts('.ld-nm')).toEqual(names);
    expect(empty()).toBe(emptyText);
  });

  test('the search filters loops; back returns to the list with the search cleared', async () => {
    await openArcade();
    await search(' NEON ');
    expect(texts('.ld-nm')).toEqual(['Neon Stroll']);
    expect(root.querySelector('.ld-pack div div').textContent).toBe('Pip Harrow · 1 loop');
    await search('zzz');
    expect(empty()).toBe('No loops match.');
    root.querySelector('.ld-back').click();
    expect(root.querySelector('.ld-q').value).toBe('');
    expect(root.querySelectorAll('.ld-cover')).toHaveLength(3);
  });

  test('stays open while the drawer is closed and reopened', async () => {
    const drawer = await openArcade();
    drawer.close();
    drawer.open();
    expect(texts('.ld-nm')).toHaveLength(2);
  });

  test('marks the loop that is the current audition loop', async () => {
    const drawer = await openArcade();
    drawer.setLoopName('Neon Stroll');
    expect(root.querySelector('.ld-loop').classList.contains('on')).toBe(true);
    expect(root.querySelectorAll('.ld-loop.on')).toHaveLength(1);
  });
});

describe('previews', () => {
  async function arcade() {
    const drawer = makeDrawer();
    drawer.open();
    await settle();
    await openPack('Arcade Afterglow');
    return drawer;
  }
  const previewButton = (i) => root.querySelectorAll('.ld-pv')[i];

  test('a preview stops the audition, plays dry and a second press stops it', async () => {
    await arcade();
    previewButton(0).click();
    expect(actions.stopAudition).toHaveBeenCalledTimes(1);
    expect(FakeAudio.made.map((a) => [a.url, a.preload, a.paused])).toEqual([['https://media.test/a1.mp3', 'auto', false]]);
    expect(root.querySelector('.ld-loop').classList.contains('pv')).toBe(true);
    expect(previewButton(0).getAttribute('aria-label')).toBe('Stop preview');
    previewButton(0).click();
    expect(FakeAudio.made[0].paused).toBe(true);
    expect(root.querySelector('.ld-loop.pv')).toBeNull();
    expect(previewButton(0).getAttribute('aria-label')).toBe('Preview');
  });

  test('another loop switches the preview; without an address it streams through the proxy', async () => {
    await arcade();
    previewButton(0).click();
    previewButton(1).click();
    expect(FakeAudio.made[0].paused).toBe(true);
    expect(FakeAudio.made[1].url).toBe('lumbroapi/assets/a2/preview-audio');
    expect([...root.querySelectorAll('.ld-loop')].map((r) => r.classList.contains('pv'))).toEqual([false, true]);
  });

  test.each(['ended', 'error'])('a preview that fires "%s" is stopped', async (type) => {
    await arcade();
    previewButton(0).click();
    FakeAudio.made[0].dispatchEvent(new Event(type));
    expect(root.querySelector('.ld-loop.pv')).toBeNull();
  });

  test('choosing a loop stops the preview, closes the drawer and loads it', async () => {
    const drawer = await arcade();
    previewButton(0).click();
    root.querySelectorAll('.ld-nm')[1].click();
    expect(FakeAudio.made[0].paused).toBe(true);
    expect(drawer.isOpen()).toBe(false);
    expect(actions.loadAsset).toHaveBeenCalledWith(PACKS.r1.assets[1]);
  });

  test('Escape in the search field closes the drawer and keeps the key from the page', async () => {
    const drawer = await arcade();
    previewButton(0).click();
    const pageKeys = vi.fn();
    root.addEventListener('keydown', pageKeys);
    root.querySelector('.ld-q').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(drawer.isOpen()).toBe(false);
    expect(FakeAudio.made[0].paused).toBe(true);
    expect(pageKeys).not.toHaveBeenCalled();
  });
});
