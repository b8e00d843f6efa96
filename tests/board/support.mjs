// What the board's tests and its benchmark share: a throw-away PostgreSQL cluster of their own, a
// board server started and stopped, nginx of their own, replay links made as the page makes them,
// and waiting for a run's verdict.
import { execFileSync, spawn } from 'node:child_process';
import { chownSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateRawSync } from 'node:zlib';

// The runner, late to every replay (tests/board/slow-runner.sh): the board's --runner, with the
// environment that names the real one.
export function slowRunner(runner, seconds = 2, folder = '') {
  return {
    path: join(dirname(fileURLToPath(import.meta.url)), 'slow-runner.sh'),
    env: { BUBBLEFISH_RUNNER: runner, SLOW_RUNNER_SECONDS: String(seconds), SLOW_RUNNER_FOLDER: folder },
  };
}

// A replay link's fragment for a key script, as the page's Share writes it.
export function linkOf(text, release) {
  return `#replay=${release}:${deflateRawSync(Buffer.from(text), { level: 9 }).toString('base64url')}`;
}

export function releaseOf(runner) {
  return execFileSync(runner, ['--version']).toString().trim().split(' ').pop();
}

// Debian's PostgreSQL server programs, of whichever major release is installed.
function postgresPrograms() {
  const root = '/usr/lib/postgresql';
  const releases = existsSync(root) ? readdirSync(root).sort((a, b) => Number(b) - Number(a)) : [];
  for (const release of releases) {
    if (existsSync(join(root, release, 'bin', 'initdb'))) {
      return join(root, release, 'bin');
    }
  }
  throw new Error('no PostgreSQL server: Debian\'s postgresql package is needed');
}

// A cluster in a folder of its own under the system's temporary folder, reached only through a
// socket in that folder (no TCP port, so that two test runs never meet). As root the server runs
// as the postgres user, which initdb asks for; the folder is its alone either way.
export function startPostgres() {
  const bin = postgresPrograms();
  const asRoot = process.getuid() === 0;
  const as = (program, args) => asRoot
    ? execFileSync('runuser', ['-u', 'postgres', '--', join(bin, program), ...args], { stdio: 'pipe' })
    : execFileSync(join(bin, program), args, { stdio: 'pipe' });
  // A folder under the system's temporary one for a server of its own, the server's user's.
  const serverFolder = (prefix) => {
    const made = mkdtempSync(join(tmpdir(), prefix));
    if (asRoot) {
      const { uid, gid } = userIds('postgres');
      chownSync(made, uid, gid);
    }
    return made;
  };
  const start = (at, settings) => as('pg_ctl', ['-D', join(at, 'data'), '-l', join(at, 'log'), '-w', '-o',
    `-k ${at} -c listen_addresses='' -c fsync=off -c max_connections=200 ${settings}`, 'start']);
  const stop = (at) => {
    try {
      as('pg_ctl', ['-D', join(at, 'data'), '-m', 'immediate', '-w', 'stop']);
    } catch {
      // Already stopped.
    }
    rmSync(at, { recursive: true, force: true });
  };
  const sqlOn = (at) => (database, sql) => execFileSync('psql', ['-h', at, '-U', 'board', '-d', database,
    '-v', 'ON_ERROR_STOP=1', '-At', '-c', sql], { stdio: 'pipe' }).toString().trim();
  const addressOn = (at, name) => `postgresql:///${name}?host=${encodeURIComponent(at)}&user=board`;

  const folder = serverFolder('bubblefish-postgres-');
  as('initdb', ['-D', join(folder, 'data'), '-A', 'trust', '-U', 'board', '--no-sync', '-E',
                'UTF8', '--locale=C.UTF-8']);
  start(folder, '');
  const psql = sqlOn(folder);
  let made = 0;
  const cluster = {
    folder,
    psql,
    // A streaming standby of this cluster, in a folder of its own: made by pg_basebackup -R,
    // reached through its own socket. Its database(name) is the address of the primary's
    // database `name` on it; pause() and resume() its replay.
    standby() {
      const at = serverFolder('bubblefish-standby-');
      as('pg_basebackup', ['-h', folder, '-U', 'board', '-D', join(at, 'data'), '-R', '-X', 'stream', '-c', 'fast', '--no-sync']);
      start(at, '-c hot_standby=on');
      const onStandby = sqlOn(at);
      const standby = {
        database: (name) => addressOn(at, name),
        pause: () => onStandby('postgres', 'SELECT pg_wal_replay_pause()'),
        resume: () => onStandby('postgres', 'SELECT pg_wal_replay_resume()'),
        stop: () => stop(at),
      };
      process.once('exit', () => standby.stop());
      return standby;
    },
    // A new database, and its address.
    database() {
      const name = `board${++made}`;
      psql('postgres', `CREATE DATABASE ${name}`);
      return { name, url: addressOn(folder, name) };
    },
    stop: () => stop(folder),
  };
  process.once('exit', () => cluster.stop());
  return cluster;
}

