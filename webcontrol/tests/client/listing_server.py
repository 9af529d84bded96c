#!/usr/bin/env python3
"""A loopback server that answers every request with a WebDAV listing of the requested folder.

  listing_server.py

The first folder of the path picks the listing (storage requests add theirs after it):
  /raw/...      four files whose hrefs leave "#", "?", "%" and a blank raw, as some servers do
  /many-N/...   N files "file-<i>.bin" of i bytes each, with absolute hrefs

It listens on 127.0.0.1, prints its port on the first line of its output and then one line per
request: "METHOD PATH".
"""
import http.server
import socketserver
import sys
import urllib.parse


def say(line):
    print(line, flush=True)


def response(href, size, folder=False):
    kind = "<D:collection/>" if folder else ""
    return ("<D:response><D:href>%s</D:href><D:propstat><D:prop>"
            "<D:resourcetype>%s</D:resourcetype><D:getcontentlength>%d</D:getcontentlength>"
            "<D:getlastmodified>Thu, 29 Feb 2024 12:34:56 GMT</D:getlastmodified>"
            "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n"
            % (href, kind, size))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        say("%s %s" % (self.command, self.path))
        folder = urllib.parse.urlsplit(self.path).path
        if not folder.endswith("/"):
            folder += "/"
        first = folder.split("/")[1]
        parts = [response(folder, 0, True)]
        if first == "raw":
            for name in ("a#b.txt", "why?.txt", "100%.txt", "two words.txt"):
                parts.append(response(folder + name, len(name)))
        elif first.startswith("many-"):
            base = "http://127.0.0.1:%d%s" % (self.server.server_address[1], folder)
            for i in range(int(first[5:])):
                parts.append(response("%sfile-%d.bin" % (base, i), i))
        body = ('<?xml version="1.0" encoding="utf-8"?>\n<D:multistatus xmlns:D="DAV:">\n' +
                "".join(parts) + "</D:multistatus>\n").encode()
        self.send_response(207)
        self.send_header("Content-Type", "application/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_PROPFIND = do_GET = answer


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    say(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
