// The Console page's screen: a small pixel scene drawn at the console's own
// resolution, then coarsened by the converter, smeared by the echo, scaled up
// and disturbed by noise, drive, bad contacts and dropouts. The visible
// canvas is painted only where the picture changed, and only on frames the
// caller allows.
import { CONSOLES, effectiveBits, effectiveRate } from '../../model/params.js';
import { SCREEN_PALETTES, VASK_SPRITE, VASK_JUMP_SPRITE, DRUM_SPRITE, NOTE_SPRITE } from './pixelArt.js';
import { createRandom } from './random.js';
import { createScreenState, readScreenInput, readStep, advanceScreen } from './screenState.js';
import { createScenePainter, wrap } from './scenePainter.js';
import { BACKGROUNDS, paintDuskSky } from './backgrounds.js';
import { deviceSize, pixelEdge, screenPlacement } from './screenGeometry.js';
import { paintGlass } from './screenGlass.js';
import { createPictureChanges, drawnChangedBox } from './pictureChanges.js';
import {
  BLACK_MIN,
  GHOST_MIN,
  GLOW_MIN,
  SNOW_MIN,
  TEAR_MIN,
  TWINKLE_LIT,
  ghostOf,
  glowOf,
  nextStillChange,
  pressPlayShown,
  screenMoving,
  snowOf,
  stillSceneKey,
} from './screenSchedule.js';

export { screenPlacement };

const finiteOr = (x, fallback) => (typeof x === 'number' && Number.isFinite(x) ? x : fallback);

// Block size and colour levels of the converter look; levels 0 means full colour.
export function crushLook(consoleIndex, crunch, bias, crushOn) {
  if (!crushOn) return { k: 1, levels: 0 };
  const row = CONSOLES[consoleIndex];
  const bits = effectiveBits(consoleIndex, crunch, bias);
  const rate = effectiveRate(consoleIndex, crunch, bias);
  const k = Math.min(6, Math.max(1, Math.round(Math.sqrt(row.rate / rate))));
  const levels = bits < row.bits - 0.25 ? Math.max(2, Math.round(2 ** (bits - 1) + 1)) : 0;
  return { k, levels };
}

function intersect(a, b) {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const w = Math.min(a.x + a.w, b.x + b.w) - x;
  const h = Math.min(a.y + a.h, b.y + b.h) - y;
  return w > 0 && h > 0 ? { x, y, w, h } : null;
}

export function posterise(data, levels) {
  const step = 255 / (levels - 1);
  const table = new Uint8ClampedArray(256);
  for (let v = 0; v < 256; v++) table[v] = Math.round(v / step) * step;
  for (let i = 0; i < data.length; i += 4) {
    data[i] = table[data[i]];
    data[i + 1] = table[data[i + 1]];
    data[i + 2] = table[data[i + 2]];
  }
}

