// The grip at the right end of the bottom strip: dragging it asks the native
// side for a wider or narrower window of the design's shape, at most once per
// animation frame and only the newest size.
import { useEffect, useRef } from 'react';
import { sendToNative } from '../../controller/pageController.js';
import { MSG } from '../../protocol.js';
import { gripSize } from './gripSize.js';

const gripStyle = {
  width: 16,
  height: 16,
  flexShrink: 0,
  alignSelf: 'flex-end',
  marginRight: -6,
  marginBottom: 2,
  cursor: 'nwse-resize',
  touchAction: 'none',
};

export function ResizeGrip() {
  const drag = useRef(null);
  // The size waiting for the next animation frame, and that frame's request.
  const queued = useRef({ size: null, frame: 0, sent: null });

  const send = (size) => {
    const q = queued.current;
    if (q.sent && q.sent.width === size.width && q.sent.height === size.height) return;
    q.sent = size;
    sendToNative({ type: MSG.resizeEditor, width: size.width, height: size.height });
  };
  const cancelQueued = () => {
    const q = queued.current;
    if (q.frame) cancelAnimationFrame(q.frame);
    q.frame = 0;
    q.size = null;
  };
  const queue = (size) => {
    const q = queued.current;
    q.size = size;
    if (q.frame) return;
    q.frame = requestAnimationFrame(() => {
      q.frame = 0;
      const next = q.size;
      q.size = null;
      if (next) send(next);
    });
  };
  useEffect(() => cancelQueued, []);

  const sizeAt = (event) => gripSize(drag.current.width, event.screenX - drag.current.x);

  function onPointerDown(event) {
    if (event.button !== 0) return;
    event.preventDefault();
    drag.current = { x: event.screenX, width: window.innerWidth, height: window.innerHeight };
    queued.current.sent = null;
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // A pointer the browser no longer knows: the drag goes on without capture.
    }
  }

  function onPointerMove(event) {
    if (!drag.current) return;
    queue(sizeAt(event));
  }

  function onPointerUp(event) {
    if (!drag.current) return;
    const size = sizeAt(event);
    drag.current = null;
    cancelQueued();
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
    send(size);
  }

  function onPointerCancel() {
    drag.current = null;
    cancelQueued();
  }

  return (
    <div
      role="separator"
      aria-label="Resize window"
      title="Drag to resize"
      className="resize-grip"
      style={gripStyle}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
    >
      <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
        <g stroke="var(--quillmere-strip, rgba(36,35,42,.5))" strokeWidth="1.3" strokeLinecap="round" fill="none">
          <path d="M14 5L5 14" />
          <path d="M14 9.5L9.5 14" />
          <path d="M14 13.5L13.5 14" />
        </g>
      </svg>
    </div>
  );
}