// A port of 127.0.0.1 that no one listens on now.
export function freePort() {
  return new Promise((done) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

// Debian's nginx of its own in `folder` (which must be a full path: nginx takes its paths from
// its prefix): its logs, its temporary files and its pid there, `site` (server blocks) its only
// sites. Resolves once `ready()` succeeds, with its stop(). As root its workers stay root, who
// alone may enter the caller's folder.
export async function startNginx(folder, site, ready) {
  writeFileSync(join(folder, 'site.conf'), site);
  writeFileSync(join(folder, 'nginx.conf'), `${process.getuid() === 0 ? 'user root;\n' : ''}daemon off;
worker_processes 1;
pid ${folder}/nginx.pid;
error_log ${folder}/error.log;
events { worker_connections 256; }
http {
  access_log ${folder}/access.log;
  client_body_temp_path ${folder}/body;
  proxy_temp_path ${folder}/proxy;
  fastcgi_temp_path ${folder}/fastcgi;
  uwsgi_temp_path ${folder}/uwsgi;
  scgi_temp_path ${folder}/scgi;
  include ${folder}/site.conf;
}
`);
  const nginx = spawn('/usr/sbin/nginx', ['-p', folder, '-c', join(folder, 'nginx.conf')], { stdio: ['ignore', 'ignore', 'pipe'] });
  process.once('exit', () => nginx.kill('SIGKILL'));
  let complaint = '';
  nginx.stderr.on('data', (chunk) => { complaint += chunk; });
  for (let tries = 0; ; ++tries) {
    try {
      await ready();
      break;
    } catch (error) {
      if (tries > 100 || nginx.exitCode !== null) {
        throw new Error(`nginx did not start: ${complaint || error.message}`);
      }
      await new Promise((wake) => setTimeout(wake, 50));
    }
  }
  return { stop: () => nginx.kill('SIGTERM') };
}

function userIds(name) {
  const line = execFileSync('getent', ['passwd', name]).toString().split(':');
  return { uid: Number(line[2]), gid: Number(line[3]) };
}

// A board server on a free port of 127.0.0.1; resolves once it answers, with its address.
// `env` is added to its environment.
export function startBoard(program, args, env = {}) {
  return new Promise((done, fail) => {
    const child = spawn(program, ['--listen', '127.0.0.1:0', ...args],
                        { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
    let said = '';
    let complaint = '';
    child.stderr.on('data', (chunk) => { complaint += chunk; });
    child.stdout.on('data', (chunk) => {
      said += chunk;
      const found = said.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (found) {
        done({
          child,
          url: found[0],
          log: () => complaint,
          stop: () => new Promise((gone) => {
            if (child.exitCode !== null || child.signalCode !== null) {
              gone();
              return;
            }
            child.once('exit', () => gone());
            child.kill('SIGTERM');
          }),
          kill: () => new Promise((gone) => {
            child.once('exit', () => gone());
            child.kill('SIGKILL');
          }),
        });
      }
    });
    child.once('exit', (code) => fail(new Error(`the board stopped (${code}): ${complaint}`)));
  });
}

// fetch, its failure saying why: fetch's own error is only "fetch failed", its cause (a refused
// connection, one closed before the answer) beside it.
async function fetched(address, options) {
  try {
    return await fetch(address, options);
  } catch (error) {
    const why = error.cause ? [error.cause.code, error.cause.message ?? String(error.cause)].filter(Boolean) : [];
    const cause = why.length ? ` (${why.join(': ')})` : '';
    throw new Error(`${options?.method ?? 'GET'} ${address}: ${error.message}${cause}`, { cause: error });
  }
}

// The secrets boards have answered names' first runs with, as a player's page keeps its own:
// sent again with each later run under the name (or the same name in another case). A body that
// says what secret to send (`secret: undefined` for none) is sent as it is.
const secrets = new Map();
const secretKey = (url, name) => `${url} ${name.normalize('NFKC').trim().replace(/\s+/g, ' ').toLowerCase()}`;

export async function submit(url, body, headers = {}) {
  let sent = body;
  if (typeof body === 'object' && typeof body.name === 'string' && !('secret' in body) &&
      secrets.has(secretKey(url, body.name))) {
    sent = { ...body, secret: secrets.get(secretKey(url, body.name)) };
  }
  const response = await fetched(new URL('api/v1/runs', url), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...headers },
    body: typeof sent === 'string' ? sent : JSON.stringify(sent),
  });
  const answer = { status: response.status, headers: response.headers, body: await response.json() };
  if (typeof body === 'object' && typeof body.name === 'string' && typeof answer.body?.secret === 'string') {
    secrets.set(secretKey(url, body.name), answer.body.secret);
  }
  if (answer.status === 202) {
    queued.set(url, [...(queued.get(url) ?? []), answer.body.id]);
  }
  return answer;
}

// The runs each board has taken in: settled(url) resolves once every one has its verdict, so
// that a test reads a board no earlier test's run is still moving.
const queued = new Map();
export async function settled(url) {
  for (const id of queued.get(url) ?? []) {
    await verdict(url, id);
  }
}

export async function getJson(url, path) {
  const response = await fetched(new URL(path, url));
  return { status: response.status, body: await response.json() };
}

// The run once it is verified or refused (within `seconds`).
export async function verdict(url, id, seconds = 20) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const { body } = await getJson(url, `api/v1/runs/${id}`);
    if (body.state !== 'queued' || Date.now() > until) {
      return body;
    }
    await new Promise((wake) => setTimeout(wake, 20));
  }
}

