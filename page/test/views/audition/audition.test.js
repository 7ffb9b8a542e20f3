import { describe, expect, test, vi } from 'vitest';
import { createAudition, ONLY_WAV, refusalText } from '../../../src/views/audition/audition.js';
import { LIMITS } from '../../../src/protocol.js';
import { SLOW } from '../../helpers/waits.js';

const order = [
  { title: 'First', file: 'loops/first-100.wav', bpm: 100, artist: 'A', pack: 'P', packUrl: 'https://store.example/p' },
  { title: 'Second', file: 'loops/second-90.wav', bpm: 90, artist: 'A', pack: 'P', packUrl: 'https://store.example/p' },
];
const served = (bytes = [1, 2, 3], status = 200) => ({
  ok: status >= 200 && status < 300,
  status,
  arrayBuffer: async () => new Uint8Array(bytes).buffer,
});

// An audition over a recording double: messages, status texts, loop tempi and fetched urls.
function rig({ fetch, decode, order: starters = order } = {}) {
  const sent = [];
  const said = [];
  const tempi = [];
  const fetched = [];
  const audition = createAudition({
    order: starters,
    fetch: async (url) => {
      fetched.push(url);
      return fetch ? fetch(url) : served();
    },
    decode,
    send: (m) => sent.push(m),
    say: (t) => said.push(t),
    setLoopBpm: (b) => tempi.push(b),
  });
  const types = () => sent.map((m) => m.type);
  return { audition, sent, said, tempi, fetched, types };
}

const file = (name, bytes = [9, 9]) => ({ name, arrayBuffer: async () => new Uint8Array(bytes).buffer });

describe('loadLoop', () => {
  test('sends the bytes as one loop message, then play, and remembers the name', async () => {
    const r = rig();
    await r.audition.loadLoop(new Uint8Array([1, 2, 3]).buffer, 'Kit', 95);
    expect(r.sent).toEqual([{ type: 'loop', base64: 'AQID', name: 'Kit', bpm: 95 }, { type: 'play' }]);
    expect(r.tempi).toEqual([95]);
    expect(r.audition.name()).toBe('Kit');
    expect(r.audition.busy()).toBe(false);
  });

  // The native side judges the tempo (and says so when it cannot use it);
  // the page's own animation takes only a tempo in 20..400.
  test.each([
    [19.9, 19.9, 0],
    [20, 20, 20],
    [400, 400, 400],
    [400.5, 400.5, 0],
    [-120, -120, 0],
    [NaN, 0, 0],
    [Infinity, 0, 0],
  ])('a tempo of %d is sent as %d and animates at %d', async (tempo, bpm, animated) => {
    const r = rig();
    await r.audition.loadLoop(new Uint8Array([0]), 'x', tempo);
    expect(r.sent[0].bpm).toBe(bpm);
    expect(r.tempi).toEqual([animated]);
  });
});

