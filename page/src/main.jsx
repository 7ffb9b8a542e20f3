import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './shell.css';
import './views/theme/instrument.css';
import { installOpenHook } from './controller/pageController.js';
import { PageRoot } from './shell/PageRoot.jsx';
import { installHostKeyForwarding } from './views/utilities/hostKeys.js';
import { PageErrorBoundary } from './views/utilities/PageErrorBoundary.jsx';

installOpenHook();
installHostKeyForwarding();
createRoot(document.getElementById('root')).render(
  <StrictMode>
    <PageErrorBoundary>
      <PageRoot />
    </PageErrorBoundary>
  </StrictMode>,
);
