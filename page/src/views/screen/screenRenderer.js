// The Console page's screen: a small pixel scene drawn at the console's own
// resolution, then coarsened by the converter, smeared by the echo, scaled up
// and disturbed by noise, drive, bad contacts and dropouts.
import { CONSOLES, effectiveBits, effectiveRate } from '../../model/params.js';
import { SCREEN_PALETTES, VASK_SPRITE, VASK_JUMP_SPRITE, DRUM_SPRITE, NOTE_SPRITE } from './pixelArt.js';
import { createRandom } from './random.js';
import { createScreenState, readScreenInput, readStep, advanceScreen } from './screenState.js';
import { createScenePainter, wrap } from './scenePainter.js';
import { BACKGROUNDS, paintDuskSky } from './backgrounds.js';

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

// Where the picture lands on the visible canvas: the largest whole scene that
// fits, centred.
export function screenPlacement(canvasWidth, canvasHeight, q, J) {
  const s = Math.min(canvasWidth / q, canvasHeight / J);
  const width = q * s;
  const height = J * s;
  return { s, width, height, x: Math.round((canvasWidth - width) / 2), y: Math.round((canvasHeight - height) / 2) };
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

export function createScreenRenderer(canvas, options = {}) {
  const doc = canvas.ownerDocument;
  const random = options.random ?? createRandom();
  const state = createScreenState(random);
  const makeCanvas = (readBack) => {
    const c = doc.createElement('canvas');
    return { canvas: c, ctx: c.getContext('2d', readBack ? { willReadFrequently: true } : undefined) };
  };
  const out = canvas.getContext('2d');
  const scene = makeCanvas(true);
  const echo = makeCanvas(false);
  const crush = makeCanvas(true);
  const dusk = makeCanvas(false);
  // Without a 2D canvas (a document that has none) the state still runs.
  const canDraw = Boolean(out && scene.ctx && echo.ctx && crush.ctx && dusk.ctx);
  const sized = (width, height) => {
    const c = doc.createElement('canvas');
    c.width = width;
    c.height = height;
    return c;
  };
  const painter = canDraw ? createScenePainter(scene.ctx, sized) : null;
  // A resized echo canvas is empty: the next picture replaces it whole.
  let echoCleared = true;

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

  function drawScene(c, q, J, F, u, input) {
    const palette = SCREEN_PALETTES[c];
    const cell = Math.max(1, Math.round(u));
    const paint = painter;
    paint.forget();
    BACKGROUNDS[c](paint, { q, J, F, u, scroll: state.scroll, time: state.time, palette, duskSky: c === 3 ? duskSky(q, F) : null });

    const starSize = cell;
    for (const star of state.stars) {
      const x = wrap(star.x * q - 0.08 * state.scroll, q);
      const y = 14 * u + star.y * (F - 30 * u);
      if (c === 2 && star.twinkle < 0.1 && y < 0.62 * F) continue;
      const lit = star.twinkle > 0.08;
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
    for (let x = -wrap(state.scroll, tile); x < q; x += tile) {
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
    if (!input.playing && Math.floor(1.6 * state.time) % 2 === 0) {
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
    const g = Math.min(0.6, 5 * echoLevel);
    ctx.imageSmoothingEnabled = false;
    ctx.globalAlpha = g > 0.02 && !echoCleared ? 1 - g : 1;
    echoCleared = false;
    ctx.drawImage(picture, 0, 0, q, J);
    ctx.globalAlpha = 1;
  }

  function drawOutput(q, J, input, c) {
    const W = canvas.width;
    const H = canvas.height;
    const place = screenPlacement(W, H, q, J);
    const { s, x: ox, y: oy, width: dw, height: dh } = place;
    out.globalAlpha = 1;
    out.globalCompositeOperation = 'source-over';
    out.fillStyle = '#050506';
    if (state.tear > 0.02) {
      out.fillRect(0, 0, W, H);
    } else {
      // Only the bars around the picture; the picture covers the rest. Bars
      // reach a pixel into its edge so no partly covered pixel keeps an old frame.
      const right = Math.floor(ox + dw);
      const bottom = Math.floor(oy + dh);
      if (ox > 0) out.fillRect(0, 0, Math.ceil(ox), H);
      if (right < W) out.fillRect(right, 0, W - right, H);
      if (oy > 0) out.fillRect(0, 0, W, Math.ceil(oy));
      if (bottom < H) out.fillRect(0, bottom, W, H - bottom);
    }
    out.imageSmoothingEnabled = false;

    // Random draws, in this fixed order so a seeded run repeats exactly:
    // tearing takes one number per band and a second only for a band that
    // moves; snow then takes colour, x and y per flake.
    if (state.tear > 0.02) {
      const band = J / 12;
      for (let i = 0; i < 12; i++) {
        const shift = random() < 0.5 * state.tear ? (random() - 0.5) * state.tear * 0.12 * dw : 0;
        out.drawImage(echo.canvas, 0, i * band, q, band, ox + shift, oy + i * band * s, dw, band * s);
      }
    } else {
      out.drawImage(echo.canvas, ox, oy, dw, dh);
    }

    if (c === 0) {
      out.fillStyle = 'rgba(46,33,20,.10)';
      out.beginPath();
      for (let i = 0; i <= q; i++) out.rect(Math.round(ox + i * s), oy, 1, dh);
      for (let j = 0; j <= J; j++) out.rect(ox, Math.round(oy + j * s), dw, 1);
      out.fill();
    }

    const snow = Math.min(0.5, 4 * input.noise);
    if (snow > 0.01) {
      const fw = Math.max(2, Math.round(s));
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

    const glow = Math.min(0.35, 0.5 * input.drive) + state.flash;
    if (glow > 0.01) {
      out.globalCompositeOperation = 'lighter';
      out.globalAlpha = Math.min(1, glow);
      out.drawImage(echo.canvas, ox, oy, dw, dh);
      out.globalCompositeOperation = 'source-over';
      out.globalAlpha = 1;
    }

    if (state.black > 0.02) {
      out.fillStyle = `rgba(5,5,6,${0.92 * state.black})`;
      out.fillRect(0, 0, W, H);
    }
  }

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
    if (!canDraw) return;

    drawScene(c, q, J, F, u, input);
    const look = crushLook(c, finiteOr(values.crunch, 0), finiteOr(values.bias, 0.5), finiteOr(values.crushOn, 1) >= 0.5);
    echoPicture(crushScene(q, J, look), q, J, input.echo);
    drawOutput(q, J, input, c);
  }

  return { draw, state };
}
