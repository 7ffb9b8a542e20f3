// What the helper's script context gets: the scene that draws the moving
// pictures. The context is plain JavaScript, without a browser's atob.
import { createNativeScene } from './nativeScene.js';
import { decodeBase64 } from './base64.js';

if (typeof globalThis.atob !== 'function') globalThis.atob = decodeBase64;

globalThis.QuillmereNative = Object.freeze({ createNativeScene });
