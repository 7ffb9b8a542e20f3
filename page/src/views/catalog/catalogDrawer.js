// The catalogue drawer: the pack list, one open pack with its loops, a dry
// preview in the page and the hand-over of a chosen loop to the audition.
// Every text from the API is set as text.
import { hidePopup, makeElement } from '../kit/element.js';
import { ICONS } from '../theme/icons.js';
import { CatalogClient, isLoopAsset, MAKER_NAME, packLoopCount, previewAudioPath, shuffled, sizeArtworkUrl } from './catalogClient.js';
import './catalog.css';

const FOOT = "Every loop plays through QUILLMERE at your DAW's tempo. Previews stream from The Lumbro.";
const NO_CATALOG = "The catalog didn't load — check your connection.";
const NO_PACK = "Couldn't open that pack — check your connection";

const loopName = (asset) => asset.title || asset.filename || '';

// actions: loadAsset(asset), stopAudition(), say(text). options.opener: the
// control that opens it, which gets the focus back. options.client and
// options.makeAudio replace the catalogue client and the Audio element (tests).
export function createCatalogDrawer(viewRoot, actions, options = {}) {
  const client = options.client ?? CatalogClient;
  const makeAudio = options.makeAudio ?? ((url) => new Audio(url));

  const drawer = makeElement('aside', { class: 'ldrawer', 'aria-label': 'The Lumbro' });
  drawer.hidden = true;
  const head = makeElement('div', { class: 'ld-head' });
  const caption = makeElement('span', { class: 'ld-cap' });
  const search = makeElement('input', { type: 'search', class: 'ld-q', 'aria-label': 'Search' });
  const closeButton = makeElement('button', { type: 'button', class: 'tb ic ld-x', 'aria-label': 'Close' }, '×');
  head.append(caption, search, closeButton);
  const body = makeElement('div', { class: 'ld-body' });
  const foot = makeElement('div', { class: 'ld-foot' }, FOOT);
  drawer.append(head, body, foot);
  viewRoot.appendChild(drawer);

  let packs; // undefined until loaded; empty after a failed load
  let listing = false;
  let openPack = null;
  let opening = false;
  let previewId = '';
  let player = null;
  let currentName = '';

  function stopPreview() {
    if (player) player.pause();
    player = null;
    previewId = '';
  }

  function preview(asset) {
    if (previewId === asset.id) {
      stopPreview();
      render();
      return;
    }
    stopPreview();
    actions.stopAudition();
    const audio = makeAudio(asset.previewUrl || previewAudioPath(asset));
    audio.preload = 'auto';
    player = audio;
    previewId = asset.id;
    const end = () => {
      if (player !== audio) return;
      stopPreview();
      render();
    };
    audio.addEventListener('ended', end);
    audio.addEventListener('error', end);
    // Started inside the click, which is what allows a page to play sound.
    try {
      Promise.resolve(audio.play()).catch(end);
    } catch {
      end();
    }
    render();
  }

  function choose(asset) {
    stopPreview();
    close();
    actions.loadAsset(asset);
  }

  async function openRelease(release) {
    opening = true;
    render();
    try {
      openPack = await client.getRelease(release.id);
      search.value = '';
    } catch {
      actions.say(NO_PACK);
    }
    opening = false;
    render();
  }

  function renderPack(query) {
    const back = makeElement('button', { type: 'button', class: 'ld-back' }, '‹ Packs');
    back.addEventListener('click', () => {
      openPack = null;
      search.value = '';
      stopPreview();
      render();
    });
    caption.replaceChildren(back);
    search.placeholder = 'Search this pack';

    const loops = openPack.assets.filter((a) => isLoopAsset(a) && loopName(a).toLowerCase().includes(query));
    const header = makeElement('div', { class: 'ld-pack' });
    const artwork = sizeArtworkUrl(openPack.artworkUrlLg, 72);
    if (artwork) header.appendChild(makeElement('img', { src: artwork, alt: '' }));
    const titles = makeElement('div');
    const n = loops.length;
    titles.append(
      makeElement('b', {}, openPack.title),
      makeElement('div', {}, `${openPack.artist || MAKER_NAME} · ${n} loop${n === 1 ? '' : 's'}`),
    );
    header.appendChild(titles);
    body.appendChild(header);

    if (n === 0) {
      body.appendChild(
        makeElement('p', { class: 'ld-empty' }, query ? 'No loops match.' : "No loops in this pack — it's samples or MIDI."),
      );
      return;
    }
    const list = makeElement('div', { class: 'ld-loops' });
    for (const asset of loops) {
      const name = loopName(asset);
      const previewing = asset.id === previewId;
      const row = makeElement('div', { class: 'ld-loop' + (name === currentName ? ' on' : '') + (previewing ? ' pv' : '') });
      const pv = makeElement(
        'button',
        {
          type: 'button',
          class: 'ld-pv',
          'aria-label': previewing ? 'Stop preview' : 'Preview',
          title: previewing ? 'Stop' : 'Preview the dry loop',
        },
        previewing ? ICONS.stop : ICONS.play,
      );
      pv.addEventListener('click', () => preview(asset));
      const nm = makeElement('button', { type: 'button', class: 'ld-nm', title: 'Play through QUILLMERE: ' + name }, name);
      nm.addEventListener('click', () => choose(asset));
      row.append(makeElement('span', { class: 'bpm' }, asset.bpm ? String(asset.bpm) : '—'), pv, nm);
      list.appendChild(row);
    }
    body.appendChild(list);
  }

  function renderPacks(query) {
    caption.textContent = packs ? `The Lumbro · ${packs.length} packs` : 'The Lumbro · packs';
    search.placeholder = 'Search packs';
    const covers = makeElement('div', { class: 'ld-covers' });
    body.appendChild(covers);
    if (!packs) {
      covers.appendChild(makeElement('p', { class: 'ld-empty' }, 'Loading the catalog…'));
      return;
    }
    let shown = 0;
    for (const release of packs) {
      const artist = release.artist || '';
      if (!release.title.toLowerCase().includes(query) && !artist.toLowerCase().includes(query)) continue;
      const cover = makeElement('button', {
        type: 'button',
        class: 'ld-cover',
        title: release.title + (artist ? ' — ' + artist : ''),
      });
      cover.disabled = opening;
      const artwork = sizeArtworkUrl(release.artworkUrlSm, 120);
      cover.appendChild(artwork ? makeElement('img', { src: artwork, alt: '', loading: 'lazy' }) : makeElement('span', { class: 'blank' }));
      const count = packLoopCount(release.slug);
      cover.append(
        makeElement('span', { class: 't' }, release.title),
        makeElement('span', { class: 'a' }, (artist || MAKER_NAME) + (count > 0 ? ` · ${count}` : '')),
      );
      cover.addEventListener('click', () => openRelease(release));
      covers.appendChild(cover);
      shown++;
    }
    if (shown === 0) {
      body.appendChild(makeElement('p', { class: 'ld-empty' }, packs.length ? 'No packs match.' : NO_CATALOG));
    }
  }

  function render() {
    const query = search.value.trim().toLowerCase();
    body.replaceChildren();
    if (openPack) renderPack(query);
    else renderPacks(query);
  }

  async function loadPacks() {
    if (packs || listing) return;
    listing = true;
    try {
      const releases = await client.listReleases();
      packs = shuffled(releases.filter((r) => packLoopCount(r.slug) !== 0));
    } catch {
      packs = [];
    }
    listing = false;
    render();
  }

  function open() {
    drawer.hidden = false;
    search.value = '';
    render();
    search.focus({ preventScroll: true });
    loadPacks();
  }

  function close() {
    hidePopup(drawer, options.opener);
    stopPreview();
  }

  closeButton.addEventListener('click', close);
  search.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Escape') close();
  });
  // Escape closes it from anywhere, as it closes every other pop-up.
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || drawer.hidden) return;
    event.preventDefault();
    close();
  });
  search.addEventListener('input', render);

  return {
    element: drawer,
    open,
    close,
    isOpen: () => !drawer.hidden,
    // The current audition loop's name, for the rows' marks.
    setLoopName(name) {
      if (name === currentName) return;
      currentName = name;
      if (!drawer.hidden && openPack) render();
    },
  };
}
