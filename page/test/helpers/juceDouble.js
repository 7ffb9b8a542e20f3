// A stand-in for the web view's window.__JUCE__ bridge that records what the
// page sends, as JSON, the way the real bridge serialises it.
export function installJuceDouble() {
  const sent = [];
  const listeners = new Map();
  window.__JUCE__ = {
    backend: {
      emitEvent(id, payload) {
        sent.push({ id, payload: JSON.parse(JSON.stringify(payload)) });
      },
      addEventListener(id, handler) {
        if (!listeners.has(id)) listeners.set(id, []);
        listeners.get(id).push(handler);
        return [id, listeners.get(id).length - 1];
      },
      removeEventListener() {},
    },
  };
  return {
    sent,
    // Messages of the one page event, optionally of one type.
    messages(type) {
      return sent
        .filter((m) => m.id === 'vxToNative')
        .map((m) => m.payload)
        .filter((p) => !type || p.type === type);
    },
    types() {
      return this.messages().map((p) => p.type);
    },
    clear() {
      sent.length = 0;
    },
    listenerIds() {
      return [...listeners.keys()];
    },
    emit(id, payload) {
      // The native side hands the page parsed JSON.
      const copy = JSON.parse(JSON.stringify(payload));
      for (const handler of listeners.get(id) ?? []) handler(copy);
    },
  };
}

export function removeJuceDouble() {
  delete window.__JUCE__;
}

// A controllable clock and animation-frame queue for the controller.
export function makeFrameClock(vi) {
  let time = 1000;
  let queued = [];
  return {
    now: () => time,
    requestFrame(cb) {
      queued.push(cb);
      return queued.length;
    },
    cancelFrame() {
      queued = [];
    },
    // Advances time (and the fake timers) and runs one animation frame.
    frame(ms = 16) {
      time += ms;
      vi.advanceTimersByTime(ms);
      const run = queued;
      queued = [];
      for (const cb of run) cb(time);
    },
    // Advances time without drawing (a hidden window).
    wait(ms) {
      time += ms;
      vi.advanceTimersByTime(ms);
    },
  };
}
