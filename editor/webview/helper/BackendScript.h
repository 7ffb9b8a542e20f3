#pragma once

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
