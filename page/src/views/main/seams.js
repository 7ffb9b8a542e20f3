// The views other modules build into the main view are looked up by export
// name, so the page keeps working while one of them is missing.
const modules = import.meta.glob(
  ['../screen/index.js', '../circuit/index.js', '../browser/presetBrowser.js', '../audition/loopPicker.js', '../tour/index.js'],
  { eager: true },
);

export function findView(name) {
  for (const module of Object.values(modules)) {
    if (typeof module[name] === 'function') return module[name];
  }
  return null;
}

// Runs a view's builder; a failing one leaves its place empty instead of
// taking the page down.
export function buildView(name, ...args) {
  const build = findView(name);
  if (!build) return null;
  try {
    return build(...args) ?? null;
  } catch (error) {
    console.error(`${name} failed`, error);
    return null;
  }
}
