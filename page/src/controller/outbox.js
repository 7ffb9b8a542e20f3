// What the page batches for the native side: parameter changes go out once
// per drawn frame, as values and as the host's normalised values; the page
// state goes out a moment after the last change, and only when it differs.
import { toNormalised } from '../model/params.js';
import { MSG } from '../protocol.js';

export const UI_STATE_DELAY_MS = 300;

export function createOutbox(send, stateText) {
  let params = {};
  let hostParams = {};
  let uiStateTimer = null;
  let lastUiStateText = '';

  return {
    queue(key, value) {
      params[key] = value;
      hostParams[key] = toNormalised(key, value);
    },
    flush() {
      if (Object.keys(params).length) {
        const p = params;
        params = {};
        send({ type: MSG.params, p });
      }
      if (Object.keys(hostParams).length) {
        const values = hostParams;
        hostParams = {};
        send({ type: MSG.hostParam, values });
      }
    },
    scheduleUiState() {
      if (uiStateTimer !== null) return;
      uiStateTimer = setTimeout(() => {
        uiStateTimer = null;
        const text = stateText();
        if (text === lastUiStateText) return;
        lastUiStateText = text;
        send({ type: MSG.uiState, json: text });
      }, UI_STATE_DELAY_MS);
    },
    // Drops a pending page state; nothing is scheduled afterwards.
    dispose() {
      clearTimeout(uiStateTimer);
    },
  };
}
