// What the helper's script context gets: the scene that draws the moving
// pictures.
import { createNativeScene } from './nativeScene.js';

globalThis.QuillmereNative = Object.freeze({ createNativeScene });
