// A minimal static file server for the built page, bound to 127.0.0.1; the
// page benchmarks (bench/page/) serve their folder with the same handler.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.json': 'application/json',
  '.wav': 'audio/wav',
};

// Answers a request with the file of `dir` it names ("plugin.html" for the
// root); nothing outside the folder is served.
export async function serveFile(dir, req, res) {
  const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const file = join(dir, normalize(path === '/' ? 'plugin.html' : path.slice(1)));
  if (!file.startsWith(dir + sep)) {
    res.writeHead(403).end();
    return;
  }
  try {
    const body = await readFile(file);
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
  } catch {
    res.writeHead(404).end();
  }
}

export function serveDirectory(dir) {
  const server = createServer((req, res) => serveFile(dir, req, res));
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => {
      done({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((closed) => server.close(closed)),
      });
    });
  });
}
