// The footer's status line: what it shows, in order of precedence.
export const SAY_MS = 4000;
export const IDLE_TEXT = 'Drop a WAV on the window to audition your own loop';

export function tempoText(bpm) {
  return String(Math.round(bpm * 10) / 10);
}

export function statusText(s) {
  if (s.now - s.saidAt < SAY_MS) return s.said;
  if (s.noOutput) return s.noOutput;
  if (s.pageBypass) return 'Bypassed';
  if (s.hostBypass) return 'Bypassed by the host';
  if (s.hostBpm > 0) return 'Host · ' + tempoText(s.hostBpm) + ' BPM · ' + (s.hostPlaying ? 'playing' : 'stopped');
  if (s.preview) return 'Audition · ' + Math.round(s.bpm) + ' BPM · playing';
  return IDLE_TEXT;
}
