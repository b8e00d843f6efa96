// The page served as make serve serves it, for the page's tests and its benchmark: the board with
// the page alone (bubblefish-board --page-only, named by BUBBLEFISH_BOARD), behind a pass-through
// of the tests' own on 127.0.0.1 so that a test can count what the browser fetched ('request'
// on `server`). restart() starts the board again on the same folder behind the same address, as
// a new release is put in place; server.close() stops both.
import { spawn } from 'node:child_process';
import { createServer, request as onward } from 'node:http';

const BOARD = process.env.BUBBLEFISH_BOARD;

async function startPage(folder) {
  if (!BOARD) {
    throw new Error('BUBBLEFISH_BOARD names no bubblefish-board to serve the page');
  }
  const child = spawn(BOARD, ['--page-only', '--page', folder, '--listen', '127.0.0.1:0',
                              '--connections-per-address', '1000'],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((done, fail) => {
    let said = '';
    child.stdout.on('data', (chunk) => {
      said += chunk;
      const found = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(said);
      if (found) {
        done(Number(found[1]));
      }
    });
    child.once('exit', (code) => fail(new Error(`bubblefish-board --page-only stopped with ${code}`)));
  });
  return { child, port };
}

export async function serve(folder) {
  let page = await startPage(folder);
  const server = createServer((request, response) => {
    const headers = { ...request.headers, host: `127.0.0.1:${page.port}` };
    const asked = onward({ host: '127.0.0.1', port: page.port, method: request.method,
                           path: request.url, headers, agent: false }, (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    asked.on('error', () => response.destroy());
    request.pipe(asked);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const close = server.close.bind(server);
  server.close = (...rest) => {
    page.child.kill();
    return close(...rest);
  };
  return {
    server,
    url: `http://127.0.0.1:${server.address().port}/`,
    async restart() {
      page.child.kill();
      page = await startPage(folder);
    },
  };
}
