// The page root's audition source: every way a loop reaches the native side
// (starter loops, catalogue loops, opened or dropped files) ends in `loadLoop`,
// which sends the WAV bytes as one "loop" message followed by "play". Every
// way holds the native side's size limit before the file is read, and says
// so when it refuses one.
import { starterOrder } from './starterLoops.js';
import { bpmFromFileName, bytesToBase64, encodeWav, encodedWavSize, isWavName, withoutWavEnding } from './wav.js';
import { previewAudioPath } from '../catalog/catalogClient.js';
import { LIMITS, MSG, megabytes } from '../../protocol.js';

export const ONLY_WAV = 'Only WAV files can be auditioned';
// The native side's own words for a file over the limit.
export const TOO_LARGE = `refused larger than ${megabytes(LIMITS.loopFileBytes)}`;
const MIN_BPM = 20;
const MAX_BPM = 400;
// Starter loops kept ready for a pick: a few megabytes of bytes and text each.
const KEPT_STARTERS = 2;
// How long the pointer rests on a row before its file is fetched: a sweep
// across the menu fetches nothing.
const REST_MS = 80;

function isDropPath(url) {
  return typeof url === 'string' && (url.startsWith('drop/') || url.includes('/drop/'));
}

// Catalogue audio decoded and resampled to 48 kHz by Web Audio.
function decodeAt48k(bytes) {
  const context = new OfflineAudioContext(2, 1, 48000);
  return context.decodeAudioData(bytes);
}

const tooLarge = (bytes) => Number.isFinite(bytes) && bytes > LIMITS.loopFileBytes;

// A loop refused for its size before its bytes were read.
class LoopTooLarge extends Error {}

async function fetchBytes(fetchImpl, url) {
  const response = await fetchImpl(url);
  if (!response.ok) throw new Error(`HTTP ${response.status} for ${url}`);
  // A body the server says is too large is never read.
  const length = response.headers?.get?.('content-length');
  if (length != null && tooLarge(Number(length))) throw new LoopTooLarge(url);
  return response.arrayBuffer();
}

// Text for a loop the native side refused: its own sentence, or the name and
// the decoder's reason ("refused not a WAV file" reads "not a WAV file").
export function refusalText(name, reason) {
  const why = typeof reason === 'string' ? reason : '';
  if (why !== '' && !why.startsWith('refused')) return why;
  const detail = why.replace(/^refused\s*/, '');
  return 'Loop not loaded' + (name ? ` · ${name}` : '') + (detail ? ` — ${detail}` : '');
}

