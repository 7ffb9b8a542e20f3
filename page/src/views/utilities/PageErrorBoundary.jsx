// Replaces the page with an error screen when rendering fails below it.
import { Component } from 'react';
import { SUPPORT_EMAIL } from './settings.js';

const ink = (alpha) => `rgba(237,230,218,${alpha})`;
const figures = { fontFamily: 'Archivo, system-ui, sans-serif', fontVariantNumeric: 'tabular-nums' };

const s = {
  column: {
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    justifyContent: 'center',
    gap: 16,
    padding: 32,
    minHeight: '100vh',
    boxSizing: 'border-box',
    textAlign: 'center',
    background: '#0D0A07',
    color: '#EDE6DA',
  },
  title: {
    margin: 0,
    fontFamily: "'Archivo Black', Archivo, sans-serif",
    fontSize: 24,
    lineHeight: '32px',
    textTransform: 'uppercase',
    letterSpacing: '0.025em',
    color: '#E0A43B',
    fontWeight: 400,
  },
  body: {
    margin: 0,
    fontFamily: 'Archivo, system-ui, sans-serif',
    fontSize: 14,
    lineHeight: '20px',
    maxWidth: 448,
    color: ink(0.58),
  },
  button: {
    ...figures,
    borderRadius: 2,
    background: '#E0A43B',
    border: '1px solid #E0A43B',
    padding: '8px 24px',
    fontSize: 12,
    fontWeight: 600,
    textTransform: 'uppercase',
    letterSpacing: '0.1em',
    color: '#181410',
    cursor: 'pointer',
  },
  detail: {
    ...figures,
    margin: 0,
    maxHeight: 160,
    maxWidth: 576,
    width: '100%',
    overflow: 'auto',
    boxSizing: 'border-box',
    borderRadius: 2,
    border: `1px solid ${ink(0.12)}`,
    background: '#15110B',
    padding: 12,
    textAlign: 'left',
    fontWeight: 500,
    fontSize: 9,
    color: ink(0.32),
    whiteSpace: 'pre-wrap',
  },
  foot: { ...figures, margin: 0, fontWeight: 500, fontSize: 10, color: ink(0.32) },
};

export function errorText(error) {
  if (error instanceof Error) return `${error.message}\n${error.stack ?? ''}`;
  return String(error);
}

export class PageErrorBoundary extends Component {
  constructor(props) {
    super(props);
    this.state = { error: null };
  }

  static getDerivedStateFromError(error) {
    return { error: errorText(error) };
  }

  componentDidCatch(error) {
    console.error(error);
  }

  render() {
    if (this.state.error === null) return this.props.children;
    return (
      <div role="alert" className="page-error" style={s.column}>
        <h1 style={s.title}>Something broke in the UI</h1>
        <p style={s.body}>
          The interface hit an error — your DAW session, captured audio, and edits saved with the project are untouched. Reload the
          interface to pick up where you left off.
        </p>
        <button type="button" style={s.button} onClick={() => window.location.reload()}>
          Reload interface
        </button>
        <pre style={s.detail}>{this.state.error}</pre>
        <p style={s.foot}>{`keeps happening? screenshot this and send it to ${SUPPORT_EMAIL}`}</p>
      </div>
    );
  }
}
