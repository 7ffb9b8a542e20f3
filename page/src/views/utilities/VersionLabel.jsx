// "v1.0.0" in the bottom strip, with a button when the manifest names a newer
// version of the product.
import { useEffect, useState } from 'react';
import { fetchVersionManifest, isNewerVersion, openUpdatePage } from './versions.js';

// The strip's own text colour, so the label reads on either skin's strip.
const dim = 'var(--quillmere-strip, rgba(36,35,42,.55))';

const blockStyle = {
  display: 'flex',
  textTransform: 'none',
  flexDirection: 'column',
  alignItems: 'flex-end',
  marginTop: 4,
  fontFamily: 'Archivo, system-ui, sans-serif',
  fontVariantNumeric: 'tabular-nums',
  fontWeight: 500,
  fontSize: 8,
  lineHeight: 1.25,
  letterSpacing: '0.12em',
  color: dim,
};
const inlineStyle = {
  display: 'flex',
  textTransform: 'none',
  flexDirection: 'row',
  alignItems: 'center',
  gap: 8,
  fontFamily: 'Archivo, system-ui, sans-serif',
  fontVariantNumeric: 'tabular-nums',
  fontWeight: 500,
  fontSize: 10,
  letterSpacing: '0.08em',
  color: dim,
};
const updateStyle = {
  font: 'inherit',
  fontWeight: 600,
  textTransform: 'uppercase',
  letterSpacing: 'inherit',
  // The skin's gold: a darker one on the light strip.
  color: 'var(--quillmere-strip-warn, #E0A43B)',
  textShadow: '0 0 6px rgba(224,164,59,.45)',
  textUnderlineOffset: 2,
  background: 'none',
  border: 0,
  padding: 0,
  cursor: 'pointer',
};

// Fetched once per mounted label; a label removed meanwhile ignores the answer.
export function useVersionManifest(fetchFn) {
  const [manifest, setManifest] = useState(null);
  useEffect(() => {
    let live = true;
    fetchVersionManifest(fetchFn).then((m) => {
      if (live && m) setManifest(m);
    });
    return () => {
      live = false;
    };
    // Once per mount: a new fetchFn on a later render does not fetch again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return manifest;
}

export function VersionLabel({ product, version, inline = false, fetchFn }) {
  const manifest = useVersionManifest(fetchFn);
  const [hover, setHover] = useState(false);
  if (!version) return null;

  const latest = manifest && Object.hasOwn(manifest, product) ? manifest[product] : null;
  const update = isNewerVersion(latest, version) ? (
    <button
      type="button"
      className="version-update"
      style={{ ...updateStyle, textDecoration: hover ? 'underline' : 'none' }}
      title={`QUILLMERE v${latest} is available: opens your plug-ins page`}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={openUpdatePage}
    >
      {`Update available · v${latest} ↗`}
    </button>
  ) : null;
  const label = <span className="version-text">{`v${version}`}</span>;

  return (
    <div className="version-label" style={inline ? inlineStyle : blockStyle}>
      {inline ? update : label}
      {inline ? label : update}
    </div>
  );
}
