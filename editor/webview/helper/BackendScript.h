#pragma once

#include <string>

// Injected at document start into the top frame: the page-side bridge
// window.__JUCE__.backend. Page events go to the "juce" script message handler
// as JSON text; native events come back through emitByBackend with the payload
// as JSON text, parsed here so that it reaches listeners as a plain object.
inline constexpr const char* backendScript = R"js(
(function () {
  'use strict';
  if (window.__JUCE__ && window.__JUCE__.backend) return;
  const listeners = new Map();
  let nextId = 1;
  const post = (text) => window.webkit.messageHandlers.juce.postMessage(text);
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
      post(JSON.stringify({ eventId: String(eventId), payload: payload === undefined ? null : payload }));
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
})();
)js";

// The page shows its background in this custom property of the document
// element. Until the page sets it, it holds the colour the page last showed
// (kept by the helper), so the first paint already has the page's colour;
// each colour the page sets later goes to the helper through the handler.
inline constexpr const char* backgroundProperty = "--quillmere-shell";
inline constexpr const char* backgroundHandler = "quillmereBackground";

inline std::string backgroundScript (const std::string& remembered)
{
    return std::string (R"js(
(function () {
  'use strict';
  const root = document.documentElement;
  if (!root) return;
  const name = ')js")
           + backgroundProperty + R"js(';
  let told = ')js"
           + remembered + R"js(';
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
    window.webkit.messageHandlers.)js"
           + backgroundHandler + R"js(.postMessage(hex);
  };
  new MutationObserver(tell).observe(root, { attributes: true, attributeFilter: ['style'] });
})();
)js";
}
