import { sendToNative } from './pageController.js';

// Bytes as base64, in chunks so that large files do not overflow the
// argument list of String.fromCharCode.
export function bytesToBase64(bytes) {
  let text = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
  }
  return btoa(text);
}

// A WAV file dropped on the editor window: the native side serves it once
// under the given url; it comes back as the audition loop and starts playing.
// Its tempo is unknown, so it plays unstretched.
export async function auditionDroppedFile(payload, fetchImpl = globalThis.fetch) {
  if (payload === null || typeof payload !== 'object') return false;
  const { url, name } = payload;
  if (typeof url !== 'string' || !url.startsWith('drop/') && !url.includes('/drop/')) return false;
  try {
    const response = await fetchImpl(url);
    if (!response.ok) return false;
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes.length === 0) return false;
    sendToNative({ type: 'loop', base64: bytesToBase64(bytes), bpm: 0, name: typeof name === 'string' ? name : '' });
    sendToNative({ type: 'play' });
    return true;
  } catch {
    return false;
  }
}