describe('play and the starter loops', () => {
  test('play with no loop loads the second starter; afterwards it only sends play', async () => {
    const r = rig();
    await r.audition.play();
    await vi.waitFor(() => expect(r.types()).toEqual(['loop', 'play']), SLOW);
    expect(r.fetched).toEqual(['loops/second-90.wav']);
    expect(r.sent[0]).toMatchObject({ name: 'Second', bpm: 90 });
    r.audition.play();
    r.audition.stop();
    expect(r.types()).toEqual(['loop', 'play', 'play', 'stop']);
  });

  test('a starter that cannot be fetched sends nothing and clears the loading flag', async () => {
    const r = rig({ fetch: () => served([], 404) });
    const picking = r.audition.loops.pickStarter(0);
    expect(r.audition.busy()).toBe(true);
    await picking;
    await r.audition.loops.pickStarter(7);
    expect(r.sent).toEqual([]);
    expect(r.audition.busy()).toBe(false);
    expect(r.audition.name()).toBe('');
  });

  test('a pick overtaken by a newer one sends nothing', async () => {
    let releaseFirst;
    const r = rig({
      fetch: (url) =>
        url.includes('first')
          ? new Promise((done) => {
              releaseFirst = () => done(served());
            })
          : served(),
    });
    const first = r.audition.loops.pickStarter(0);
    await r.audition.loops.pickStarter(1);
    releaseFirst();
    await first;
    expect(r.sent.filter((m) => m.type === 'loop').map((m) => m.name)).toEqual(['Second']);
    expect(r.audition.name()).toBe('Second');
  });

  test('a starter readied while the pointer rests on it is picked without a second fetch', async () => {
    const r = rig();
    r.audition.loops.prefetchStarter(0);
    r.audition.loops.prefetchStarter(0);
    await r.audition.loops.pickStarter(0);
    await r.audition.loops.pickStarter(0);
    expect(r.fetched).toEqual(['loops/first-100.wav']);
    expect(r.sent.filter((m) => m.type === 'loop').map((m) => m.base64)).toEqual(['AQID', 'AQID']);
  });

  test('a sweep across the rows readies only the one the pointer rests on', async () => {
    vi.useFakeTimers();
    try {
      const r = rig();
      r.audition.loops.prefetchStarter(0);
      vi.advanceTimersByTime(40);
      r.audition.loops.prefetchStarter(1);
      vi.advanceTimersByTime(200);
      expect(r.fetched).toEqual(['loops/second-90.wav']);
    } finally {
      vi.useRealTimers();
    }
  });

  test('a failed fetch ahead is tried again by the pick, and only two starters are kept', async () => {
    let fail = true;
    const r = rig({ fetch: () => (fail ? served([], 500) : served()) });
    r.audition.loops.prefetchStarter(1);
    await vi.waitFor(() => expect(r.fetched).toHaveLength(1), SLOW);
    fail = false;
    await r.audition.loops.pickStarter(1);
    expect(r.sent[0]).toMatchObject({ type: 'loop', name: 'Second', base64: 'AQID' });

    const three = rig({ order: [...order, { ...order[0], title: 'Third', file: 'loops/third.wav' }] });
    for (const index of [0, 1, 2, 0]) await three.audition.loops.pickStarter(index);
    expect(three.fetched).toEqual(['loops/first-100.wav', 'loops/second-90.wav', 'loops/third.wav', 'loops/first-100.wav']);
  });

  test('the starters are listed without their file addresses', () => {
    expect(rig().audition.loops.starters[1]).toEqual({
      name: 'Second',
      bpm: 90,
      artist: 'A',
      pack: 'P',
      packUrl: 'https://store.example/p',
    });
  });
});

describe('catalogue loops', () => {
  const decoded = { numberOfChannels: 2, sampleRate: 48000, length: 1, getChannelData: () => new Float32Array([0]) };

  test('fetch the preview audio through the proxy path and send it as 24-bit WAV', async () => {
    const r = rig({ decode: async () => decoded });
    await r.audition.loops.loadAsset({ id: 'a/b c', filename: 'kit.wav', bpm: 0 });
    expect(r.fetched).toEqual(['lumbroapi/assets/a%2Fb%20c/preview-audio']);
    expect(r.sent[0]).toMatchObject({ type: 'loop', name: 'kit.wav', bpm: 0 });
    expect(atob(r.sent[0].base64).length).toBe(50);
    expect(r.types()).toEqual(['loop', 'play']);
  });

  test('a failed answer is logged and sends nothing', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const r = rig({ fetch: () => served([], 502), decode: async () => decoded });
    await r.audition.loops.loadAsset({ id: '1', title: 'Loop', bpm: 90 });
    expect(r.sent).toEqual([]);
    expect(log).toHaveBeenCalledWith('QUILLMERE: Lumbro loop failed', expect.any(Error));
    expect(r.audition.busy()).toBe(false);
    log.mockRestore();
  });
});

