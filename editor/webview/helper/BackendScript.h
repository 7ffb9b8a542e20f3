#pragma once

#include <string>

// Script message handlers of the page. Every message a page posts to one of
// them is an object {view, text}: the view's tag, then the message itself.
inline constexpr const char* pageMessageHandler = "juce";
inline constexpr const char* backgroundHandler = "quillmereBackground";
// Where the page tells the helper's native drawing its areas and state; the
// page finds the bridge as window.__quillmereNative (post(text), and the
// failed flag and onFail hook the helper sets when its drawing stops) only
// when the helper draws.
inline constexpr const char* nativeBridgeHandler = "quillmereNative";
inline constexpr const char* nativeBridgeObject = "__quillmereNative";

// What the helper calls, once per new document, to give the page its view's
// tag. Until then the page's messages wait inside the page.
inline constexpr const char* introduceFunction = "__quillmereView";

// The page shows its background in this custom property of the document
// element. Until the page sets it, it holds the colour the page last showed
// (kept by the helper), so the first paint already has the page's colour;
// each colour the page sets later goes to the helper.
inline constexpr const char* backgroundProperty = "--quillmere-shell";

// Injected at document start into the top frame of every view: the
// page-side bridge window.__JUCE__.backend and the background's watch. Page
// events go to the page message handler as JSON text; native events come
// back through emitByBackend with the payload as JSON text, parsed here so
// that it reaches listeners as a plain object.
inline std::string pageScript (const std::string& rememberedBackground)
{
    return std::string (R"js(
(function () {
  'use strict';
  if (window.__JUCE__ && window.__JUCE__.backend) return;
  let tag = null;
  const waiting = [];
  const send = (handler, text) => {
    if (tag === null) {
      if (waiting.length < 1024) waiting.push([handler, text]);
      return;
    }
    window.webkit.messageHandlers[handler].postMessage({ view: tag, text: String(text) });
  };
  Object.defineProperty(window, ')js")
           + introduceFunction + R"js(', {
    value(given) {
      if (tag !== null || typeof given !== 'string') return;
      tag = given;
      for (const [handler, text] of waiting.splice(0)) send(handler, text);
    },
    writable: false, configurable: false, enumerable: false
  });

  const listeners = new Map();
  let nextId = 1;
  const backend = Object.freeze({
    addEventListener(eventId, fn) {
      if (typeof fn !== 'function') return null;
      let group = listeners.get(eventId);
      if (!group) { group = new Map(); listeners.set(eventId, group); }
      const id = nextId++;
      group.set(id, fn);
      return [eventId, id];
    },
    removeEventListener(token) {
      if (!Array.isArray(token)) return;
      const group = listeners.get(token[0]);
      if (group) group.delete(token[1]);
    },
    emitEvent(eventId, payload) {
      send(')js"
           + pageMessageHandler
           + R"js(', JSON.stringify({ eventId: String(eventId), payload: payload === undefined ? null : payload }));
    },
    emitByBackend(eventId, payloadText) {
      const group = listeners.get(eventId);
      if (!group) return;
      let payload;
      try { payload = JSON.parse(payloadText); } catch (e) { return; }
      for (const fn of Array.from(group.values())) {
        try { fn(payload); } catch (e) { setTimeout(() => { throw e; }); }
      }
    }
  });
  Object.defineProperty(window, '__JUCE__', {
    value: Object.freeze({ backend, initialisationData: Object.freeze({}) }),
    writable: false, configurable: false, enumerable: false
  });

  if (window.webkit.messageHandlers[')js"
           + nativeBridgeHandler + R"js(']) {
    Object.defineProperty(window, ')js"
           + nativeBridgeObject + R"js(', {
      value: Object.seal({ post: (text) => send(')js"
           + nativeBridgeHandler + R"js(', text), failed: false, onFail: null }),
      writable: false, configurable: false, enumerable: false
    });
  }

  const root = document.documentElement;
  if (!root) return;
  const name = ')js"
           + backgroundProperty
           + R"js(';
  let told = ')js"
           + rememberedBackground
           + R"js(';
  if (!root.style.getPropertyValue(name)) root.style.setProperty(name, told);
  let context = null;
  const tell = () => {
    const value = root.style.getPropertyValue(name).trim();
    if (!value) return;
    context = context || document.createElement('canvas').getContext('2d');
    context.fillStyle = '#000000';
    context.fillStyle = value;
    const hex = String(context.fillStyle).toLowerCase();
    if (!/^#[0-9a-f]{6}$/.test(hex) || hex === told) return;
    told = hex;
    send(')js"
           + backgroundHandler
           + R"js(', hex);
  };
  new MutationObserver(tell).observe(root, { attributes: true, attributeFilter: ['style'] });
})();
)js";
}
