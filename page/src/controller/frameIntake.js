// Native frames into the view frame: transport, meters (or their decay when a
// frame brings none), hits queued until drawn, the beat the last fresh frame
// reported, and the scope. The page's controller and the helper's native
// scene take frames the same way.
import { decodeScope } from './scope.js';
import { initialViewFrame, takeTransport, takeFreshMeters, decayMeters, frameIsLively, transportKey } from './viewFrame.js';

// The beat the screen shows: run on from the last beat the native side
// reported when there is one, else from the previous drawn frame.
function beatAt(time, dt, viewFrame, beatSync) {
  const perSecond = viewFrame.bpm / 60;
  return beatSync ? beatSync.beat + ((time - beatSync.time) / 1000) * perSecond : viewFrame.beat + dt * perSecond;
}

export function createFrameIntake() {
  const viewFrame = initialViewFrame();
  let beatSync = null;
  let pendingHits = [];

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
        const scope = decodeScope(frame.scope, frame.scopeN);
        if (scope) [viewFrame.scopeL, viewFrame.scopeR] = scope;
      }
      return {
        transportChanged: transportKey(viewFrame) !== transportShown,
        lively: frameIsLively(viewFrame, pendingHits),
      };
    },
    // The view frame for a draw at `time`, dt seconds after the last: the
    // beat run on and the hits since the last draw.
    prepare(time, dt, turn) {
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
