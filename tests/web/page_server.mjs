// The page served as make serve serves it, for the page's tests and its benchmark: the board with
// the page alone (bubblefish-board --page-only, named by BUBBLEFISH_BOARD), behind a pass-through
// of the tests' own on 127.0.0.1 so that a test can count what the browser fetched ('request'
// on `server`). restart() starts the board again on the same folder behind the same address, as
// a new release is put in place; server.close() stops both.
import { createServer, request as onward } from 'node:http';
import { startBoard } from '../board/support.mjs';

const BOARD = process.env.BUBBLEFISH_BOARD;

async function startPage(folder) {
  if (!BOARD) {
    throw new Error('BUBBLEFISH_BOARD names no bubblefish-board to serve the page');
  }
  const page = await startBoard(BOARD, ['--page-only', '--page', folder, '--connections-per-address', '1000']);
  return { ...page, port: Number(new URL(page.url).port) };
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
    page.stop();
    return close(...rest);
  };
  return {
    server,
    url: `http://127.0.0.1:${server.address().port}/`,
    async restart() {
      await page.stop();
      page = await startPage(folder);
    },
  };
}
