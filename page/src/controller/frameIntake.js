// Native frames into the view frame: transport, meters (or their decay when a
// frame brings none), hits queued until drawn, the beat the last fresh frame
// reported, and the scope (decoded only when a draw asks for it). The page's
// controller and the helper's native scene take frames the same way.
import { decodeScope } from './scope.js';
import { initialViewFrame, takeTransport, takeFreshMeters, decayMeters, frameIsLively, transportKey } from './viewFrame.js';

// The beat the screen shows: run on from the last beat the native side
// reported when there is one, else from the previous drawn frame.
function beatAt(time, dt, viewFrame, beatSync) {
  const perSecond = viewFrame.bpm / 60;
  return beatSync ? beatSync.beat + ((time - beatSync.time) / 1000) * perSecond : viewFrame.beat + dt * perSecond;
}

// Frames that arrive between two draws that show the scope; older ones are
// never shown.
const SCOPES_KEPT = 4;

export function createFrameIntake() {
  const viewFrame = initialViewFrame();
  let beatSync = null;
  let pendingHits = [];
  // Scopes not yet decoded, oldest first; a draw takes the newest that decodes.
  const scopes = [];

  return {
    viewFrame,
    // Takes one frame that arrived at `time`; says whether it changed the
    // transport the view shows and whether it brings something to show.
    take(frame, time, loopBpm) {
      const transportShown = transportKey(viewFrame);
      takeTransport(viewFrame, frame, loopBpm);
      if (frame.fresh === true) {
        const beat = takeFreshMeters(viewFrame, frame, pendingHits);
        if (beat !== null) beatSync = { beat, time };
      } else {
        decayMeters(viewFrame);
      }
      if (frame.scope !== undefined && frame.scopeN !== undefined) {
        if (scopes.length >= SCOPES_KEPT) scopes.shift();
        scopes.push([frame.scope, frame.scopeN]);
      }
      return {
        transportChanged: transportKey(viewFrame) !== transportShown,
        lively: frameIsLively(viewFrame, pendingHits),
      };
    },
    // The view frame for a draw at `time`, dt seconds after the last: the
    // beat run on, the hits since the last draw and, when the draw shows
    // it, the newest scope that decodes (when none does, the last stays).
    prepare(time, dt, turn, withScope = true) {
      while (withScope && scopes.length > 0) {
        const samples = decodeScope(...scopes.pop());
        if (!samples) continue;
        [viewFrame.scopeL, viewFrame.scopeR] = samples;
        scopes.length = 0;
      }
      viewFrame.beat = beatAt(time, dt, viewFrame, beatSync);
      viewFrame.hits = pendingHits;
      viewFrame.turn = turn;
      pendingHits = [];
      return viewFrame;
    },
    // Glitches add up until drawn.
    drawn() {
      viewFrame.glitches = 0;
    },
  };
}
