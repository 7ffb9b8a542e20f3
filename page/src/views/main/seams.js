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

const throwOn = (error) => {
  throw error;
};
// Where a view that fails goes. Thrown on by default, so a build inside the
// page root's effect reaches the error screen; the page root sets its own for
// failures outside React's calls (a tour started by a key).
let report = throwOn;

export function setViewErrorReporter(reporter) {
  report = reporter ?? throwOn;
}

// The view's error under the view's name, with the original stack.
export function viewError(name, error) {
  const wrapped = new Error(`${name} failed: ${error instanceof Error ? error.message : String(error)}`, { cause: error });
  if (error instanceof Error && error.stack) wrapped.stack = error.stack;
  return wrapped;
}

// Runs a view's builder or entry point. A view that throws is reported under
// its name, never dropped silently; the caller carries on without it.
export function buildView(name, ...args) {
  const build = findView(name);
  if (!build) return null;
  try {
    return build(...args) ?? null;
  } catch (error) {
    report(viewError(name, error));
    return null;
  }
}
