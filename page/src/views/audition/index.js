export { STARTER_LOOPS, starterOrder } from './starterLoops.js';
export { encodeWav, bytesToBase64, bpmFromFileName } from './wav.js';
export { createAudition, ONLY_WAV } from './audition.js';
export { LoopPicker } from './loopPicker.js';
export { DropOverlay, useFileDrop } from './DropOverlay.jsx';