// Kilobytes of memory a process holds now, and the most it has held.
export function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)[1]);
  return { now: field('VmRSS'), peak: field('VmHWM') };
}

// A header bomb: a GET whose headers go on for `megabytes` MB, on one connection. Resolves with
// what the server answered once it closes (or after 10 s).
export function headerBomb(port, host, megabytes) {
  return new Promise((done) => {
    const socket = connect({ port, host: '127.0.0.1' });
    const megabyte = `X-Bomb: ${'b'.repeat(1014)}\r\n`.repeat(1024);
    let answer = '';
    let left = megabytes;
    const finish = () => {
      clearTimeout(timer);
      socket.destroy();
      done(answer);
    };
    const timer = setTimeout(finish, 10000);
    const more = () => {
      while (left > 0 && !socket.destroyed) {
        left -= 1;
        if (!socket.write(megabyte, () => {})) {
          socket.once('drain', more);
          return;
        }
      }
    };
    socket.setEncoding('latin1');
    socket.on('data', (chunk) => { answer += chunk; });
    socket.on('error', () => {});
    socket.on('close', finish);
    socket.on('connect', () => {
      socket.write(`GET /api/v1/categories HTTP/1.1\r\nHost: ${host}\r\n`);
      more();
    });
  });
}

// `count` connections from 127.0.0.1, each sending a request's headers a line every half second
// and never ending them. closed() counts those the server has closed (the ones past its cap at
// once); stop() closes every one and resolves once all are closed.
export function slowClients(port, host, count) {
  const sockets = [];
  const closed = [];
  let closedSoFar = 0;
  for (let i = 0; i < count; ++i) {
    const socket = connect({ port, host: '127.0.0.1', localAddress: '127.0.0.1' });
    sockets.push(socket);
    closed.push(new Promise((done) => socket.on('close', done)));
    socket.on('close', () => { closedSoFar += 1; });
    socket.on('error', () => {});
    socket.on('connect', () => {
      socket.write(`GET /api/v1/categories HTTP/1.1\r\nHost: ${host}\r\n`);
      const drip = setInterval(() => socket.write('X-Slow: 1\r\n', () => {}), 500);
      socket.on('close', () => clearInterval(drip));
    });
  }
  return {
    closed: () => closedSoFar,
    stop: async () => {
      for (const socket of sockets) {
        socket.destroy();
      }
      await Promise.all(closed);
    },
  };
}

// One connection: `write(socket)` sends what it will; resolves with all the board answered, once
// the board closes or `seconds` pass.
export function exchange(port, write, { seconds = 5, localAddress = '127.0.0.1' } = {}) {
  return new Promise((done) => {
    const socket = connect({ port, host: '127.0.0.1', localAddress });
    let answer = '';
    let closed = false;
    const finish = () => {
      clearTimeout(timer);
      socket.destroy();
      done({ answer, closed });
    };
    const timer = setTimeout(finish, seconds * 1000);
    socket.setEncoding('latin1');
    socket.on('data', (chunk) => { answer += chunk; });
    socket.on('end', () => { closed = true; finish(); });
    socket.on('close', () => { closed = true; finish(); });
    socket.on('error', () => { closed = true; });
    socket.on('connect', () => write(socket));
  });
}
