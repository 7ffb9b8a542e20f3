import { EVENTS, MESSAGES } from '../../src/protocol.js';

// Why a message the page sent is not one the native side reads: another
// event, an unknown type, or a field the type does not have.
export function protocolFault(id, payload) {
  if (id !== EVENTS.page) return `event ${id}`;
  const type = payload?.type;
  if (!Object.hasOwn(MESSAGES, type)) return `type ${type}`;
  const extra = Object.keys(payload).filter((k) => k !== 'type' && !MESSAGES[type].includes(k));
  return extra.length > 0 ? `${type} with ${extra.join(', ')}` : null;
}

const faults = [];

// The faults seen since the last call; test/helpers/protocolCheck.js fails
// every test that leaves some.
export function takeProtocolFaults() {
  return faults.splice(0);
}

// A stand-in for the web view's window.__JUCE__ bridge that records what the
// page sends, as JSON, the way the real bridge serialises it.
export function installJuceDouble() {
  const sent = [];
  const listeners = new Map();
  window.__JUCE__ = {
    backend: {
      emitEvent(id, payload) {
        const fault = protocolFault(id, payload);
        if (fault) faults.push(fault);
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
        .filter((m) => m.id === EVENTS.page)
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
    // Advances time while timers wait (a busy machine runs them late).
    late(ms) {
      time += ms;
    },
  };
}
