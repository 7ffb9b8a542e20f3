export { ResizeGrip } from './ResizeGrip.jsx';
export { gripSize } from './gripSize.js';
export { PageErrorBoundary } from './PageErrorBoundary.jsx';
export { installHostKeyForwarding } from './hostKeys.js';
export { VersionLabel } from './VersionLabel.jsx';
export { isNewerVersion, openUpdatePage } from './versions.js';
