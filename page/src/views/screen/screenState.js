// The screen's moving parts, apart from any canvas: scrolling, hits, the
// vask's jump, the score and every decay. Inputs come from frames and the
// store; anything that is not a finite number is read as its quiet value, so
// one bad frame never leaves NaN or Infinity in the state.
export const STAR_COUNT = 22;
export const NOTE_LIFE = 0.6;
// The score shows six digits and wraps there.
export const SCORE_WRAP = 1000000;

const finiteOr = (x, fallback) => (typeof x === 'number' && Number.isFinite(x) ? x : fallback);
const unit = (x) => Math.min(1, Math.max(0, finiteOr(x, 0)));

export function createScreenState(random) {
  const stars = [];
  for (let i = 0; i < STAR_COUNT; i++) {
    const x = random();
    stars.push({ x, y: 0.42 * random(), twinkle: 0 });
  }
  return {
    scroll: 0,
    jumpY: 0,
    jumpV: 0,
    score: 0,
    bumps: [0, 0, 0],
    notes: [],
    stars,
    flash: 0,
    tear: 0,
    black: 0,
    time: 0,
    lastConsole: -1,
  };
}

// The screen input with every field checked. Hits keep their order.
export function readScreenInput(z) {
  const input = z && typeof z === 'object' ? z : {};
  const hits = [];
  for (const hit of Array.isArray(input.hits) ? input.hits : []) {
    if (!hit || ![0, 1, 2].includes(hit.b)) continue;
    hits.push({ b: hit.b, v: unit(hit.v) });
  }
  return {
    playing: Boolean(input.playing),
    // Far beyond any real tempo; keeps the scroll finite whatever arrives.
    bpm: Math.min(999, Math.max(0, finiteOr(input.bpm, 120))),
    out: unit(input.out),
    hits,
    noise: Math.max(0, finiteOr(input.noise, 0)),
    echo: Math.max(0, finiteOr(input.echo, 0)),
    drive: Math.max(0, finiteOr(input.drive, 0)),
    glitches: Math.max(0, finiteOr(input.glitches, 0)),
    dropout: Boolean(input.dropout),
  };
}

// The input one frame of the view gives the screen: the frame's transport,
// hits and stage levels, and the output level the meters show.
export function screenInputOf(frame, outLevel, paint) {
  return {
    playing: Boolean(frame.playing),
    bpm: frame.bpm,
    out: outLevel,
    hits: frame.hits,
    noise: frame.noise,
    echo: frame.echo,
    drive: frame.drive,
    glitches: frame.glitches,
    dropout: Boolean(frame.dropout),
    paint,
  };
}

export function readStep(dt) {
  return Math.max(0, finiteOr(dt, 0));
}

// One frame of motion: scrolling, hits in order, jump, decays, notes and
// stars. u is the console's width over 160. Random draws, in order: per
// snare the drum and the note's drift, per hat the star.
export function advanceScreen(state, input, dt, u, random) {
  state.time += dt;
  const speed = input.playing ? input.bpm / 60 : 0.25;
  state.scroll += dt * speed * 16 * u;

  for (const { b, v } of input.hits) {
    state.score = (state.score + Math.round(10 + 40 * v) * 10) % SCORE_WRAP;
    if (b === 0) {
      state.jumpV = state.jumpY >= 0 ? -(52 + 60 * v) * u : Math.min(state.jumpV, -40 * u);
    } else if (b === 1) {
      const drum = Math.floor(3 * random());
      state.bumps[drum] = 1;
      state.notes.push({ drum, age: 0, drift: (random() - 0.5) * 6 });
    } else {
      state.stars[Math.floor(STAR_COUNT * random())].twinkle = 1;
    }
    state.flash = Math.max(state.flash, 0.12 * v);
  }

  state.jumpV += 320 * u * dt;
  state.jumpY += state.jumpV * dt;
  if (state.jumpY > 0) {
    state.jumpY = 0;
    state.jumpV = 0;
  }
  state.flash *= Math.exp(-10 * dt);
  if (input.glitches > 0) state.tear = Math.min(1, state.tear + 0.25 * input.glitches);
  state.tear *= Math.exp(-8 * dt);
  state.black = input.dropout ? 1 : state.black * Math.exp(-14 * dt);

  const twinkleDecay = Math.exp(-3.5 * dt);
  for (const star of state.stars) star.twinkle *= twinkleDecay;
  const bumpDecay = Math.exp(-12 * dt);
  for (let d = 0; d < 3; d++) state.bumps[d] *= bumpDecay;
  for (const note of state.notes) note.age += dt;
  state.notes = state.notes.filter((note) => note.age <= NOTE_LIFE);
}
