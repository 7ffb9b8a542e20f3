// The page protocol, named once on the page's side: the events each side
// sends, the page's message types with the fields the native side reads, and
// the limits both sides hold. The tests compare it with the native side's own.
export const EVENTS = Object.freeze({
  page: 'vxToNative',
  frame: 'quillmereFrame',
  restore: 'vxRestore',
  presets: 'quillmerePresets',
  loopError: 'vxLoopError',
  droppedFile: 'vxDroppedFile',
  presetResult: 'vxPresetResult',
});

export const MESSAGES = Object.freeze({
  ready: [],
  params: ['p'],
  loop: ['base64', 'name', 'bpm'],
  play: [],
  stop: [],
  uiState: ['json'],
  hostParam: ['values', 't', 'v'],
  presetSave: ['name', 'json'],
  presetDelete: ['name'],
  presetReveal: [],
  bypass: ['on'],
  hostKey: ['vk', 'up', 'repeat', 'alt', 'ctrl', 'shift', 'meta', 'right'],
  openExternal: ['url'],
  resizeEditor: ['width', 'height'],
});

// The message types as constants, so a misspelt type fails at import.
export const MSG = Object.freeze(Object.fromEntries(Object.keys(MESSAGES).map((t) => [t, t])));

export const LIMITS = Object.freeze({
  // The largest audition file, however it arrives.
  loopFileBytes: 36 * 1024 * 1024,
  // The most one user preset list carries from the native side.
  presetListBytes: 8 * 1024 * 1024,
});

// A size in whole megabytes, as the texts name the limits.
export const megabytes = (bytes) => `${Math.round(bytes / (1024 * 1024))} MB`;
