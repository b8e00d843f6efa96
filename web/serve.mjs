// Serves the web page on this machine only:  node web/serve.mjs FOLDER [PORT]
// The files are the page's own: nothing is fetched from anywhere else. A browser that takes gzip
// gets the copy the build compressed beside each file (FILE.gz). Only GET and HEAD of the
// page's own kinds of file inside the folder are answered; a request for anything else, or one
// that names another host (a page elsewhere trying DNS rebinding), is refused, and no request
// can stop the server.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { readFile, realpath, stat } from 'node:fs/promises';
import { statSync } from 'node:fs';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
};

class Refusal extends Error {
  constructor(status) {
    super(String(status));
    this.status = status;
  }
}

// The file a request path names, or a Refusal: 400 for a path that cannot be read as one, 404
// for anything outside the folder (links included) or not of the page's kinds.
async function fileFor(root, target) {
  if (!target.startsWith('/') || target.startsWith('//')) {
    throw new Refusal(400);
  }
  const rawPath = target.split(/[?#]/, 1)[0];
  let path;
  try {
    path = decodeURIComponent(rawPath);
  } catch {
    throw new Refusal(400);
  }
  if (path.includes('\0') || path.includes('\\')) {
    throw new Refusal(400);
  }
  const parts = path.split('/').filter((part) => part !== '');
  if (parts.some((part) => part === '.' || part === '..')) {
    throw new Refusal(400);
  }
  const wanted = path.endsWith('/') ? [...parts, 'index.html'] : parts;
  const type = TYPES[extname(wanted.at(-1) ?? '')];
  if (type === undefined) {
    throw new Refusal(404);
  }
  let file;
  try {
    file = await realpath(join(root, ...wanted));
  } catch {
    throw new Refusal(404);
  }
  if (!file.startsWith(root + sep) || !(await stat(file)).isFile()) {
    throw new Refusal(404);
  }
  return { file, type };
}

// Whether an Accept-Encoding header takes gzip: named (or `*`) with a weight above 0.
export function acceptsGzip(header) {
  if (typeof header !== 'string') {
    return false;
  }
  const weights = new Map();
  for (const item of header.split(',')) {
    const [name, ...parameters] = item.split(';').map((part) => part.trim().toLowerCase());
    if (name === '') {
      continue;
    }
    let weight = 1;
    for (const parameter of parameters) {
      const match = /^q=([0-9.]+)$/.exec(parameter);
      if (match) {
        weight = Number(match[1]);
      }
    }
    weights.set(name, Number.isFinite(weight) ? weight : 0);
  }
  const weight = weights.has('gzip') ? weights.get('gzip') : weights.get('*');
  return weight !== undefined && weight > 0;
}

// The gzip copy the build made beside `file`, or null: it must be a regular file in the folder
// and no older than the file itself, or the plain file is sent.
async function gzipCopy(root, file) {
  try {
    const packed = await realpath(file + '.gz');
    const [packedStat, plainStat] = await Promise.all([stat(packed), stat(file)]);
    if (!packed.startsWith(root + sep) || !packedStat.isFile() ||
        packedStat.mtimeMs < plainStat.mtimeMs) {
      return null;
    }
    return await readFile(packed);
  } catch {
    return null;
  }
}

// Starts serving `folder` on 127.0.0.1; port 0 picks a free one. Resolves to the server and
// the page's address.
export async function serve(folder, port = 0) {
  const root = await realpath(resolve(folder));
  if (!(await stat(root)).isDirectory()) {
    throw new Error(`${folder} is not a folder`);
  }
  let hosts = new Set();
  const server = createServer(async (request, response) => {
    try {
      if (request.method !== 'GET' && request.method !== 'HEAD') {
        response.writeHead(405, { Allow: 'GET, HEAD' }).end();
        return;
      }
      // One Host header, naming this server: a second one would be a request for two hosts.
      const hostLines = request.rawHeaders.filter((_, i) => i % 2 === 0 &&
        request.rawHeaders[i].toLowerCase() === 'host').length;
      if (hostLines !== 1) {
        response.writeHead(400).end();
        return;
      }
      if (!hosts.has(request.headers.host)) {
        response.writeHead(403).end();
        return;
      }
      const { file, type } = await fileFor(root, request.url);
      const packed = acceptsGzip(request.headers['accept-encoding']) ? await gzipCopy(root, file) : null;
      const body = packed ?? await readFile(file);
      // Each answer names its bytes (the gzip copy's are other bytes), so that a browser asking
      // again for what it holds, as the service worker does on a first visit, is told it has them.
      const tag = `"${createHash('sha256').update(body).digest('base64url').slice(0, 22)}"`;
      const headers = {
        'ETag': tag,
        'Vary': 'Accept-Encoding',
        'Cache-Control': 'no-cache',
        'X-Content-Type-Options': 'nosniff',
      };
      const held = (request.headers['if-none-match'] ?? '').split(',').map((each) => each.trim());
      if (held.includes(tag) || held.includes('*')) {
        response.writeHead(304, headers).end();
        return;
      }
      response.writeHead(200, {
        'Content-Type': type,
        'Content-Length': body.length,
        ...(packed ? { 'Content-Encoding': 'gzip' } : {}),
        ...headers,
      });
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch (error) {
      const status = error instanceof Refusal ? error.status : 500;
      if (!response.headersSent) {
        response.writeHead(status).end();
      } else {
        response.destroy();
      }
    }
  });
  // CONNECT asks for a tunnel, which the HTTP server hands over apart from other requests.
  server.on('connect', (request, socket) => {
    socket.end('HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nConnection: close\r\n' +
               'Content-Length: 0\r\n\r\n');
  });
  // A request the HTTP parser cannot read at all gets its 400 and the connection is closed.
  server.on('clientError', (error, socket) => {
    if (socket.writable) {
      socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
    } else {
      socket.destroy();
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      const actual = server.address().port;
      hosts = new Set([`127.0.0.1:${actual}`, `localhost:${actual}`]);
      done({ server, url: `http://127.0.0.1:${actual}/` });
    });
  });
}

// The command line: a folder that exists, and a port written as a plain decimal from 1 to 65535.
const USAGE = 'usage: node web/serve.mjs FOLDER [PORT] (make serve gives the page\'s folder)';

// { help } for --help, { folder, port } to serve, or { error } in one line.
export function parseArguments(argv) {
  if (argv.includes('--help') || argv.includes('-h')) {
    return { help: `${USAGE}\nServes the page in FOLDER on http://127.0.0.1:PORT/ (8000 unless given), to this machine only.` };
  }
  const flag = argv.find((word) => word.startsWith('-'));
  if (flag !== undefined) {
    return { error: `unknown flag '${flag.replace(/[^ -~]/g, '?').slice(0, 40)}' (see --help)` };
  }
  const folder = argv[0];
  const portText = argv[1] ?? '8000';
  if (folder === undefined || argv.length > 2) {
    return { error: `${USAGE}; see --help` };
  }
  if (!/^[1-9][0-9]{0,4}$/.test(portText) || Number(portText) > 65535) {
    const shown = portText.replace(/[^ -~]/g, '?').slice(0, 40);
    return { error: `the port must be a whole number from 1 to 65535, not '${shown}'` };
  }
  let isFolder = false;
  try {
    isFolder = statSync(folder).isDirectory();
  } catch {
    isFolder = false;
  }
  if (!isFolder) {
    const shown = folder.replace(/[^ -~]/g, '?').slice(0, 80);
    return { error: `no such folder '${shown}' (make web builds the page)` };
  }
  return { folder, port: Number(portText) };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { folder, port, error, help } = parseArguments(process.argv.slice(2));
  if (help !== undefined) {
    console.log(help);
    process.exit(0);
  }
  if (error !== undefined) {
    console.error(`serve: ${error}`);
    process.exit(2);
  }
  serve(folder, port).then(({ url }) => {
    console.log(`Bubble Fish is at ${url} (Ctrl+C stops)`);
  }, (failure) => {
    console.error(`serve: cannot listen on port ${port}: ${failure.message}`);
    process.exit(1);
  });
}
