#!/usr/bin/env python3
"""A loopback HTTP server for the edges of plain HTTP requests.

  http_edges.py http                 plain HTTP
  http_edges.py https CERT KEY       the same behind TLS

Paths (the query carries the parameters):
  /redirect?status=N&to=URL     answers N with Location URL (no Location when "to" is absent)
  /loop                         302 to itself, for ever
  /echo                         200 "METHOD|body"
  /status?code=N                answers N with a short body
  /error-page                   500 with an error page: CR LF line ends, quotes, backslash, tab
  /stream?bytes=N&framing=F     N bytes of "x", framed by F: "length", "chunked" or "close"
  /drip?pieces=N&gap=MS         N pieces of "piece;" MS apart (300 unless given), then the end

Uploads, by the first folder of the path (storage requests add theirs after it):
  /interim/...                  two interim answers (100, 102), then 201 in chunks with a trailer
  /continue/...                 one interim answer (100), then 201 in chunks
  /until-close/...              201 with a body that ends with the connection
  /early/...                    413 before reading the body, then reads and drops the body
  /hangup/...                   reads 64 kB of the body and closes without an answer
  /slow/...                     reads the body 64 kB every 100 ms, then 201
  /auth/...                     reads the body, then 401 asking for Basic credentials

Downloads, by the first folder of the path in the same way:
  /dl-F-N/...                   N bytes (a pattern that shows any loss or swap) framed by F:
                                "length", "chunked" or "close"
  /dl-cut-N/...                 announces N bytes, sends half of them and closes
  /dl-moved-N/...               301 with a body of its own to /dl-length-N/ with the same rest
  /dl-error/...                 500 with an error page
  /dl-reset-N/...               N bytes ended only by the connection's end: a reset, or over TLS
                                an end without the closing alert ("close" sends the alert)

Misbehaving servers, by the first folder of the path:
  /interim-flood/...            interim answers without end
  /trailer-flood/...            a chunked body, then trailer fields without end
  /silent/...                   reads the request and never answers
  /big-error/...?bytes=N        404 with an N-byte error page of quotes and line breaks
  /big-listing/...?bytes=N      a multistatus answer of N bytes (70 MB by default), chunked
  /colon/...                    "Content-Length : 5" (a blank before the colon), then closes
  /headers/...                  reads any body, logs the fields that must not travel and the
                                client's port ("headers ... peer=PORT auth=... cookie=... host=...
                                expect=... option=..."), answers 201 "ok" (a cookie with ?setcookie=NAME)
  /brief/...                    reads the body, answers 201 on a kept-alive connection and gives
                                the connection up as the next request arrives, unanswered, as a
                                server does whose idle time ran out at that moment

It listens on 127.0.0.1, prints its port on the first line of its output and then one line per
request: "METHOD PATH body=LENGTH" (uploads add " sha1=HEX" of the body they read), and
"stream stopped after BYTES" when a client went away.
"""
import hashlib
import select
import http.server
import socket
import socketserver
import ssl
import struct
import sys
import time
import urllib.parse


