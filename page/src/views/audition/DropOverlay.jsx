// Dropping files anywhere on the window: the root's outer element takes the
// drag events, and an overlay covers the view area while a drag is over it.
import { useMemo, useState } from 'react';

const overlayStyle = {
  position: 'absolute',
  inset: 0,
  zIndex: 100,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  background: 'rgba(11,15,21,.88)',
  border: '2px dashed #E9EDF2',
  boxSizing: 'border-box',
  color: '#E9EDF2',
  font: "600 20px 'IBM Plex Sans', sans-serif",
  letterSpacing: '0.1em',
  pointerEvents: 'none',
};

// onFiles gets the dropped FileList.
export function useFileDrop(onFiles) {
  const [dragOver, setDragOver] = useState(false);
  const handlers = useMemo(
    () => ({
      onDragOver(event) {
        event.preventDefault();
        setDragOver(true);
      },
      onDragLeave() {
        setDragOver(false);
      },
      onDrop(event) {
        event.preventDefault();
        setDragOver(false);
        onFiles(event.dataTransfer?.files ?? []);
      },
    }),
    [onFiles],
  );
  return [dragOver, handlers];
}

export function DropOverlay() {
  return (
    <div className="q-drop" style={overlayStyle}>
      DROP A WAV LOOP TO AUDITION
    </div>
  );
}
