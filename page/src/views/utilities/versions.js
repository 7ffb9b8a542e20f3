// The update check: the manifest maps product keys to "x.y.z" versions.
import { getBackend, sendToNative } from '../../controller/pageController.js';
import { MSG } from '../../protocol.js';
import { UPDATE_MANIFEST_URL, UPDATE_PAGE_URL } from './settings.js';

export const MANIFEST_PATH = 'lumbrodl/versions.json';

const STRICT_VERSION = /^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$/;

// Three decimal numbers and nothing else; anything looser ("1.0", "1.0.0-rc",
// " 1.0.0", "1e3.0.0", "0x1.0.0") is no version.
function versionParts(text) {
  if (typeof text !== 'string') return null;
  const m = STRICT_VERSION.exec(text);
  if (!m) return null;
  const parts = [Number(m[1]), Number(m[2]), Number(m[3])];
  return parts.every(Number.isSafeInteger) ? parts : null;
}

// True when both are strict x.y.z versions and a is the greater.
export function isNewerVersion(a, b) {
  const x = versionParts(a);
  const y = versionParts(b);
  if (!x || !y) return false;
  for (let i = 0; i < 3; i += 1) {
    if (x[i] !== y[i]) return x[i] > y[i];
  }
  return false;
}

async function fetchManifestFrom(url, fetchFn) {
  const response = await fetchFn(url, { cache: 'no-store' });
  const type = response.headers?.get?.('content-type') ?? '';
  if (!response.ok || !type.includes('json')) return null;
  const manifest = await response.json();
  return manifest && typeof manifest === 'object' && !Array.isArray(manifest) ? manifest : null;
}

// The manifest, or null: the copy served beside the page, then the absolute
// address when one is set. Every failure just moves on.
export async function fetchVersionManifest(fetchFn = globalThis.fetch, urls = [MANIFEST_PATH, UPDATE_MANIFEST_URL]) {
  if (typeof fetchFn !== 'function') return null;
  for (const url of urls) {
    if (!url) continue;
    try {
      const manifest = await fetchManifestFrom(url, fetchFn);
      if (manifest) return manifest;
    } catch {
      // Unreachable, refused or not JSON: try the next address.
    }
  }
  return null;
}

export function openUpdatePage() {
  if (getBackend()) sendToNative({ type: MSG.openExternal, url: UPDATE_PAGE_URL });
  else window.open(UPDATE_PAGE_URL, '_blank', 'noopener');
}