def say(line):
    print(line, flush=True)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, payload=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def end_abruptly(self):
        """Ends the connection with a reset, or over TLS without the closing alert."""
        raw = self.connection
        if not isinstance(raw, ssl.SSLSocket):
            raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        raw.close()
        self.close_connection = True

    def stream(self, total, framing, payload=None, cut=False):
        """Sends total bytes of "x" (or of payload) framed by "length", "chunked" or "close"; with
        cut, announces them all, sends half and closes."""
        self.send_response(200)
        if framing == "length":
            self.send_header("Content-Length", str(total))
        elif framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        end = total // 2 if cut else total
        sent = 0
        try:
            while sent < end:
                size = min(65536, end - sent)
                piece = b"x" * size if payload is None else payload[sent:sent + size]
                if framing == "chunked":
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                else:
                    self.wfile.write(piece)
                sent += size
            if framing == "chunked" and not cut:
                self.wfile.write(b"0\r\n\r\n")
        except OSError:
            self.close_connection = True
        if cut:
            self.close_connection = True
        say("stream stopped after %d" % sent)
        if framing == "close" and isinstance(self.connection, ssl.SSLSocket):
            try:
                self.connection.unwrap()
            except OSError:
                pass

    def read_body(self, length, piece=None, gap=0.0, limit=None):
        body = b""
        wanted = length if limit is None else min(length, limit)
        while len(body) < wanted:
            data = self.rfile.read(min(piece or wanted, wanted - len(body)))
            if not data:
                break
            body += data
            time.sleep(gap)
        return body

    def upload(self, kind, length):
        if kind == "early":
            self.send_response(413)
            self.send_header("Content-Length", "9")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"too large")
            self.wfile.flush()
            # Read what the client still sends, so that closing resets nothing it has not read.
            body = self.read_body(length, 65536)
            self.close_connection = True
        elif kind == "hangup":
            body = self.read_body(length, limit=65536)
            self.close_connection = True
        else:
            body = self.read_body(length, 65536, 0.1 if kind == "slow" else 0.0)
        say("%s %s body=%d sha1=%s" % (self.command, self.path, len(body),
                                       hashlib.sha1(body).hexdigest()))
        if kind in ("interim", "continue"):
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            if kind == "interim":
                self.wfile.write(b"HTTP/1.1 102 Processing\r\n\r\n")
            self.send_response(201)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"5;ext=1\r\nsaved\r\n0\r\nX-Trailer: yes\r\n\r\n")
        elif kind == "until-close":
            self.send_response(201)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"saved until the end")
            self.close_connection = True
        elif kind == "slow":
            self.reply(201, b"saved")
        elif kind == "auth":
            self.reply(401, b"who are you?", [("WWW-Authenticate", 'Basic realm="edges"')])

    def download(self, kind, rest):
        say("%s %s" % (self.command, self.path))
        parts = kind.split("-")
        if parts[1] == "error":
            self.reply(500, b'<h1>"Oops"</h1>\r\n<p>C:\\temp\tfull</p>\r\n')
            return
        size = int(parts[2])
        if parts[1] == "moved":
            self.reply(301, b"moved elsewhere", [("Location", "/dl-length-%d/%s" % (size, rest))])
            return
        payload = b"".join(b"%08d" % i for i in range(size // 8 + 1))[:size]
        if parts[1] == "reset":
            self.send_response(200)
            self.end_headers()
            self.wfile.write(payload)
            self.end_abruptly()
            say("stream stopped after %d" % size)
            return
        cut = parts[1] == "cut"
        self.stream(size, "length" if cut else parts[1], payload, cut)

    def misbehave(self, kind, length, query):
        body = self.rfile.read(length) if length else b""
        if kind == "headers":
            fields = " ".join("%s=%s" % (label, self.headers.get(field, "-"))
                              for label, field in (("auth", "Authorization"), ("cookie", "Cookie"),
                                                   ("host", "Host"), ("expect", "Expect"),
                                                   ("option", "Fmx-Idle-Timeout")))
            say("headers %s %s body=%d peer=%d %s" % (self.command, self.path, len(body),
                                                      self.client_address[1], fields))
            cookie = query.get("setcookie")
            self.reply(201, b"ok", [("Set-Cookie", "%s=42; Path=/" % cookie)] if cookie else [])
            return
        say("%s %s body=%d" % (self.command, self.path, len(body)))
        if kind == "silent":
            time.sleep(3600)
        elif kind == "interim-flood":
            try:
                while True:
                    self.wfile.write(b"HTTP/1.1 102 Processing\r\n\r\n" * 64)
            except OSError:
                self.close_connection = True
        elif kind == "trailer-flood":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            try:
                self.wfile.write(b"5\r\nhello\r\n0\r\n")
                while True:
                    self.wfile.write(b"X-Trailer: " + b"t" * 100 + b"\r\n")
            except OSError:
                self.close_connection = True
        elif kind == "big-error":
            size = int(query["bytes"])
            line = b'"quoted" \\ line\r\n'
            self.send_response(404)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.write_repeated(line, size)
        elif kind == "big-listing":
            size = int(query.get("bytes", 70 * 1024 * 1024))
            self.send_response(207)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            try:
                sent = 0
                while sent < size:
                    piece = b"<d:response><d:href>/x</d:href></d:response>" * 1000
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    sent += len(piece)
                self.wfile.write(b"0\r\n\r\n")
            except OSError:
                self.close_connection = True
        elif kind == "colon":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length : 5\r\nConnection: close\r\n"
                             b"\r\nhello")
            self.close_connection = True
        elif kind == "brief":
            self.reply(201, b"saved")
            self.wfile.flush()
            # The next request on this connection meets a server that has just given it up.
            select.select([self.connection], [], [], 5)
            self.end_abruptly()

    def write_repeated(self, line, size):
        sent = 0
        try:
            while sent < size:
                piece = (line * (65536 // len(line) + 1))[:min(65536, size - sent)]
                self.wfile.write(piece)
                sent += len(piece)
        except OSError:
            self.close_connection = True

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        url = urllib.parse.urlsplit(self.path)
        kind = url.path.split("/")[1]
        if kind.startswith("dl-"):
            self.download(kind, url.path.split("/", 2)[2])
            return
        if kind in ("interim", "continue", "until-close", "early", "hangup", "slow", "auth"):
            self.upload(kind, length)
            return
        if kind in ("headers", "silent", "interim-flood", "trailer-flood", "big-error",
                    "big-listing", "colon", "brief"):
            self.misbehave(kind, length, dict(urllib.parse.parse_qsl(url.query)))
            return
        body = self.rfile.read(length) if length else b""
        say("%s %s body=%d" % (self.command, self.path, len(body)))
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/redirect":
            headers = [("Location", query["to"])] if "to" in query else []
            self.reply(int(query["status"]), b"moved", headers)
        elif url.path == "/loop":
            self.reply(302, b"again", [("Location", "/loop")])
        elif url.path == "/echo":
            self.reply(200, self.command.encode() + b"|" + body)
        elif url.path == "/status":
            self.reply(int(query["code"]), b"status page")
        elif url.path == "/error-page":
            self.reply(500, b'<h1>"Oops"</h1>\r\n<p>C:\\temp\tfull</p>\r\n')
        elif url.path == "/stream":
            self.stream(int(query["bytes"]), query.get("framing", "length"))
        elif url.path == "/drip":
            pieces = int(query["pieces"])
            gap = int(query.get("gap", "300")) / 1000
            self.send_response(200)
            self.send_header("Content-Length", str(pieces * len(b"piece;")))
            self.end_headers()
            try:
                for _ in range(pieces):
                    self.wfile.write(b"piece;")
                    self.wfile.flush()
                    time.sleep(gap)
            except OSError:
                self.close_connection = True
        else:
            self.reply(404, b"unknown")

    do_GET = do_POST = do_PUT = do_DELETE = do_PROPFIND = do_MKCOL = answer


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that go away mid-answer are part of the tests.
        pass


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if sys.argv[1] == "https":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    say(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
