// The draw loop: animation frames while anything moves, with the view's
// far-apart parts taking turns ("screen" and "panel") so that each update
// repaints a small box. When the view says all is still, animation frames
// stop: a timer draws every part at once ("all") when the view next changes
// by itself. wake() starts the animation frames again. Time, frames and
// timers are injected.
export const MIN_DRAW_GAP_MS = 12;
// Frames that arrive while animation frames are held back (a hidden window)
// still reach the view this often.
export const HELD_DRAW_GAP_MS = 120;
// While the view is still, it is drawn at least this often (a frame's time
// step is at most MAX_STEP_S, so the scene's slow scroll keeps its speed).
export const STILL_DRAW_GAP_MS = 100;
export const MAX_STEP_S = 0.1;
export const FIRST_STEP_S = 1 / 60;

// draw(time, dt, turn) draws one frame and returns the view's plan
// ({ busy, wakeMs }); isStill(plan) says whether nothing moves. A still view
// whose wakeMs is Infinity changes by itself never: it sleeps until woken.
export function createDrawLoop({
  draw,
  isStill,
  now,
  requestFrame,
  cancelFrame,
  setTimer = (cb, ms) => setTimeout(cb, ms),
  clearTimer = (id) => clearTimeout(id),
}) {
  let running = false;
  let animating = false;
  let frameRequest = null;
  let stillTimer = null;
  let stillFrames = 0;
  let turn = 'panel';
  let drawnOnce = false;
  let lastDrawTime = 0;

  function drawAt(time, drawTurn) {
    const dt = drawnOnce ? Math.min(MAX_STEP_S, (time - lastDrawTime) / 1000) : FIRST_STEP_S;
    drawnOnce = true;
    lastDrawTime = time;
    return draw(time, dt, drawTurn);
  }

  function cancelTimer() {
    if (stillTimer !== null) clearTimer(stillTimer);
    stillTimer = null;
  }

  function animate() {
    frameRequest = null;
    if (!running || !animating) return;
    const time = now();
    if (drawnOnce && time - lastDrawTime <= MIN_DRAW_GAP_MS) {
      frameRequest = requestFrame(animate);
      return;
    }
    turn = turn === 'screen' ? 'panel' : 'screen';
    const plan = drawAt(time, turn);
    // Two still frames in a row, so both turns have shown the last change.
    stillFrames = isStill(plan) ? stillFrames + 1 : 0;
    if (stillFrames >= 2) rest(plan);
    else frameRequest = requestFrame(animate);
  }

  function rest(plan) {
    animating = false;
    cancelTimer();
    if (plan.wakeMs === Infinity) return;
    const wait = Number.isFinite(plan.wakeMs) ? plan.wakeMs + 1 : STILL_DRAW_GAP_MS;
    stillTimer = setTimer(drawStill, Math.max(4, Math.min(STILL_DRAW_GAP_MS, wait)));
  }

  function drawStill() {
    stillTimer = null;
    if (!running || animating) return;
    const plan = drawAt(now(), 'all');
    if (isStill(plan)) rest(plan);
    else wake();
  }

  function wake() {
    if (!running || animating) return;
    animating = true;
    stillFrames = 0;
    cancelTimer();
    frameRequest = requestFrame(animate);
  }

  return {
    start() {
      if (running) return;
      running = true;
      animating = false;
      wake();
    },
    stop() {
      running = false;
      animating = false;
      if (frameRequest !== null) cancelFrame(frameRequest);
      frameRequest = null;
      cancelTimer();
    },
    wake,
    // A frame that arrives while animating, but long after the last draw
    // (animation frames held back), is drawn at once, every part.
    drawIfHeld(time) {
      if (running && animating && time - lastDrawTime > HELD_DRAW_GAP_MS) drawAt(time, 'all');
    },
    get animating() {
      return running && animating;
    },
  };
}