describe('files opened or dropped', () => {
  test('a WAV file goes unchanged, named without its ending, with the tempo of its name', async () => {
    const r = rig();
    await r.audition.loops.openFile(file('Break 120 BPM.WAV', [7]));
    expect(r.sent[0]).toEqual({ type: 'loop', base64: 'Bw==', name: 'Break 120 BPM', bpm: 120 });
  });

  test('the same file picked twice loads twice', async () => {
    const r = rig();
    await r.audition.loops.openFile(file('a.wav'));
    await r.audition.loops.openFile(file('a.wav'));
    expect(r.types()).toEqual(['loop', 'play', 'loop', 'play']);
  });

  test('of a drop only the first file counts', async () => {
    const r = rig();
    await r.audition.dropFiles([file('one.wav'), file('two.wav')]);
    expect(r.sent.filter((m) => m.type === 'loop').map((m) => m.name)).toEqual(['one']);
  });

  test.each([
    ['picked', (a) => a.loops.openFile(file('notes.txt'))],
    ['dropped on the page', (a) => a.dropFiles([file('notes.txt'), file('two.wav')])],
    ['dropped on the editor', (a) => a.droppedFile({ url: 'drop/x/notes.txt', name: 'notes.txt' })],
    ['refused by the editor', (a) => a.droppedFile({ name: 'cover.png' })],
  ])('a non-WAV file %s is refused on the page', async (_, act) => {
    const r = rig();
    await act(r.audition);
    expect(r.sent).toEqual([]);
    expect(r.said).toEqual([ONLY_WAV]);
  });

  test('a WAV dropped on the editor is fetched from its drop path once', async () => {
    const r = rig();
    await r.audition.droppedFile({ url: 'quillmere://app/drop/0a1b/kit%2095.wav', name: 'kit 95.wav' });
    expect(r.fetched).toEqual(['quillmere://app/drop/0a1b/kit%2095.wav']);
    expect(r.sent[0]).toMatchObject({ type: 'loop', name: 'kit 95', bpm: 95 });
  });

  test.each([
    ['no payload', null],
    ['a path outside the drop folder', { url: 'plugin.html', name: 'a.wav' }],
    ['a file no longer served', { url: 'drop/a/a.wav', name: 'a.wav', status: 404 }],
    ['an empty file', { url: 'drop/a/a.wav', name: 'a.wav', bytes: [] }],
  ])('an editor drop with %s sends nothing', async (_, payload) => {
    const r = rig({ fetch: () => served(payload?.bytes ?? [1], payload?.status ?? 200) });
    await r.audition.droppedFile(payload);
    expect(r.sent).toEqual([]);
  });
});

// Every way in holds the native side's limit before the file is read, and
// says which limit refused it.
describe('the size limit', () => {
  const limit = LIMITS.loopFileBytes;
  const refusal = (name) => `Loop not loaded · ${name} — larger than 36 MB`;
  // A file whose bytes must never be asked for.
  const unread = (name, size) => ({
    name,
    size,
    arrayBuffer: vi.fn(async () => new ArrayBuffer(1)),
  });
  const withLength = (length) => ({ ...served(), headers: new Headers({ 'content-length': String(length) }) });
  // A decoded catalogue loop as long as a WAV file of `bytes` in 24-bit stereo.
  const decodedOf = (bytes) => ({ numberOfChannels: 2, sampleRate: 48000, length: Math.ceil((bytes - 44) / 6), getChannelData: vi.fn() });

  test.each([
    ['picked or dropped on the page', (r) => r.audition.loops.openFile(unread('Long.wav', limit + 1)), 'Long'],
    ['dropped on the editor', (r) => r.audition.droppedFile({ url: 'drop/ab/Long.wav', name: 'Long.wav' }), 'Long'],
    ['from the catalogue, by its length', (r) => r.audition.loops.loadAsset({ id: '1', title: 'Long' }), 'Long'],
    ['from the catalogue, decoded', (r) => r.audition.loops.loadAsset({ id: '2', title: 'Longer' }), 'Longer', limit + 6],
    ['handed over as bytes', (r) => r.audition.loadLoop({ byteLength: limit + 1 }, 'Bytes', 100), 'Bytes'],
  ])('a file %s one byte over is refused unread', async (what, load, name, decodedBytes) => {
    const audio = decodedOf(decodedBytes ?? 0);
    const decode = vi.fn(async () => audio);
    const r = rig({ fetch: () => (decodedBytes ? served() : withLength(limit + 1)), decode });
    await load(r);
    expect(r.sent).toEqual([]);
    expect(r.said).toEqual([refusal(name)]);
    expect(audio.getChannelData).not.toHaveBeenCalled();
    if (!decodedBytes) expect(decode).not.toHaveBeenCalled();
    expect(r.audition.busy()).toBe(false);
  });

  test('a file of exactly the limit is read and sent', async () => {
    const r = rig();
    const picked = unread('Edge.wav', limit);
    await r.audition.loops.openFile(picked);
    expect(picked.arrayBuffer).toHaveBeenCalled();
    expect(r.types()).toEqual(['loop', 'play']);
    expect(r.said).toEqual([]);
  });
});

