// The page's own keys and the MIDI-learn click, as window and root listeners.

// Escape leaves MIDI learn; 1 and 2 switch pages, except while typing.
export function pageKeyHandler(midi, view) {
  return (event) => {
    if (event.key === 'Escape' && midi.learning) {
      event.preventDefault();
      midi.toggle();
      return;
    }
    if (event.key !== '1' && event.key !== '2') return;
    if (event.metaKey || event.ctrlKey || event.altKey) return;
    const target = event.target;
    if (target instanceof Element && (target.closest('input, textarea, select') || target.isContentEditable)) return;
    event.preventDefault();
    view.setPage(event.key === '1' ? 'console' : 'circuit');
  };
}

// While learning, a press on a control picks it as the target instead of
// reaching the control.
export function learnPointerHandler(midi, root) {
  return (event) => {
    if (!midi.learning) return;
    const el = event.target instanceof Element ? event.target.closest('[data-k]') : null;
    if (!el || !root.contains(el)) return;
    event.stopPropagation();
    event.preventDefault();
    midi.target(el.getAttribute('data-k'));
  };
}
