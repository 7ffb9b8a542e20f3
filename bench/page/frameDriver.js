// Page frame benchmark, injected as a classic script before the page's own
// module (never part of the shipped page). It plays a synthetic session into
// the page's frame intake once per animation frame and times, per frame, the
// intake plus every animation-frame callback the page runs (the redraw).
// 600 frames on the Console page, then 600 on the Circuit page, each after
// 60 frames of warm-up. Results go to window.__quillmereBench and, as JSON,
// to REPORT_URL (replaced when the bench page is prepared).
(() => {
  const REPORT_URL = '__REPORT_URL__';
  const WARM = 60;
  const MEASURED = 600;
  const CONSOLES = 4;

  try {
    localStorage.setItem('quillmere.tour.seen', '1');
  } catch {
    // A page without storage still runs the bench.
  }

  let running = false;

  // Frames go in as the native side sends them, as JSON text: through the
  // backend's own dispatch when there is a native side (its real frames keep
  // arriving too, and each drawn frame is preceded by a bench frame), else
  // through the page's window hook, parsed first.
  function intake() {
    const backend = window.__JUCE__ && window.__JUCE__.backend;
    if (backend && typeof backend.emitByBackend === 'function') {
      return (text) => backend.emitByBackend('quillmereFrame', text);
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

  // One frame of a 120 BPM session at 60 frames a second: hits on the
  // eighths, levels that jump on hits and fall between them, glitches now
  // and then, a dropout every five seconds, the console changing every 150
  // frames.
  let envelope = 0;
  function sessionFrame(n) {
    const beat = n / 30;
    const eighth = Math.floor(beat * 2);
    const previous = Math.floor((beat - 1 / 30) * 2);
    const hits = [];
    if (n > 0 && eighth !== previous) {
      const inBar = eighth % 8;
      if (inBar === 0 || inBar === 4 || inBar === 5) hits.push([0, 0.8 + 0.2 * random(), beat]);
      if (inBar === 2 || inBar === 6) hits.push([1, 0.7 + 0.3 * random(), beat]);
      hits.push([2, 0.3 + 0.5 * random(), beat]);
      envelope = 1;
    }
    envelope *= 0.9;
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
  function summary(list) {
    const total = list.map((f) => f.intake + f.draw).sort((a, b) => a - b);
    const intakeTimes = list.map((f) => f.intake).sort((a, b) => a - b);
    const drawTimes = list.map((f) => f.draw).sort((a, b) => a - b);
    const round = (x) => Math.round(x * 1000) / 1000;
    return {
      frames: list.length,
      median: round(quantile(total, 0.5)),
      p99: round(quantile(total, 0.99)),
      max: round(total[total.length - 1]),
      mean: round(total.reduce((a, b) => a + b, 0) / total.length),
      intakeMedian: round(quantile(intakeTimes, 0.5)),
      drawMedian: round(quantile(drawTimes, 0.5)),
      drawP99: round(quantile(drawTimes, 0.99)),
      seconds: round((list[list.length - 1].stamp - list[0].stamp) / 1000),
    };
  }

  const PHASES = ['console', 'circuit'];
  const records = { console: [], circuit: [] };
  let n = -1;
  let current = null;
  let lastStamp = -1;

  function phaseOf(i) {
    const span = WARM + MEASURED;
    const p = Math.floor(i / span);
    return { phase: PHASES[p] ?? null, measured: i % span >= WARM, first: i % span === 0, firstMeasured: i % span === WARM };
  }

  function finish() {
    running = false;
    const result = {
      done: true,
      devicePixelRatio: window.devicePixelRatio,
      userAgent: navigator.userAgent,
      width: window.innerWidth,
      height: window.innerHeight,
      console: summary(records.console),
      circuit: summary(records.circuit),
    };
    window.__quillmereBench = result;
    post({ event: 'result', result });
  }

  function beginFrame(stamp) {
    if (current && current.keep) records[current.phase].push(current);
    n++;
    const at = phaseOf(n);
    if (!at.phase) {
      current = null;
      finish();
      return false;
    }
    if (at.first) window.dispatchEvent(new KeyboardEvent('keydown', { key: at.phase === 'console' ? '1' : '2' }));
    // Phase edges also go into a performance trace, when one is recorded.
    if (at.firstMeasured) {
      console.timeStamp('bench:' + at.phase + ':start');
      post({ event: 'phase', phase: at.phase, edge: 'start' });
    }
    if (at.measured && n % (WARM + MEASURED) === WARM + MEASURED - 1) {
      setTimeout(() => {
        console.timeStamp('bench:' + at.phase + ':end');
        post({ event: 'phase', phase: at.phase, edge: 'end' });
      }, 0);
    }
    const text = JSON.stringify(sessionFrame(n));
    const t0 = performance.now();
    feed(text);
    current = { phase: at.phase, keep: at.measured, intake: performance.now() - t0, draw: 0, stamp };
    return true;
  }

  const nativeFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    nativeFrame((stamp) => {
      if (running && stamp !== lastStamp) {
        lastStamp = stamp;
        beginFrame(stamp);
      }
      const t0 = performance.now();
      try {
        callback(stamp);
      } finally {
        if (running && current) current.draw += performance.now() - t0;
      }
    });

  function tick() {
    if (running) window.requestAnimationFrame(tick);
  }

  let feed = null;
  function start() {
    feed = intake();
    if (!feed || !document.querySelector('.quillmere canvas')) {
      setTimeout(start, 100);
      return;
    }
    // Let the page settle (fonts, first layout) before the first frame.
    setTimeout(() => {
      running = true;
      post({ event: 'started', devicePixelRatio: window.devicePixelRatio });
      window.requestAnimationFrame(tick);
    }, 1000);
  }
  window.__quillmereBench = { done: false };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
