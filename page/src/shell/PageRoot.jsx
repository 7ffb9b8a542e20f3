// The page's root: creates the one controller, connects it to the native
// side, scales the 1200 x 760 instrument to the window and hosts the main view.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPageController, connectNative, sendToNative } from '../controller/pageController.js';
import { isPlainObject } from '../model/records.js';
import { ResizeGrip } from '../views/utilities/ResizeGrip.jsx';
import { VersionLabel } from '../views/utilities/VersionLabel.jsx';
import { createMainView } from '../views/main/mainView.js';
import { setViewErrorReporter } from '../views/main/seams.js';
import { createAudition } from '../views/audition/audition.js';
import { DropOverlay, useFileDrop } from '../views/audition/DropOverlay.jsx';

export const DESIGN_WIDTH = 1200;
export const DESIGN_HEIGHT = 760;

// One controller per page load, whatever React does with the component.
let activeController = null;
// The audition loop source, kept beside the controller.
let activeAudition = null;

export function scaleFor(width, height) {
  return Math.max(0.3, Math.min(width / DESIGN_WIDTH, height / DESIGN_HEIGHT));
}

function stripStatus(hostPlaying, playing) {
  if (hostPlaying) return 'DAW transport playing — audition stopped';
  if (playing) return 'auditioning · drop a WAV to use your own';
  return 'audition loops are in the footer · or drop a WAV';
}

const columnStyle = {
  display: 'flex',
  flexDirection: 'column',
  height: '100vh',
  background: 'var(--quillmere-shell, #C4BFB6)',
};
const viewportStyle = { flex: 1, minHeight: 0, overflow: 'hidden', position: 'relative' };
// 28 pixels with its border, so at the design size the instrument's scale is exactly 1.
const stripStyle = {
  flex: '0 0 28px',
  boxSizing: 'border-box',
  display: 'flex',
  alignItems: 'center',
  gap: 10,
  padding: '0 10px',
  borderTop: '1px solid var(--quillmere-strip-line, rgba(0,0,0,.08))',
  font: "10px 'IBM Plex Sans', system-ui, sans-serif",
  letterSpacing: '0.12em',
  textTransform: 'uppercase',
  color: 'var(--quillmere-strip, rgba(36,35,42,.55))',
};

export function PageRoot() {
  const viewportRef = useRef(null);
  const viewRef = useRef(null);
  const [scale, setScale] = useState(1);
  const [version, setVersion] = useState('');
  const [hostPlaying, setHostPlaying] = useState(false);
  const [playing, setPlaying] = useState(false);
  // A view that failed outside React's own calls, thrown here so the error
  // screen above takes it.
  const [viewFailure, setViewFailure] = useState(null);
  const dropFiles = useCallback((files) => activeAudition?.dropFiles(files), []);
  const [dragOver, dropHandlers] = useFileDrop(dropFiles);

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
    setViewErrorReporter((error) => setViewFailure(() => error));
    if (activeController) return;
    const audition = createAudition({ send: sendToNative });
    const host = {
      loops: audition.loops,
      play: audition.play,
      stop: audition.stop,
      name: audition.name,
      busy: audition.busy,
    };
    const controller = createPageController(viewRef.current, host, { createView: createMainView });
    activeController = controller;
    activeAudition = audition;
    audition.connect({ setLoopBpm: (bpm) => controller.setLoopBpm(bpm), say: (text) => controller.say(text) });
    connectNative({
      frame(payload) {
        controller.onFrame(payload);
        if (!isPlainObject(payload)) return;
        if (typeof payload.version === 'string') setVersion(payload.version);
        setHostPlaying(Boolean(payload.hostPlaying));
        setPlaying(Boolean(payload.playing));
      },
      presets: (payload) => controller.onPresetList(payload),
      presetResult: (payload) => controller.onPresetResult(payload),
      restore(payload) {
        if (!isPlainObject(payload) || typeof payload.uiState !== 'string' || payload.uiState === '') return;
        controller.onRestore(payload.uiState);
      },
      droppedFile: (payload) => audition.droppedFile(payload),
      loopError: (payload) => audition.loopError(payload),
    });
  }, []);

  if (viewFailure) throw viewFailure;
  return (
    <div style={columnStyle} {...dropHandlers}>
      <div ref={viewportRef} style={viewportStyle}>
        <div
          style={{
            position: 'absolute',
            left: '50%',
            top: 0,
            width: DESIGN_WIDTH,
            height: DESIGN_HEIGHT,
            transform: `translateX(-50%) scale(${scale})`,
            transformOrigin: '50% 0',
          }}
        >
          <div ref={viewRef} />
        </div>
        {dragOver && <DropOverlay />}
      </div>
      <div style={stripStyle}>
        <span>{stripStatus(hostPlaying, playing)}</span>
        <span style={{ flex: 1 }} />
        <VersionLabel product="quillmere" version={version} />
        <ResizeGrip />
      </div>
    </div>
  );
}

// For tests: forget the controller so a fresh page can mount.
export function resetActiveController() {
  activeController?.dispose();
  activeController = null;
  activeAudition = null;
}
