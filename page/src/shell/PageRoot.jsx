// The page's root: creates the one controller, connects it to the native
// side, scales the 1200 x 760 instrument to the window and shows the shell.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import logoUrl from '../assets/logo.svg';
import { createPageController, connectNative } from '../controller/pageController.js';
import { presetListRecords } from '../controller/presetList.js';
import { auditionDroppedFile } from '../controller/droppedLoop.js';
import { isPlainObject } from '../model/records.js';
import { createShellView } from './shellView.js';

export const DESIGN_WIDTH = 1200;
export const DESIGN_HEIGHT = 760;

// One controller per page load, whatever React does with the component.
let activeController = null;

export function scaleFor(width, height) {
  return Math.max(0.3, Math.min(width / DESIGN_WIDTH, height / DESIGN_HEIGHT));
}

function stripStatus(hostPlaying, playing) {
  if (hostPlaying) return 'DAW transport playing — audition stopped';
  if (playing) return 'auditioning · drop a WAV to use your own';
  return 'audition loops are in the footer · or drop a WAV';
}

const columnStyle = {
  display: 'flex', flexDirection: 'column', height: '100vh',
  background: 'var(--quillmere-shell, #C4BFB6)',
};
const viewportStyle = { flex: 1, minHeight: 0, overflow: 'hidden', position: 'relative' };
const stripStyle = {
  flex: '0 0 28px', display: 'flex', alignItems: 'center', gap: 10, padding: '0 10px',
  borderTop: '1px solid var(--quillmere-strip-line, rgba(0,0,0,.08))',
  font: "10px 'IBM Plex Sans', system-ui, sans-serif", letterSpacing: '0.12em', textTransform: 'uppercase',
  color: 'var(--quillmere-strip, rgba(36,35,42,.55))',
};

export function PageRoot() {
  const viewportRef = useRef(null);
  const viewRef = useRef(null);
  const [scale, setScale] = useState(1);
  const [version, setVersion] = useState('');
  const [hostPlaying, setHostPlaying] = useState(false);
  const [playing, setPlaying] = useState(false);
  const [frames, setFrames] = useState(0);
  const [restored, setRestored] = useState('');
  const [presetCount, setPresetCount] = useState(null);
  const [connected, setConnected] = useState(false);

  useLayoutEffect(() => {
    const viewport = viewportRef.current;
    const measure = () => setScale(scaleFor(viewport.clientWidth, viewport.clientHeight));
    measure();
    if (typeof ResizeObserver === 'function') {
      const observer = new ResizeObserver(measure);
      observer.observe(viewport);
      return () => observer.disconnect();
    }
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, []);

  useEffect(() => {
    if (activeController) return;
    const host = {
      loops: null,
      // No audition loop can be loaded yet, so there is nothing to play.
      play: () => {},
      stop: () => {},
      name: () => '',
      busy: () => false,
    };
    const controller = createPageController(viewRef.current, host, { createView: createShellView });
    activeController = controller;
    const hasBackend = connectNative({
      frame(payload) {
        controller.onFrame(payload);
        if (!isPlainObject(payload)) return;
        setFrames((n) => n + 1);
        if (typeof payload.version === 'string') setVersion(payload.version);
        setHostPlaying(Boolean(payload.hostPlaying));
        setPlaying(Boolean(payload.playing));
      },
      presets(payload) {
        const records = presetListRecords(payload);
        controller.onUserPresets(records);
        setPresetCount(records.length);
      },
      restore(payload) {
        if (!isPlainObject(payload) || typeof payload.uiState !== 'string' || payload.uiState === '') return;
        controller.onRestore(payload.uiState);
        setRestored(controller.store.current().n);
      },
      droppedFile(payload) {
        auditionDroppedFile(payload);
      },
      loopError(payload) {
        const name = isPlainObject(payload) && typeof payload.name === 'string' ? payload.name : '';
        controller.view.say(name ? `Loop not loaded · ${name}` : 'Loop not loaded');
      },
    });
    setConnected(hasBackend);
  }, []);

  return (
    <div style={columnStyle}>
      <div ref={viewportRef} style={viewportStyle}>
        <div
          style={{
            position: 'absolute', left: '50%', top: 0, width: DESIGN_WIDTH, height: DESIGN_HEIGHT,
            transform: `translateX(-50%) scale(${scale})`, transformOrigin: '50% 0',
          }}
        >
          <div className="quillmere">
            <div className="q-brand">
              <img src={logoUrl} alt="" />
              <span className="q-brand-name">QUILLMERE</span>
            </div>
            <div className="q-view" ref={viewRef} />
            <section className="q-log" aria-label="Native events">
              <h2>{connected ? 'Native side' : 'No native side'}</h2>
              <dl>
                <dt>frames</dt>
                <dd data-testid="frame-count">{frames}</dd>
                <dt>last restore</dt>
                <dd data-testid="last-restore">{restored || '—'}</dd>
                <dt>user presets</dt>
                <dd data-testid="preset-count">{presetCount === null ? '—' : presetCount}</dd>
              </dl>
            </section>
          </div>
        </div>
      </div>
      <div style={stripStyle}>
        <span>{stripStatus(hostPlaying, playing)}</span>
        <span style={{ flex: 1 }} />
        <span>{version ? 'quillmere ' + version : 'quillmere'}</span>
      </div>
    </div>
  );
}

// For tests: forget the controller so a fresh page can mount.
export function resetActiveController() {
  activeController?.dispose();
  activeController = null;
}