// options: random (the screen's generator), and where the canvas is not an
// element of a document (the helper's): document (to make the offscreen
// canvases, and its defaultView's devicePixelRatio) and box (what the canvas
// is shown in: getBoundingClientRect, clientWidth, clientHeight).
export function createScreenRenderer(canvas, options = {}) {
  const doc = options.document ?? canvas.ownerDocument;
  const win = doc?.defaultView ?? globalThis.window;
  const boxOf = () => options.box ?? canvas.parentElement;
  const random = options.random ?? createRandom();
  const state = createScreenState(random);
  const makeCanvas = (readBack) => {
    const c = doc.createElement('canvas');
    return { canvas: c, ctx: c.getContext('2d', readBack ? { willReadFrequently: true } : undefined) };
  };
  const out = canvas.getContext('2d');
  const scene = makeCanvas(true);
  const echo = makeCanvas(true);
  const crush = makeCanvas(true);
  const dusk = makeCanvas(false);
  const glass = makeCanvas(false);
  // Without a 2D canvas (a document that has none) the state still runs.
  const canDraw = Boolean(out && scene.ctx && echo.ctx && crush.ctx && dusk.ctx);
  const sized = (width, height) => {
    const c = doc.createElement('canvas');
    c.width = width;
    c.height = height;
    return c;
  };
  const painter = canDraw ? createScenePainter(scene.ctx, sized) : null;
  const changes = createPictureChanges();
  // The painter's record of the picture last compared by its calls.
  let shownDrawing = null;
  // The converter look last shown: a new one changes every pixel of the
  // picture, also where the scene drew the same.
  let shownLook = '';
  // A resized echo canvas is empty: the next picture replaces it whole.
  let echoCleared = true;
  // What the visible canvas shows: its layout, whether effects were on, the
  // key of the still scene last drawn (null after anything moved).
  let shownLayout = '';
  let shownEffects = false;
  let shownStill = null;
  let glassKey = '';

  function duskSky(q, F) {
    if (dusk.canvas.width !== q || dusk.canvas.height !== F) {
      dusk.canvas.width = q;
      dusk.canvas.height = F;
      const image = dusk.ctx.createImageData(q, F);
      paintDuskSky(image, q, F);
      dusk.ctx.putImageData(image, 0, 0);
    }
    return dusk.canvas;
  }

  // The scene moves by whole scene pixels: every layer is placed from the
  // scroll rounded down, so the still scene changes only at each new pixel.
  function drawScene(c, q, J, F, u, input) {
    const palette = SCREEN_PALETTES[c];
    const cell = Math.max(1, Math.round(u));
    const paint = painter;
    const scroll = Math.floor(state.scroll);
    paint.begin();
    BACKGROUNDS[c](paint, { q, J, F, u, scroll, time: state.time, palette, duskSky: c === 3 ? duskSky(q, F) : null });

    const starSize = cell;
    const starShift = Math.round(0.08 * scroll);
    for (const star of state.stars) {
      const x = wrap(star.x * q - starShift, q);
      const y = 14 * u + star.y * (F - 30 * u);
      if (c === 2 && star.twinkle < 0.1 && y < 0.62 * F) continue;
      const lit = star.twinkle > TWINKLE_LIT;
      if (!lit && c !== 1 && c !== 3) continue;
      const colour = lit ? palette.star : palette.dim;
      paint.rect(x, y, starSize, starSize, colour);
      if (star.twinkle > 0.35) {
        paint.rect(x - starSize, y, starSize, starSize, colour);
        paint.rect(x + starSize, y, starSize, starSize, colour);
        paint.rect(x, y - starSize, starSize, starSize, colour);
        paint.rect(x, y + starSize, starSize, starSize, colour);
      }
    }

    paint.rect(0, F, q, J - F, palette.ground);
    const tile = 16 * u;
    for (let x = -wrap(scroll, tile); x < q; x += tile) {
      paint.rect(x, F, tile - u, 2 * u, palette.top);
      if (c === 1) {
        paint.rect(x, F + 8 * u, tile, u, '#5C2410');
        paint.rect(x + tile / 2, F + 2 * u, u, 6 * u, '#5C2410');
        paint.rect(x, F + 9 * u, u, 7 * u, '#5C2410');
      } else {
        paint.rect(x + 3 * u, F + 6 * u, 4 * u, u, palette.top);
      }
    }

    for (let d = 0; d < 3; d++) {
      paint.sprite(DRUM_SPRITE, q * (0.46 + 0.15 * d), F - 46 * u - 5 * u * state.bumps[d], cell, palette);
    }
    for (let i = state.notes.length - 1; i >= 0; i--) {
      const note = state.notes[i];
      const x = q * (0.46 + 0.15 * note.drum) + 3 * u + note.drift * note.age * 8 * u;
      paint.sprite(NOTE_SPRITE, x, F - 54 * u - 46 * u * note.age, cell, palette);
    }
    const vask = state.jumpY < -0.5 ? VASK_JUMP_SPRITE : VASK_SPRITE;
    paint.sprite(vask, 0.2 * q, F - 9 * cell + state.jumpY, cell, palette);

    drawHud(c, q, J, u, input, palette);
  }

  function drawHud(c, q, J, u, input, palette) {
    const paint = painter;
    if (c === 1) paint.rect(0, 0, q, 8, '#000000');
    const textY = c === 1 ? 10 * u : 5 * u;
    const score = String(Math.floor(state.score) % 1000000).padStart(6, '0');
    paint.text('SCORE ' + score, 6 * u, textY, palette.hud);
    const tempo = Math.round(input.bpm) + ' BPM';
    paint.text(tempo, q - 6 * u - 6 * tempo.length, textY, palette.hud);
    const barY = c === 1 ? 20 * u : 15 * u;
    const lit = Math.round(8 * Math.min(1, input.out));
    for (let i = 0; i < 8; i++) paint.rect(6 * u + 5 * i, barY, 4, 3, i < lit ? palette.hud : palette.dim);
    if (!input.playing && pressPlayShown(state.time)) {
      paint.text('PRESS PLAY', q / 2 - 30, 0.38 * J, palette.hud);
    }
  }

  // The converter look: the scene read back at a coarser grid and fewer
  // colour levels. Returns the canvas that is the picture from here on.
  function crushScene(q, J, look) {
    if (look.k <= 1 && !look.levels) return scene.canvas;
    const w = Math.ceil(q / look.k);
    const h = Math.ceil(J / look.k);
    if (crush.canvas.width !== w || crush.canvas.height !== h) {
      crush.canvas.width = w;
      crush.canvas.height = h;
    }
    const ctx = crush.ctx;
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(scene.canvas, 0, 0, w, h);
    if (look.levels) {
      const image = ctx.getImageData(0, 0, w, h);
      posterise(image.data, look.levels);
      ctx.putImageData(image, 0, 0);
    }
    return crush.canvas;
  }

  // The echo canvas holds the picture over the last frames; it is what the
  // screen shows, so the ghosts are seen and not only glowed.
  function echoPicture(picture, q, J, echoLevel) {
    const ctx = echo.ctx;
    const g = ghostOf({ echo: echoLevel });
    ctx.imageSmoothingEnabled = false;
    ctx.globalAlpha = g > GHOST_MIN && !echoCleared ? 1 - g : 1;
    echoCleared = false;
    ctx.drawImage(picture, 0, 0, q, J);
    ctx.globalAlpha = 1;
  }

  // The canvas at the size it is shown, in device pixels; its CSS size is
  // stretched by the part of a pixel the rounding took, and rounded up to the
  // layout's 1/64 pixel so that it is never shown smaller than drawn (which
  // would drop a column). A canvas outside any laid-out box keeps its size.
  function fitToDisplay() {
    const box = boxOf();
    const shown = box?.getBoundingClientRect?.();
    const size = shown && deviceSize(shown, win?.devicePixelRatio);
    if (!size || (canvas.width === size.width && canvas.height === size.height)) return;
    canvas.width = size.width;
    canvas.height = size.height;
    canvas.style.width = Math.ceil(box.clientWidth * size.stretchX * 64) / 64 + 'px';
    canvas.style.height = Math.ceil(box.clientHeight * size.stretchY * 64) / 64 + 'px';
  }

  function glassFor(W, H, pocket) {
    const key = W + 'x' + H + (pocket ? 'p' : '');
    if (key !== glassKey && glass.ctx) {
      glassKey = key;
      glass.canvas.width = W;
      glass.canvas.height = H;
      const cssHeight = boxOf()?.clientHeight || H;
      paintGlass(glass.ctx, W, H, cssHeight, pocket);
    }
    return glass.ctx ? glass.canvas : null;
  }

  // The device rectangle to paint: everything after a new layout, the whole
  // picture while effects are on or just went off, else the changed part of
  // the picture (a pixel wider for the LCD grid's lines at its edges).
  function paintRegion(full, effects, box, place, q, J, W, H) {
    if (full) return { x: 0, y: 0, w: W, h: H };
    if (effects || shownEffects) return { x: place.x, y: place.y, w: place.width, h: place.height };
    if (!box) return null;
    const x0 = Math.max(place.x, place.x + pixelEdge(box.x0, q, place.width) - 1);
    const x1 = Math.min(place.x + place.width, place.x + pixelEdge(box.x1, q, place.width) + 1);
    const y0 = Math.max(place.y, place.y + pixelEdge(box.y0, J, place.height) - 1);
    const y1 = Math.min(place.y + place.height, place.y + pixelEdge(box.y1, J, place.height) + 1);
    return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
  }

  function drawOutput(q, J, input, c, box, layout) {
    const W = canvas.width;
    const H = canvas.height;
    const place = screenPlacement(W, H, q, J);
    const { x: ox, y: oy, width: dw, height: dh } = place;
    const full = layout !== shownLayout;
    const snow = snowOf(input);
    const glow = glowOf(state, input);
    const effects = state.tear > TEAR_MIN || snow > SNOW_MIN || glow > GLOW_MIN || state.black > BLACK_MIN;
    const region = paintRegion(full, effects, box, place, q, J, W, H);
    shownLayout = layout;
    shownEffects = effects;
    if (!region) return;

    out.save();
    out.beginPath();
    out.rect(region.x, region.y, region.w, region.h);
    out.clip();
    out.globalAlpha = 1;
    out.globalCompositeOperation = 'source-over';
    out.imageSmoothingEnabled = false;
    out.fillStyle = '#050506';
    if (full || state.tear > TEAR_MIN) {
      // Bands torn sideways uncover the black behind the picture.
      out.fillRect(region.x, region.y, region.w, region.h);
    }
    // Every drawing below stays inside the region: the browser repaints the
    // box of what was drawn, whatever the clip.
    const inside = intersect(region, { x: ox, y: oy, w: dw, h: dh });

    // Random draws, in this fixed order so a seeded run repeats exactly:
    // tearing takes one number per band and a second only for a band that
    // moves; snow then takes colour, x and y per flake.
    if (state.tear > TEAR_MIN) {
      for (let i = 0; i < 12; i++) {
        const top = pixelEdge(i, 12, dh);
        const bottom = pixelEdge(i + 1, 12, dh);
        const shift = random() < 0.5 * state.tear ? Math.round((random() - 0.5) * state.tear * 0.12 * dw) : 0;
        out.drawImage(echo.canvas, 0, (i * J) / 12, q, J / 12, ox + shift, oy + top, dw, bottom - top);
      }
    } else if (inside) {
      // The same sampling as the whole picture drawn at (ox, oy, dw, dh).
      const sx = ((inside.x - ox) * q) / dw;
      const sy = ((inside.y - oy) * J) / dh;
      out.drawImage(echo.canvas, sx, sy, (inside.w * q) / dw, (inside.h * J) / dh, inside.x, inside.y, inside.w, inside.h);
    }

    if (c === 0 && inside) {
      out.fillStyle = 'rgba(46,33,20,.10)';
      out.beginPath();
      for (let i = 0; i <= q; i++) {
        const x = ox + Math.min(dw - 1, pixelEdge(i, q, dw));
        if (x >= inside.x && x < inside.x + inside.w) out.rect(x, inside.y, 1, inside.h);
      }
      for (let j = 0; j <= J; j++) {
        const y = oy + Math.min(dh - 1, pixelEdge(j, J, dh));
        if (y >= inside.y && y < inside.y + inside.h) out.rect(inside.x, y, inside.w, 1);
      }
      out.fill();
    }

    if (snow > SNOW_MIN) {
      const fw = Math.max(2, Math.round(place.s));
      const fh = 0.6 * fw;
      const white = [];
      const black = [];
      const count = Math.round(900 * snow);
      for (let i = 0; i < count; i++) {
        const list = random() < 0.5 ? white : black;
        const x = ox + random() * dw;
        const y = oy + random() * dh;
        list.push(x, y);
      }
      out.globalAlpha = snow;
      for (const [list, colour] of [
        [white, '#FFFFFF'],
        [black, '#000000'],
      ]) {
        out.fillStyle = colour;
        out.beginPath();
        for (let i = 0; i < list.length; i += 2) out.rect(list[i], list[i + 1], fw, fh);
        out.fill();
      }
      out.globalAlpha = 1;
    }

    if (glow > GLOW_MIN) {
      out.globalCompositeOperation = 'lighter';
      out.globalAlpha = Math.min(1, glow);
      out.drawImage(echo.canvas, ox, oy, dw, dh);
      out.globalCompositeOperation = 'source-over';
      out.globalAlpha = 1;
    }

    // The whole canvas darkens; the bars are already this colour.
    if (state.black > BLACK_MIN) {
      out.fillStyle = `rgba(5,5,6,${0.92 * state.black})`;
      out.fillRect(region.x, region.y, region.w, region.h);
    }

    const pane = glassFor(W, H, c === 0);
    if (pane) out.drawImage(pane, region.x, region.y, region.w, region.h, region.x, region.y, region.w, region.h);
    out.restore();
  }

  // One frame: the state always moves on by dt; input.paint false (a frame
  // given to other parts of the page) leaves the canvas alone. Returns
  // whether the screen is moving and, when it is still, in how many
  // milliseconds it next changes by itself.
  function draw(z, dt, values = {}) {
    const input = readScreenInput(z);
    const step = readStep(dt);
    const c = Math.min(3, Math.max(0, Math.round(finiteOr(values.console, 1))));
    const { w: q, h: J } = CONSOLES[c];
    const u = q / 160;
    const F = Math.round(0.8 * J);
    if (c !== state.lastConsole) {
      state.lastConsole = c;
      if (canDraw) {
        scene.canvas.width = q;
        scene.canvas.height = J;
        echo.canvas.width = q;
        echo.canvas.height = J;
        echoCleared = true;
      }
    }
    advanceScreen(state, input, step, u, random);
    const moving = screenMoving(state, input, u);
    const hint = { moving, wakeMs: moving ? 0 : 1000 * nextStillChange(state, u, c) };
    if (!canDraw || z?.paint === false) return hint;

    fitToDisplay();
    const look = crushLook(c, finiteOr(values.crunch, 0), finiteOr(values.bias, 0.5), finiteOr(values.crushOn, 1) >= 0.5);
    const layout = [canvas.width, canvas.height, c].join('x');
    const still = moving ? null : stillSceneKey(state, input, c, look);
    if (still !== null && still === shownStill && layout === shownLayout && !shownEffects) return hint;
    shownStill = still;

    drawScene(c, q, J, F, u, input);
    echoPicture(crushScene(q, J, look), q, J, input.echo);
    drawOutput(q, J, input, c, changedBox(q, J, input, look), layout);
    return hint;
  }

  // While it plays nearly every row changes: the whole picture is painted
  // and no comparison is made. Without echo ghosts the picture is the
  // scene's drawing calls, compared by their records; else it is read back
  // and compared by its pixels. A switch between the two starts over.
  function changedBox(q, J, input, look) {
    const whole = { x0: 0, y0: 0, x1: q, y1: J };
    const drawn = painter.drawn();
    if (input.playing) {
      changes.forget();
      shownDrawing = null;
      return whole;
    }
    if (drawn.raw || ghostOf(input) > GHOST_MIN) {
      shownDrawing = null;
      return changes.changedBox(echo.ctx.getImageData(0, 0, q, J).data, q, J);
    }
    changes.forget();
    const before = shownDrawing;
    shownDrawing = drawn;
    const lookKey = look.k + '/' + look.levels;
    const newLook = lookKey !== shownLook;
    shownLook = lookKey;
    if (!before || newLook) return whole;
    const box = drawnChangedBox(before, drawn);
    if (!box) return null;
    // The converter's coarser grid spreads a change over its blocks.
    const pad = look.k > 1 || look.levels ? look.k + 1 : 0;
    return {
      x0: Math.max(0, box.x0 - pad),
      y0: Math.max(0, box.y0 - pad),
      x1: Math.min(q, box.x1 + pad),
      y1: Math.min(J, box.y1 + pad),
    };
  }

  // The canvas is left to another painter (the helper draws the screen over
  // it): emptied once, so nothing stale shows at its rounded edges; the next
  // paint here is whole.
  function release() {
    if (out) out.clearRect(0, 0, canvas.width, canvas.height);
    invalidate();
  }

  // The next paint is whole (the canvas was shown again after a while).
  function invalidate() {
    shownLayout = '';
    shownStill = null;
  }

  return { draw, release, invalidate, state };
}