describe('a loop the native side refuses', () => {
  test('is reported, stops the audition and gives back the name of the loop still held', async () => {
    const r = rig();
    await r.audition.loadLoop(new Uint8Array([1]), 'Held', 100);
    await r.audition.loadLoop(new Uint8Array([2]), 'Broken', 120);
    r.audition.loopError({ name: 'Broken', reason: 'refused not a WAV file' });
    expect(r.said).toEqual(['Loop not loaded · Broken — not a WAV file']);
    expect(r.types()).toEqual(['loop', 'play', 'loop', 'play', 'stop']);
    expect(r.audition.name()).toBe('Held');
    expect(r.tempi.at(-1)).toBe(100);
    r.audition.play();
    expect(r.types().at(-1)).toBe('play');
  });

  test('with nothing held before, play afterwards loads a starter again', async () => {
    const r = rig();
    await r.audition.loadLoop(new Uint8Array([2]), 'Broken', 0);
    r.audition.loopError({ name: 'Broken', reason: 'refused empty' });
    expect(r.audition.name()).toBe('');
    r.audition.play();
    await vi.waitFor(() => expect(r.fetched).toEqual(['loops/second-90.wav']), SLOW);
  });

  test('a loop taken but not playable as asked is only reported', async () => {
    const r = rig();
    await r.audition.loadLoop(new Uint8Array([1]), 'Held', 100);
    await r.audition.loadLoop(new Uint8Array([2]), 'Slow', 500);
    const reason = 'Slow plays at its own tempo: 500 BPM is outside 20 to 400 BPM';
    r.audition.loopError({ name: 'Slow', reason, loaded: true });
    expect(r.said).toEqual([reason]);
    expect(r.audition.name()).toBe('Slow');
    expect(r.types()).not.toContain('stop');
  });

  test('no audio output is told without touching the loop', async () => {
    const r = rig();
    await r.audition.loadLoop(new Uint8Array([1]), 'Kit', 100);
    r.audition.loopError({ name: '', reason: 'No audio output is open: choose one in Audio/MIDI Settings', loaded: true });
    expect(r.said).toEqual(['No audio output is open: choose one in Audio/MIDI Settings']);
    expect(r.audition.name()).toBe('Kit');
  });

  test('an older refusal is only reported', async () => {
    const r = rig();
    await r.audition.loadLoop(new Uint8Array([1]), 'Old', 0);
    await r.audition.loadLoop(new Uint8Array([2]), 'New', 0);
    r.audition.loopError({ name: 'Old', reason: 'refused too long' });
    expect(r.audition.name()).toBe('New');
    expect(r.types()).not.toContain('stop');
  });

  test.each([
    ['Kit', 'refused sample rate', 'Loop not loaded · Kit — sample rate'],
    ['', 'refused empty', 'Loop not loaded — empty'],
    ['Kit', undefined, 'Loop not loaded · Kit'],
    ['cover.png', ONLY_WAV, ONLY_WAV],
  ])('%s refused with %s reads "%s"', (name, reason, text) => {
    expect(refusalText(name, reason)).toBe(text);
  });
});
