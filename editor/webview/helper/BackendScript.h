#pragma once

#include <string>
#include <utility>

// Script message handlers of the page. Every message a page posts to one of
// them is an object {view, text}: the view's tag, then the message itself.
inline constexpr const char* pageMessageHandler = "juce";
inline constexpr const char* backgroundHandler = "quillmereBackground";
inline constexpr const char* shownHandler = "quillmereShown";
// Where the page tells the helper's native drawing its areas and state; the
// page finds the bridge as window.__quillmereNative (post(text), the failed
// flag and onFail hook the helper sets when its drawing stops, and the
// onShowing hook it calls with the names of the areas on screen, "screen,meterIn")
// only when the helper draws.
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

// A page that hears nothing from the native side is shown after this long.
inline constexpr int showUnheardAfterMs = 5000;

// Injected at document start into the top frame of every view: the
// page-side bridge window.__JUCE__.backend, the veil that keeps the page
// unseen until it is drawn, and the background's watch. Page events go to the
// page message handler as JSON text; native events come back through
// emitByBackend with the payload as JSON text, parsed here so that it reaches
// listeners as a plain object.
inline constexpr const char* pageScriptTemplate = R"js(
(function () {
  'use strict';
  if (window.__JUCE__ && window.__JUCE__.backend) return;
  const root = document.documentElement;
  if (!root) return;
  const name = '@PROPERTY@';
  let told = '@TOLD@';

  let tag = null;
  const waiting = [];
  const send = (handler, text) => {
    if (tag === null) {
      if (waiting.length < 1024) waiting.push([handler, text]);
      return;
    }
    window.webkit.messageHandlers[handler].postMessage({ view: tag, text: String(text) });
  };
  Object.defineProperty(window, '@INTRODUCE@', {
    value(given) {
      if (tag !== null || typeof given !== 'string') return;
      tag = given;
      for (const [handler, text] of waiting.splice(0)) send(handler, text);
    },
    writable: false, configurable: false, enumerable: false
  });

  // Until it is shown, the page lays itself out and loads its fonts unseen,
  // and the view shows only the background colour. It is shown once the
  // native side has spoken to it (so it shows its state, not its defaults),
  // its fonts are in and two frames have passed; a page that hears nothing
  // is shown after a while all the same (an error screen, say).
  const lift = (() => {
    const css = 'html{background:' + told + ' !important}body{visibility:hidden !important}';
    try {
      const sheet = new CSSStyleSheet();
      sheet.replaceSync(css);
      document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
      return () => { document.adoptedStyleSheets = document.adoptedStyleSheets.filter((s) => s !== sheet); };
    } catch (e) {
      const style = document.createElement('style');
      style.textContent = css;
      root.appendChild(style);
      return () => style.remove();
    }
  })();
  // A resize meanwhile (the view embedded, a host growing its window) puts
  // the lifting off for two more frames, so the page shows at its size.
  let showing = false;
  let framesLeft = 2;
  const show = () => {
    if (showing) return;
    showing = true;
    const nextFrame = () => requestAnimationFrame(() => {
      if (--framesLeft > 0) return nextFrame();
      window.removeEventListener('resize', resized);
      lift();
      send('@SHOWN_HANDLER@', '');
    });
    const afterFonts = () => nextFrame();
    if (document.body) void document.body.getBoundingClientRect();
    document.fonts.ready.then(afterFonts, afterFonts);
  };
  const resized = () => { framesLeft = 2; };
  window.addEventListener('resize', resized);
  setTimeout(show, @SHOW_AFTER@);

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
      send('@PAGE_HANDLER@', JSON.stringify({ eventId: String(eventId), payload: payload === undefined ? null : payload }));
    },
    emitByBackend(eventId, payloadText) {
      show();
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

  if (window.webkit.messageHandlers['@NATIVE_HANDLER@']) {
    Object.defineProperty(window, '@NATIVE_OBJECT@', {
      value: Object.seal({ post: (text) => send('@NATIVE_HANDLER@', text), failed: false, onFail: null, onShowing: null }),
      writable: false, configurable: false, enumerable: false
    });
  }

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
    send('@BACKGROUND_HANDLER@', hex);
  };
  new MutationObserver(tell).observe(root, { attributes: true, attributeFilter: ['style'] });
})();
)js";

// The script with its names and the remembered background (#rrggbb, checked
// by the caller) filled in.
inline std::string pageScript (const std::string& rememberedBackground)
{
    std::string script = pageScriptTemplate;
    const std::pair<const char*, std::string> fills[] = {
        { "@PROPERTY@", backgroundProperty },
        { "@TOLD@", rememberedBackground },
        { "@INTRODUCE@", introduceFunction },
        { "@SHOW_AFTER@", std::to_string (showUnheardAfterMs) },
        { "@PAGE_HANDLER@", pageMessageHandler },
        { "@BACKGROUND_HANDLER@", backgroundHandler },
        { "@SHOWN_HANDLER@", shownHandler },
        { "@NATIVE_HANDLER@", nativeBridgeHandler },
        { "@NATIVE_OBJECT@", nativeBridgeObject },
    };

    for (const auto& [mark, value] : fills)
        for (auto at = script.find (mark); at != std::string::npos; at = script.find (mark, at + value.size()))
            script.replace (at, std::string (mark).size(), value);

    return script;
}
