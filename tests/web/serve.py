"""A plain static file server on 127.0.0.1 for Kelvaro's browser build.

It sends no cross-origin isolation or caching headers on purpose: the page has
to work from any ordinary static host, so the tests must not lean on a server
that does more than one would.

    with StaticServer("build-web/app") as server:
        page.navigate(server.url + "index.html")

A person can serve a folder too:

    python3 tests/web/serve.py FOLDER [PORT]
"""

import http.server
import os
import sys
import threading

# Set here rather than taken from the system's mime.types, which may lack
# .wasm; without application/wasm, WebAssembly.instantiateStreaming refuses.
MIME_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".htm": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".ico": "image/x-icon",
    "": "application/octet-stream",
}


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = MIME_TYPES

    def log_message(self, format, *args):
        pass


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A tab closed mid-transfer is routine at the end of every test.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class StaticServer:
    """Serves `folder` from a background thread; port 0 takes a free port."""

    def __init__(self, folder, port=0, host="127.0.0.1"):
        folder = os.path.abspath(folder)
        if not os.path.isdir(folder):
            raise FileNotFoundError(f"not a folder: {folder}")
        self.folder = folder

        def handler(*args, **kwargs):
            return _QuietHandler(*args, directory=folder, **kwargs)

        self._server = _Server((host, port), handler)
        self.host, self.port = self._server.server_address[:2]
        self._thread = threading.Thread(
            target=self._server.serve_forever, kwargs={"poll_interval": 0.1},
            name="static-server", daemon=True,
        )
        self._thread.start()

    @property
    def url(self):
        """The folder's address, ending in a slash."""
        return f"http://{self.host}:{self.port}/"

    def close(self):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main(argv):
    if len(argv) not in (1, 2):
        print("usage: serve.py FOLDER [PORT]", file=sys.stderr)
        return 2
    server = StaticServer(argv[0], int(argv[1]) if len(argv) > 1 else 0)
    print(f"Serving {server.folder} at {server.url} (Ctrl-C stops)", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
