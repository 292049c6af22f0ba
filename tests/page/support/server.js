'use strict';
// Serves the rendered page on a loopback port.
//
//   /index.html                 the page as built
//   /index.html?prelude=a,b     the same page with the named prelude scripts
//                               placed first in its head (test fixtures that
//                               must run before the page's own script)
//   /index.html?until=script    the page as its parser has it on reaching the
//                               page's own script, which never runs
//   /frame.html?w=&h=           the page inside a frame of that size
//   /blank.html                 an empty document of the same origin
//   extra routes                given by the caller: path -> { type, body }

const http = require('node:http');
const fs = require('node:fs');

function startServer(pageFile, { preludes = {}, routes = {} } = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname + url.search);
    const send = (status, type, body) => {
      res.writeHead(status, { 'content-type': type, 'cache-control': 'no-store' });
      res.end(body);
    };
    if (url.pathname === '/index.html') {
      let html = fs.readFileSync(pageFile, 'utf8');
      if (url.searchParams.get('until') === 'script') html = html.slice(0, html.lastIndexOf('<script>'));
      const names = (url.searchParams.get('prelude') || '').split(',').filter(Boolean);
      if (names.length) {
        const scripts = names.map((n) => {
          if (!(n in preludes)) throw new Error(`no prelude ${n}`);
          return `<script>${preludes[n]}</script>`;
        }).join('');
        html = html.replace('<head>', `<head>${scripts}`);
      }
      return send(200, 'text/html; charset=utf-8', html);
    }
    if (url.pathname === '/frame.html') {
      // The page in a frame of a given size: a viewport narrower than the
      // browser's smallest window.
      const w = Number(url.searchParams.get('w')) || 420;
      const h = Number(url.searchParams.get('h')) || 760;
      return send(200, 'text/html; charset=utf-8',
        `<!DOCTYPE html><title>frame</title><style>html,body{margin:0}iframe{display:block;border:0}</style>` +
        `<iframe id="pageFrame" src="/index.html" width="${w}" height="${h}"></iframe>`);
    }
    if (url.pathname === '/blank.html') return send(200, 'text/html; charset=utf-8', '<!DOCTYPE html><title>blank</title>');
    const extra = routes[url.pathname];
    if (extra) return send(200, extra.type, typeof extra.body === 'function' ? extra.body() : extra.body);
    return send(404, 'text/plain', 'not found');
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        base: `http://127.0.0.1:${port}`,
        requests,
        close: () => new Promise((r) => { server.closeAllConnections?.(); server.close(() => r()); }),
      });
    });
  });
}

module.exports = { startServer };
