// A small HTTP server on 127.0.0.1 that serves a folder (optional) and takes
// the driver's reports: phase edges, where it samples the CPU time of the
// watched processes, and the final result. Any other message goes to
// onMessage, and the driver's request is answered once that has finished.
import { createServer } from 'node:http';
import { serveFile } from '../../page/test/browser/staticServer.js';
import { cpuSeconds } from './processCpu.mjs';

export function startStatsServer({ dir = null, watch = () => [], onMessage = async () => {} } = {}) {
  const phases = {};
  let resolveResult;
  const result = new Promise((done) => {
    resolveResult = done;
  });
  const server = createServer((req, res) => {
    if (req.method === 'POST') {
      let body = '';
      req.on('data', (chunk) => {
        body += chunk;
      });
      req.on('end', async () => {
        const answer = () => res.writeHead(204, { 'access-control-allow-origin': '*' }).end();
        let message;
        try {
          message = JSON.parse(body);
        } catch {
          answer();
          return;
        }
        if (message.event === 'started') {
          process.stderr.write(`page bench started (device pixel ratio ${message.devicePixelRatio})\n`);
        } else if (message.event === 'phase') {
          const sample = { at: performance.now(), cpu: cpuSeconds(watch()) };
          phases[message.phase] = { ...phases[message.phase], [message.edge]: sample };
        } else if (message.event === 'result') {
          resolveResult(message.result);
        } else {
          await onMessage(message).catch((error) => process.stderr.write(String(error) + '\n'));
        }
        answer();
      });
      return;
    }
    if (!dir) {
      res.writeHead(404).end();
      return;
    }
    serveFile(dir, req, res);
  });
  return new Promise((ready) => {
    server.listen(0, '127.0.0.1', () => {
      ready({
        url: `http://127.0.0.1:${server.address().port}/`,
        result,
        // CPU seconds per second of each watched process over a phase.
        share(phase, label = (pid) => String(pid)) {
          const p = phases[phase];
          if (!p?.start || !p?.end) return null;
          const wall = (p.end.at - p.start.at) / 1000;
          const out = {};
          for (const [pid, end] of Object.entries(p.end.cpu)) {
            if (pid in p.start.cpu) out[label(Number(pid))] = Math.round((1000 * (end - p.start.cpu[pid])) / wall) / 10;
          }
          return { seconds: Math.round(wall * 100) / 100, percent: out };
        },
        close: () => new Promise((closed) => server.close(closed)),
      });
    });
  });
}
