// Page frame benchmark, injected as a classic script before the page's own
// module (never part of the shipped page). Three phases, each after a short
// settle: the Console page idle (no frames from the driver; in the real view
// the native side's own frames keep arriving), then the Console page and the
// Circuit page playing a synthetic session fed at 30 frames a second, as the
// native side sends them. Per phase it counts the animation frames the page
// asks for and times their callbacks and the frame intake. Results go to
// window.__quillmereBench and, as JSON, to REPORT_URL (replaced when the
// bench page is prepared); phase edges are posted so the runner can sample
// the CPU time of the view's processes.
(() => {
  const REPORT_URL = '__REPORT_URL__';
  const SETTLE_MS = 2000;
  const MEASURE_MS = 10000;
  const FRAME_MS = 1000 / 30;
  const CONSOLES = 4;
  const PHASES = [
    { name: 'idle', page: '1', feed: false },
    { name: 'console', page: '1', feed: true },
    { name: 'circuit', page: '2', feed: true },
  ];

  try {
    localStorage.setItem('quillmere.tour.seen', '1');
  } catch {
    // A page without storage still runs the bench.
  }

  // While the driver feeds frames, the native side's own frames (idle, not
  // playing) keep arriving; the bridge's backend is frozen, so they cannot be
  // held back. Right after each one the driver's last frame goes in again
  // (without its hits and glitches), so the page draws the session.
  let feeding = false;
  let fromDriver = false;
  let lastText = null;
  function answerNativeFrames(feed) {
    const backend = window.__JUCE__ && window.__JUCE__.backend;
    if (!backend || typeof backend.addEventListener !== 'function') return;
    backend.addEventListener('quillmereFrame', () => {
      if (!feeding || fromDriver || lastText === null) return;
      const again = JSON.stringify({ ...JSON.parse(lastText), hits: [], glitches: 0, dropout: false });
      queueMicrotask(() => feed(again));
    });
  }

  // Frames go in as JSON text, as the native side sends them: through the
  // backend's own dispatch when there is a native side, else through the
  // page's window hook, parsed first.
  function intake() {
    const backend = window.__JUCE__ && window.__JUCE__.backend;
    if (backend && typeof backend.emitByBackend === 'function') {
      return (text) => {
        lastText = text;
        fromDriver = true;
        try {
          backend.emitByBackend('quillmereFrame', text);
        } finally {
          fromDriver = false;
        }
      };
    }
    if (typeof window.__quillmereFrame === 'function') return (text) => window.__quillmereFrame(JSON.parse(text));
    return null;
  }

  // A small generator so every run plays the same session.
  let seed = 12345;
  const random = () => {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return seed / 4294967296;
  };

  // Sixteen scope blocks of 1024 samples per channel: decaying drum-like
  // bursts, as little-endian 16-bit samples in base64.
  const SCOPE_N = 1024;
  const scopes = [];
  for (let s = 0; s < 16; s++) {
    const bytes = new Uint8Array(4 * SCOPE_N);
    const view = new DataView(bytes.buffer);
    const pitch = 0.02 + 0.1 * random();
    const decay = 200 + 600 * random();
    for (let i = 0; i < SCOPE_N; i++) {
      const body = Math.exp(-i / decay) * Math.sin(i * pitch * 2 * Math.PI);
      const grit = (random() - 0.5) * 0.3 * Math.exp(-i / 120);
      const v = Math.max(-1, Math.min(1, 0.7 * body + grit));
      view.setInt16(2 * i, Math.round(v * 32767), true);
      view.setInt16(2 * (SCOPE_N + i), Math.round(v * 0.9 * 32767), true);
    }
    let text = '';
    for (let i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
    scopes.push(btoa(text));
  }

  // One frame of a 120 BPM session at 30 frames a second, as the native side
  // sends them: hits on the
  // eighths, levels that jump on hits and fall between them, glitches now
  // and then, a dropout every five seconds, the console changing every 150
  // frames.
  let envelope = 0;
  function sessionFrame(n) {
    const beat = n / 15;
    const eighth = Math.floor(beat * 2);
    const previous = Math.floor((beat - 1 / 15) * 2);
    const hits = [];
    if (n > 0 && eighth !== previous) {
      const inBar = eighth % 8;
      if (inBar === 0 || inBar === 4 || inBar === 5) hits.push([0, 0.8 + 0.2 * random(), beat]);
      if (inBar === 2 || inBar === 6) hits.push([1, 0.7 + 0.3 * random(), beat]);
      hits.push([2, 0.3 + 0.5 * random(), beat]);
      envelope = 1;
    }
    envelope *= 0.8;
    const out = 0.05 + 0.45 * envelope + 0.02 * random();
    const frame = {
      fresh: true,
      playing: true,
      hostAudio: false,
      hostPlaying: false,
      hostBpm: 0,
      bypassed: false,
      inL: out * 0.8,
      inR: out * 0.75,
      outL: out,
      outR: out * 0.95,
      inPeak: out * 1.4,
      outPeak: out * 1.6,
      outClip: false,
      bits: 5.75,
      rate: 9956,
      chip: 0.02 + 0.03 * envelope,
      noise: 0.01 + 0.06 * envelope,
      echo: 0.03 + 0.05 * random(),
      drive: 0.15,
      glitches: n % 97 === 0 ? 1 + (n % 2) : 0,
      dropout: n % 300 < 2,
      hits,
      beat,
      scope: scopes[n % scopes.length],
      scopeN: SCOPE_N,
      sr: 48000,
      latency: 0,
      version: '1.0.0',
    };
    if (n % 150 === 0) frame.host = [{ t: 'console', v: ((n / 150) % CONSOLES) / (CONSOLES - 1) }];
    return frame;
  }

  function post(body) {
    if (REPORT_URL.startsWith('__')) return;
    try {
      fetch(REPORT_URL, { method: 'POST', mode: 'no-cors', body: JSON.stringify(body) }).catch(() => {});
    } catch {
      // Reporting is best effort; the result stays on the window.
    }
  }

  const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
  const round = (x) => Math.round(x * 1000) / 1000;
  function stats(list) {
    const sorted = [...list].sort((a, b) => a - b);
    if (!sorted.length) return { count: 0 };
    return {
      count: sorted.length,
      median: round(quantile(sorted, 0.5)),
      p99: round(quantile(sorted, 0.99)),
      max: round(sorted[sorted.length - 1]),
    };
  }

  // The page's animation frames: each distinct time stamp is one frame, and
  // the time of every callback in it is added up.
  let record = null;
  let lastStamp = -1;
  let frameWork = 0;
  const nativeFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    nativeFrame((stamp) => {
      if (record && stamp !== lastStamp) {
        if (lastStamp >= 0) record.frames.push(frameWork);
        lastStamp = stamp;
        frameWork = 0;
      }
      const t0 = performance.now();
      try {
        callback(stamp);
      } finally {
        frameWork += performance.now() - t0;
      }
    });

  const wait = (ms) => new Promise((done) => setTimeout(done, ms));

  async function runPhase(phase, feed) {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: phase.page }));
    let n = 0;
    let timer = null;
    const intakeTimes = [];
    const sendOne = () => {
      const text = JSON.stringify(sessionFrame(n++));
      const t0 = performance.now();
      feed(text);
      if (record) intakeTimes.push(performance.now() - t0);
    };
    if (phase.feed) {
      feeding = true;
      lastText = null;
      timer = setInterval(sendOne, FRAME_MS);
    }
    await wait(SETTLE_MS);
    record = { frames: [] };
    lastStamp = -1;
    console.timeStamp('bench:' + phase.name + ':start');
    post({ event: 'phase', phase: phase.name, edge: 'start' });
    const t0 = performance.now();
    await wait(MEASURE_MS);
    const seconds = (performance.now() - t0) / 1000;
    console.timeStamp('bench:' + phase.name + ':end');
    post({ event: 'phase', phase: phase.name, edge: 'end' });
    const frames = record.frames;
    record = null;
    clearInterval(timer);
    feeding = false;
    return {
      seconds: round(seconds),
      animationFramesPerSecond: round(frames.length / seconds),
      frameWork: stats(frames),
      intake: stats(intakeTimes),
    };
  }

  async function run(feed) {
    post({ event: 'started', devicePixelRatio: window.devicePixelRatio });
    const result = {
      done: true,
      devicePixelRatio: window.devicePixelRatio,
      userAgent: navigator.userAgent,
      width: window.innerWidth,
      height: window.innerHeight,
    };
    for (const phase of PHASES) result[phase.name] = await runPhase(phase, feed);
    window.__quillmereBench = result;
    post({ event: 'result', result });
  }

  function start() {
    const feed = intake();
    if (!feed || !document.querySelector('.quillmere canvas')) {
      setTimeout(start, 100);
      return;
    }
    answerNativeFrames(feed);
    run(feed);
  }
  window.__quillmereBench = { done: false };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
