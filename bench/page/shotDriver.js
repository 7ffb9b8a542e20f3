// Screenshot driver, injected as a classic script before the page's own
// module (never part of the shipped page). It walks the page through a list
// of scenes (window size, skin, console, page, playing or idle) and asks the
// runner at REPORT_URL to resize the view (where the runner owns the window)
// and to take each screenshot; every request waits for the runner's answer.
(() => {
  const REPORT_URL = '__REPORT_URL__';
  const FRAME_MS = 1000 / 30;
  const M = [1200, 788];
  const SCENES = [
    { name: 'M-idle', size: M, console: 1, playing: false },
    { name: 'M-home', size: M, console: 1 },
    { name: 'M-pocket', size: M, console: 0 },
    { name: 'M-super', size: M, console: 2 },
    { name: 'M-disc', size: M, console: 3 },
    { name: 'M-home-charcoal', size: M, console: 1, skin: 'Charcoal' },
    { name: 'M-circuit-charcoal', size: M, console: 1, skin: 'Charcoal', page: '2' },
    { name: 'M-circuit', size: M, console: 1, skin: 'Console', page: '2' },
    { name: 'S-home', size: [900, 598], console: 1, page: '1' },
    { name: 'S-pocket', size: [900, 598], console: 0 },
    { name: 'S-disc', size: [900, 598], console: 3 },
    { name: 'L-home', size: [1600, 1041], console: 1 },
    { name: 'XL-home', size: [2400, 1548], console: 1 },
  ];

  try {
    localStorage.setItem('quillmere.tour.seen', '1');
  } catch {
    // A page without storage still shows its scenes.
  }

  const post = (body) => fetch(REPORT_URL, { method: 'POST', mode: 'no-cors', body: JSON.stringify(body) }).catch(() => {});
  const wait = (ms) => new Promise((done) => setTimeout(done, ms));
  const backend = () => window.__JUCE__ && window.__JUCE__.backend;

  // While the driver plays, the native side's own idle frames keep arriving
  // (the bridge's backend is frozen, so they cannot be held back); right
  // after each one the driver's last frame goes in again, without its hits.
  let feeding = false;
  let fromDriver = false;
  let lastFrame = null;
  function feed(frame) {
    lastFrame = frame;
    const native = backend();
    if (native && typeof native.emitByBackend === 'function') {
      fromDriver = true;
      try {
        native.emitByBackend('quillmereFrame', JSON.stringify(frame));
      } finally {
        fromDriver = false;
      }
    } else if (typeof window.__quillmereFrame === 'function') {
      window.__quillmereFrame(frame);
    }
  }
  const b = backend();
  if (b && typeof b.addEventListener === 'function') {
    b.addEventListener('quillmereFrame', () => {
      if (feeding && !fromDriver && lastFrame) queueMicrotask(() => feed({ ...lastFrame, hits: [] }));
    });
  }

  // A steady loop at 120 BPM: four kicks to light the score, then calm
  // frames, so the shot shows no passing flash.
  let n = 0;
  function playingFrame() {
    n++;
    const hits = n % 30 === 1 && n < 120 ? [[0, 1, n / 15]] : [];
    return {
      fresh: true,
      playing: true,
      inL: 0.2,
      inR: 0.18,
      outL: 0.3,
      outR: 0.28,
      inPeak: 0.4,
      outPeak: 0.5,
      bits: 5.8,
      rate: 9960,
      chip: 0.03,
      noise: 0,
      echo: 0,
      drive: 0,
      glitches: 0,
      dropout: false,
      hits,
      beat: n / 15,
      sr: 48000,
    };
  }

  function setConsole(index) {
    const module = document.querySelectorAll('.quillmere .bay .quill')[index];
    if (module && !module.classList.contains('on')) module.click();
  }

  // The More menu builds its rows when it opens.
  function setSkin(label) {
    const more = document.querySelector('.quillmere .more');
    if (more?.getAttribute('aria-expanded') !== 'true') more?.click();
    const button = [...document.querySelectorAll('.quillmere .menu button')].find((el) => el.textContent.trim() === label);
    button?.click();
    if (more?.getAttribute('aria-expanded') === 'true') more.click();
  }

  async function run() {
    await wait(1500);
    let timer = null;
    for (const scene of SCENES) {
      const [width, height] = scene.size;
      if (window.innerWidth !== width || window.innerHeight !== height) {
        await post({ event: 'resize', width, height });
        backend()?.emitEvent('vxToNative', { type: 'resizeEditor', width, height });
        await wait(1500);
      }
      if (scene.skin) setSkin(scene.skin);
      if (scene.page) window.dispatchEvent(new KeyboardEvent('keydown', { key: scene.page }));
      setConsole(scene.console);
      clearInterval(timer);
      feeding = scene.playing !== false;
      if (feeding) {
        n = 0;
        timer = setInterval(() => feed(playingFrame()), FRAME_MS);
        await wait(6000);
      } else {
        await wait(2500);
      }
      await post({ event: 'shot', name: scene.name, width: window.innerWidth, height: window.innerHeight });
    }
    clearInterval(timer);
    post({ event: 'result', result: { done: true } });
  }

  function start() {
    if (!document.querySelector('.quillmere canvas')) {
      setTimeout(start, 100);
      return;
    }
    run();
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
