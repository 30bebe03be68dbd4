"""A loopback HTTP(S) server for the download tests.

GET /<name> sends the file ROOT/<name>; GET /cut/<name> announces the whole file but sends only
its first half and drops the connection; anything missing is 404.
"""
import argparse
import http.server
import os
import ssl
import sys


def make_handler(root):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            cut = self.path.startswith("/cut/")
            name = self.path[len("/cut/"):] if cut else self.path.lstrip("/")
            path = os.path.join(root, os.path.basename(name))
            if not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2] if cut else data)
            self.wfile.flush()
            if cut:
                self.close_connection = True

        def log_message(self, fmt, *args):
            sys.stdout.write("%s\n" % (fmt % args))
            sys.stdout.flush()

    return Handler


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--root", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    a = p.parse_args()
    server = http.server.HTTPServer(("127.0.0.1", a.port), make_handler(a.root))
    if a.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("listening on 127.0.0.1:%d" % a.port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
