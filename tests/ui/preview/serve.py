#!/usr/bin/env python3
"""Serves the page on the loopback interface with a stand-in bridge, for looking at
it in a browser during development: http://127.0.0.1:PORT/ui/index.html?scenario=result

The stand-in (stub-bridge.js) answers the window's commands with made-up results;
the fonts come from the system's Noto Sans files, as the build embeds them."""
import http.server
import os
import sys

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
FONTS = '/usr/share/fonts/truetype/noto'
PAGE_SCRIPT = '<script type="module" src="app.js"></script>'
STUB = '<script src="/tests/ui/preview/stub-bridge.js"></script>\n  ' + PAGE_SCRIPT


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=REPO, **kwargs)

    def do_GET(self):
        path = self.path.split('?', 1)[0]
        if path == '/ui/index.html':
            with open(os.path.join(REPO, 'ui', 'index.html'), encoding='utf-8') as f:
                page = f.read().replace(PAGE_SCRIPT, STUB, 1)
            self.reply(page.encode('utf-8'), 'text/html; charset=utf-8')
            return
        if path.startswith('/ui/tessera/fonts/'):
            name = os.path.basename(path)
            font = os.path.join(FONTS, name)
            if os.path.isfile(font):
                with open(font, 'rb') as f:
                    self.reply(f.read(), 'font/ttf')
                return
        super().do_GET()

    def reply(self, body, kind):
        self.send_response(200)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


if __name__ == '__main__':
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 8765
    http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler).serve_forever()
