// Frames into the view frame: the scope is decoded only for a draw that
// shows it, and then the newest that decodes.
import { describe, expect, test } from 'vitest';
import { createFrameIntake } from '../../src/controller/frameIntake.js';

function scopeText(first) {
  const bytes = new Uint8Array(8);
  bytes[0] = first & 0xff;
  bytes[1] = (first >> 8) & 0xff;
  return btoa(String.fromCharCode(...bytes));
}

describe('frame intake', () => {
  test('a draw that does not show the scope leaves it undecoded; the next that does gets the newest', () => {
    const intake = createFrameIntake();
    intake.take({ fresh: false, scope: scopeText(32767), scopeN: 2 }, 0, 0);
    expect(intake.prepare(10, 0.01, 'all', false).scopeL).toBeNull();
    intake.take({ fresh: false, scope: scopeText(-32767), scopeN: 2 }, 20, 0);
    expect(intake.prepare(30, 0.01, 'all', true).scopeL[0]).toBe(-1);
  });

  test('a newest scope that does not decode leaves the one before it', () => {
    const intake = createFrameIntake();
    intake.take({ fresh: false, scope: scopeText(32767), scopeN: 2 }, 0, 0);
    intake.take({ fresh: false, scope: 'not base64!', scopeN: 2 }, 10, 0);
    expect(intake.prepare(20, 0.01, 'all', true).scopeL[0]).toBe(1);
    intake.take({ fresh: false, scope: 'AAAA', scopeN: 2 }, 30, 0);
    expect(intake.prepare(40, 0.01, 'all', true).scopeL[0]).toBe(1);
  });

  test('hits wait for the next draw and glitches add up until drawn', () => {
    const intake = createFrameIntake();
    intake.take({ fresh: true, hits: [[0, 0.5, 1]], glitches: 1 }, 0, 0);
    intake.take(
      {
        fresh: true,
        hits: [
          [9, 1, 1],
          [2, 1, 2],
        ],
        glitches: 2,
      },
      10,
      0,
    );
    const frame = intake.prepare(20, 0.01, 'all');
    expect(frame.hits.map((h) => h.b)).toEqual([0, 2]);
    expect(frame.glitches).toBe(3);
    intake.drawn();
    expect(intake.prepare(30, 0.01, 'all')).toMatchObject({ hits: [], glitches: 0 });
  });
});