// send: a message to the native side. setLoopBpm: the controller's tempo hook.
// say: a text for the status line. All three may be swapped after creation
// (the controller and its view exist only once the root has built them).
export function createAudition(options = {}) {
  const fetchImpl = options.fetch ?? ((url) => globalThis.fetch(url));
  const decode = options.decode ?? decodeAt48k;
  const order = options.order ?? starterOrder;
  const hooks = {
    send: options.send ?? (() => {}),
    setLoopBpm: options.setLoopBpm ?? (() => {}),
    say: options.say ?? (() => {}),
  };

  let name = '';
  let bpm = 0;
  let loaded = false;
  let pending = 0;
  let generation = 0;
  // The loop sent last and what was current before it, until the native side
  // refuses it or another loop goes out.
  let lastSent = null;
  // Starters fetched and encoded ahead of a pick (the row under the pointer or
  // with the focus) or by an earlier pick, newest last: index -> promise of
  // the file's bytes, or of null when the fetch failed.
  const ready = new Map();
  // The text of bytes encoded ahead, so that loadLoop need not encode again.
  const encoded = new WeakMap();

  const refuse = (loopName) => hooks.say(refusalText(loopName, TOO_LARGE));
  const refused = (loopName) => ({ refused: true, name: loopName });

  // A load that a newer pick has overtaken sends and says nothing.
  async function track(work) {
    const mine = ++generation;
    pending++;
    try {
      const loop = await work();
      if (!loop || mine !== generation) return;
      if (loop.refused) refuse(loop.name);
      else await loadLoop(loop.bytes, loop.name, loop.bpm);
    } finally {
      pending--;
    }
  }

  async function loadLoop(bytes, loopName, tempo) {
    if (tooLarge(bytes?.byteLength)) {
      refuse(loopName);
      return;
    }
    pending++;
    try {
      // A tempo outside the native side's bounds is still sent: the native
      // side plays the loop at its own tempo and says why.
      const sentBpm = Number.isFinite(tempo) ? tempo : 0;
      const loopBpm = sentBpm >= MIN_BPM && sentBpm <= MAX_BPM ? sentBpm : 0;
      const base64 = encoded.get(bytes) ?? (await bytesToBase64(bytes));
      lastSent = { name: loopName, previous: { name, bpm, loaded } };
      hooks.send({ type: MSG.loop, base64, name: loopName, bpm: sentBpm });
      hooks.setLoopBpm(loopBpm);
      name = loopName;
      bpm = loopBpm;
      loaded = true;
      hooks.send({ type: MSG.play });
    } catch {
      // Dropped: nothing more is sent.
    } finally {
      pending--;
    }
  }

  // Fetches a starter and encodes it, once; a failure is forgotten, so the
  // next pick tries again.
  function readyStarter(index) {
    const entry = order[index];
    if (!entry) return null;
    let pending = ready.get(index);
    if (pending) {
      ready.delete(index);
    } else {
      pending = (async () => {
        try {
          const bytes = await fetchBytes(fetchImpl, entry.file);
          encoded.set(bytes, await bytesToBase64(bytes));
          return bytes;
        } catch {
          ready.delete(index);
          return null;
        }
      })();
    }
    ready.set(index, pending);
    while (ready.size > KEPT_STARTERS) ready.delete(ready.keys().next().value);
    return pending;
  }

  // The pointer rests on a starter's row, or the row has the focus: its file
  // is fetched and encoded while the user decides.
  let restTimer = null;
  function prefetchStarter(index) {
    clearTimeout(restTimer);
    restTimer = setTimeout(() => readyStarter(index), REST_MS);
  }

  function pickStarter(index) {
    const entry = order[index];
    clearTimeout(restTimer);
    if (!entry) return Promise.resolve();
    return track(async () => {
      // A fetch ahead that failed is tried once more by the pick itself.
      const ahead = ready.has(index);
      let bytes = await readyStarter(index);
      if (!bytes && ahead) bytes = await readyStarter(index);
      return bytes ? { bytes, name: entry.title, bpm: entry.bpm } : null;
    });
  }

  function loadAsset(asset) {
    const loopName = asset.title || asset.filename || '';
    return track(async () => {
      try {
        const audio = await decode(await fetchBytes(fetchImpl, previewAudioPath(asset)));
        if (tooLarge(encodedWavSize(audio))) return refused(loopName);
        return { bytes: encodeWav(audio), name: loopName, bpm: asset.bpm || 0 };
      } catch (error) {
        if (error instanceof LoopTooLarge) return refused(loopName);
        console.error('QUILLMERE: Lumbro loop failed', error);
        return null;
      }
    });
  }

  function openFile(file) {
    if (!file) return Promise.resolve();
    if (!isWavName(file.name)) {
      hooks.say(ONLY_WAV);
      return Promise.resolve();
    }
    if (tooLarge(file.size)) {
      refuse(withoutWavEnding(file.name));
      return Promise.resolve();
    }
    return track(async () => {
      try {
        return { bytes: await file.arrayBuffer(), name: withoutWavEnding(file.name), bpm: bpmFromFileName(file.name) };
      } catch {
        return null;
      }
    });
  }

  // Files dropped on the page itself: only the first one counts.
  function dropFiles(files) {
    const first = files && files.length ? files[0] : null;
    return openFile(first);
  }

  // "vxDroppedFile": the native side took a drop on the editor window and
  // serves the WAV once under a drop path; a refused drop carries no path.
  function droppedFile(payload) {
    if (payload === null || typeof payload !== 'object') return Promise.resolve();
    const fileName = typeof payload.name === 'string' ? payload.name : '';
    if (!isDropPath(payload.url)) {
      if (fileName !== '' && !isWavName(fileName)) hooks.say(ONLY_WAV);
      else if (typeof payload.reason === 'string' && payload.reason !== '') hooks.say(refusalText(fileName, payload.reason));
      return Promise.resolve();
    }
    if (!isWavName(fileName)) {
      hooks.say(ONLY_WAV);
      return Promise.resolve();
    }
    const loopName = withoutWavEnding(fileName);
    return track(async () => {
      try {
        const bytes = await fetchBytes(fetchImpl, payload.url);
        if (bytes.byteLength === 0) return null;
        return { bytes, name: loopName, bpm: bpmFromFileName(fileName) };
      } catch (error) {
        return error instanceof LoopTooLarge ? refused(loopName) : null;
      }
    });
  }

  // "vxLoopError": the native side refused a loop and kept its previous one,
  // or (with "loaded") took it but cannot play it as asked, which is only
  // told. After a refusal the "play" sent behind the loop would play the
  // previous one under the new name, so the audition stops and the name goes
  // back to the loop that is really held.
  function loopError(payload) {
    const fields = payload !== null && typeof payload === 'object' ? payload : {};
    const refused = typeof fields.name === 'string' ? fields.name : '';
    hooks.say(refusalText(refused, fields.reason));
    if (fields.loaded === true) return;
    if (lastSent && lastSent.name === refused && name === refused) {
      ({ name, bpm, loaded } = lastSent.previous);
      hooks.setLoopBpm(bpm);
      hooks.send({ type: MSG.stop });
    }
    lastSent = null;
  }

  const loops = {
    starters: order.map((s) => ({ name: s.title, bpm: s.bpm, artist: s.artist, pack: s.pack, packUrl: s.packUrl })),
    pickStarter,
    prefetchStarter,
    loadAsset,
    openFile,
  };

  return {
    loops,
    loadLoop,
    dropFiles,
    droppedFile,
    loopError,
    // With no loop loaded yet, play starts the second starter of the shuffled list.
    play() {
      if (loaded) hooks.send({ type: MSG.play });
      else pickStarter(1);
    },
    stop() {
      hooks.send({ type: MSG.stop });
    },
    name: () => name,
    busy: () => pending > 0,
    connect(next) {
      Object.assign(hooks, next);
    },
  };
}
