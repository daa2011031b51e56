#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""A throwaway RFC 3161 timestamping authority for the signing tests: it
answers each POSTed request with `openssl ts -reply` under the given
configuration (signing-lib.sh's make_test_pki writes it), on a free port
of the loopback, which it prints once it listens.

Usage: tsa-responder.py TSA_CONFIG
"""
import http.server
import os
import subprocess
import sys
import tempfile


class Responder(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        with tempfile.TemporaryDirectory() as folder:
            request, reply = os.path.join(folder, 'request'), os.path.join(folder, 'reply')
            with open(request, 'wb') as f:
                f.write(query)
            made = subprocess.run(['openssl', 'ts', '-reply', '-config', sys.argv[1],
                                   '-queryfile', request, '-out', reply], capture_output=True)
            if made.returncode != 0:
                sys.stderr.write(made.stderr.decode(errors='replace'))
                self.send_error(500)
                return
            with open(reply, 'rb') as f:
                data = f.read()
        self.send_response(200)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    server = http.server.HTTPServer(('127.0.0.1', 0), Responder)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
