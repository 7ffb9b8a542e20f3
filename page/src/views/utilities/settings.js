// Addresses the page needs from the maker's side. Build settings: Vite reads
// VITE_* variables from the environment of the page build.
const env = import.meta.env ?? {};

// Absolute address of the update manifest, tried when the one served beside
// the page fails. Empty: there is no second address.
export const UPDATE_MANIFEST_URL = env.VITE_QUILLMERE_UPDATE_MANIFEST_URL ?? '';

// The maker's page of the user's plug-ins.
export const UPDATE_PAGE_URL = env.VITE_QUILLMERE_UPDATE_PAGE_URL || 'https://store.vaskmoor.example/?plugins';

export const SUPPORT_EMAIL = env.VITE_QUILLMERE_SUPPORT_EMAIL || 'support@vaskmoor.example';
