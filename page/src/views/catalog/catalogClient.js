// The loop catalogue's web API, reached only through the resource provider's
// relative "lumbroapi" paths. Answers are outside input: the status is checked,
// the JSON is read field by field, ids are escaped into paths and image and
// audio addresses are kept only when they are https.
import { shuffleCopy } from '../audition/starterLoops.js';
import { packLoopCount } from './packCounts.js';

export { PACK_LOOP_COUNTS, packLoopCount } from './packCounts.js';

export const API_PREFIX = 'lumbroapi';
export const MAKER_NAME = 'Vask Moor';
const MAKER_CREDIT = 'Vask Moor Studio Players';
const MAKER_TITLE_PREFIXES = ['vask moor', 'vm ', 'quillmere'];
const MAX_RELEASES = 1000;
const MAX_ASSETS = 10000;

const isObject = (x) => typeof x === 'object' && x !== null && !Array.isArray(x);
const text = (x) => (typeof x === 'string' ? x : undefined);

function idOf(x) {
  if (typeof x === 'string' && x !== '') return x;
  if (typeof x === 'number' && Number.isFinite(x)) return String(x);
  return null;
}

export function escapeHtml(value) {
  return String(value).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

export const shuffled = (list) => shuffleCopy(list);

export function isLoopAsset(asset) {
  return Array.isArray(asset?.tags) && asset.tags.includes('loop');
}

// The maker's own name stands for the house players, except on the maker's own titles.
export function creditArtist(artist, title) {
  if (artist !== MAKER_NAME) return artist;
  const lower = String(title ?? '').toLowerCase();
  return MAKER_TITLE_PREFIXES.some((prefix) => lower.startsWith(prefix)) ? artist : MAKER_CREDIT;
}

export function previewAudioPath(asset) {
  return `${API_PREFIX}/assets/${encodeURIComponent(idOf(asset?.id) ?? '')}/preview-audio`;
}

function pixelScale(ratio) {
  if (ratio === undefined) {
    if (typeof window === 'undefined') return 2;
    ratio = window.devicePixelRatio;
  }
  return Math.min(3, Math.ceil(Number.isFinite(ratio) && ratio > 0 ? ratio : 1));
}

// An artwork address with its "width" query parameter set for cssPixels at
// the screen's pixel ratio; addresses without it are left alone.
export function sizeArtworkUrl(address, cssPixels, ratio) {
  if (!address) return undefined;
  const match = /([?&]width=)(\d+)/.exec(address);
  if (!match) return address;
  const width = Math.round(cssPixels * pixelScale(ratio));
  return address.slice(0, match.index) + match[1] + width + address.slice(match.index + match[0].length);
}

// mediaOrigins: further origins trusted for artwork and previews (a local test service).
export function createCatalogClient(options = {}) {
  const fetchImpl = options.fetch ?? ((url) => globalThis.fetch(url));
  const origins = (options.mediaOrigins ?? []).map((o) => new URL(o).origin);

  function mediaUrl(address) {
    if (typeof address !== 'string' || address === '') return undefined;
    let url;
    try {
      url = new URL(address);
    } catch {
      return undefined;
    }
    return url.protocol === 'https:' || origins.includes(url.origin) ? url.href : undefined;
  }

  function readAsset(raw) {
    if (!isObject(raw)) return null;
    const id = idOf(raw.id);
    if (id === null) return null;
    const bpm = typeof raw.bpm === 'number' && Number.isFinite(raw.bpm) && raw.bpm > 0 ? raw.bpm : 0;
    return {
      id,
      title: text(raw.title),
      filename: text(raw.filename) ?? '',
      bpm,
      tags: Array.isArray(raw.tags) ? raw.tags.filter((t) => typeof t === 'string') : [],
      previewUrl: mediaUrl(raw.previewUrl),
    };
  }

  function readRelease(raw, withAssets) {
    if (!isObject(raw)) return null;
    const id = idOf(raw.id);
    if (id === null) return null;
    const title = text(raw.title) ?? '';
    const release = {
      id,
      slug: text(raw.slug) ?? '',
      title,
      artist: creditArtist(text(raw.artist), title),
      artworkUrlSm: mediaUrl(raw.artworkUrlSm),
      artworkUrlLg: mediaUrl(raw.artworkUrlLg),
    };
    if (withAssets) {
      if (!Array.isArray(raw.assets)) return null;
      release.assets = raw.assets.slice(0, MAX_ASSETS).map(readAsset).filter(Boolean);
    }
    return release;
  }

  async function fetchCatalog(path) {
    const response = await fetchImpl(API_PREFIX + path);
    if (!response.ok) throw new Error(`API ${response.status} on ${path}`);
    return response.json();
  }

  async function listReleases() {
    const body = await fetchCatalog('/releases?limit=200');
    if (!isObject(body) || !Array.isArray(body.releases)) throw new Error('API answer without releases');
    return body.releases
      .slice(0, MAX_RELEASES)
      .map((r) => readRelease(r, false))
      .filter(Boolean);
  }

  async function getRelease(id) {
    const release = readRelease(await fetchCatalog('/releases/' + encodeURIComponent(String(id))), true);
    if (!release) throw new Error('API answer is not a release');
    return release;
  }

  return {
    fetchCatalog,
    listReleases,
    getRelease,
    mediaUrl,
    previewAudioPath,
    sizeArtworkUrl,
    creditArtist,
    isLoopAsset,
    escapeHtml,
    shuffled,
    packLoopCount,
  };
}

export const CatalogClient = createCatalogClient();
