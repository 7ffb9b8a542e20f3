import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './fonts.css';
import './shell.css';
import { installOpenHook } from './controller/pageController.js';
import { PageRoot } from './shell/PageRoot.jsx';

installOpenHook();
createRoot(document.getElementById('root')).render(
  <StrictMode>
    <PageRoot />
  </StrictMode>,
);
