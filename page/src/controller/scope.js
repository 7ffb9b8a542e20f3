// The frame's scope block: n little-endian 16-bit samples of the left channel
// followed by n of the right, in base64.
export function decodeScope(base64, n) {
  if (typeof base64 !== 'string' || !Number.isInteger(n) || n < 1) return null;
  let binary;
  try {
    binary = atob(base64);
  } catch {
    return null;
  }
  // Checked against the bytes actually present before anything is allocated.
  if (binary.length < 4 * n) return null;
  const sample = (byte) => {
    const u = binary.charCodeAt(byte) | (binary.charCodeAt(byte + 1) << 8);
    return ((u << 16) >> 16) / 32767;
  };
  const left = new Float32Array(n);
  const right = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    left[i] = sample(2 * i);
    right[i] = sample(2 * (n + i));
  }
  return [left, right];
}
