#!/usr/bin/env python3
"""Loopback servers for the transfer tests.

  servers.py http                     plain HTTP server
  servers.py https CERT KEY           the same behind TLS
  servers.py http-proxy [USER PASS]   HTTP proxy (absolute URIs and CONNECT)
  servers.py socks5 [USER PASS]       SOCKS5 proxy

Paths of the HTTP servers that begin with a redirect prefix are answered with that redirect to the
rest of the path (the body says so, as servers' pages do):
  /rSTATUS/REST          STATUS, Location /REST on this server
  /rSTATUS-PORT/REST     STATUS, Location http://HOST:PORT/REST
  /rSTATUS-sPORT/REST    STATUS, Location https://HOST:PORT/REST
  /rSTATUS-none/REST     STATUS without a Location
  /loop/REST             302 to /loop/x/REST, and so on for ever
HOST is the name the request was sent to (its Host header), so that a redirect that came through a
proxy leads through it again.

Every server listens on 127.0.0.1, prints its port on the first line of its output and then one
line per request it handled. The proxies connect every target to 127.0.0.1, whatever host name the
client asked for, so that nothing ever leaves the machine.
"""
import base64
import http.server
import re
import select
import socket
import socketserver
import ssl
import struct
import sys
import time


def say(line):
    print(line, flush=True)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def redirect(self, data):
        """Answers a path with a redirect prefix; False for any other path."""
        if self.path.startswith("/loop/"):
            status, location = 302, "/loop/x" + self.path[len("/loop"):]
        else:
            match = re.match(r"^/r(\d{3})(?:-(s?)(\d+|none))?(/.*)$", self.path)
            if not match:
                return False
            status, secure, port, rest = int(match.group(1)), match.group(2), match.group(3), match.group(4)
            if port == "none":
                location = None
            elif port:
                host = (self.headers.get("Host") or "127.0.0.1").rsplit(":", 1)[0]
                location = "%s://%s:%s%s" % ("https" if secure else "http", host, port, rest)
            else:
                location = rest
        say("redirect %s %s %d body=%d" % (self.command, self.path, status, len(data)))
        payload = b"<html><body>Moved Permanently</body></html>"
        self.send_response(status)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)
        return True

    def answer(self):
        data = self.body()
        if self.redirect(data):
            return
        say("request %s %s" % (self.command, self.path))
        status, payload = 200, b""
        name = self.path.rsplit("/", 1)[-1]
        if name == "text":
            payload = "hello caf\u00e9".encode()
        elif name == "zero":
            payload = b"ab\0cd"
        elif name == "binary":
            payload = bytes(range(256)) * 4
        elif name == "big":
            payload = b"x" * 300000
        elif name == "missing":
            status, payload = 404, b'not "here"\r\nline 2'
        elif name == "missing-empty":
            status = 404
        else:
            # Everything else echoes what arrived: method, two headers and the body.
            payload = b"|".join([
                self.command.encode(),
                ",".join(self.headers.get_all("Content-Type") or []).encode("latin-1"),
                (self.headers.get("X-Test") or "").encode("latin-1"),
                data])
        if name == "slow":
            # An answer that takes its time.
            time.sleep(3)
        self.send_response(status)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    do_GET = do_POST = do_PUT = do_DELETE = do_PROPFIND = do_MKCOL = answer


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def relay(a, b):
    sockets = [a, b]
    try:
        while True:
            readable, _, _ = select.select(sockets, [], [], 30)
            if not readable:
                return
            for source in readable:
                chunk = source.recv(65536)
                if not chunk:
                    return
                (b if source is a else a).sendall(chunk)
    except OSError:
        return


def read_head(connection):
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = connection.recv(1)
        if not chunk:
            return None
        head += chunk
    return head


class HttpProxy(socketserver.BaseRequestHandler):
    credentials = None

    def handle(self):
        head = read_head(self.request)
        if head is None:
            return
        lines = head.decode("latin-1").split("\r\n")
        method, target, version = lines[0].split(" ", 2)
        headers = {}
        for line in lines[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                headers[name.strip().lower()] = value.strip()
        user = "-"
        if self.credentials:
            expected = "Basic " + base64.b64encode(self.credentials.encode()).decode()
            if headers.get("proxy-authorization") != expected:
                say("http-proxy refused %s" % target)
                self.request.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                     b"Proxy-Authenticate: Basic realm=\"loopback\"\r\n"
                                     b"Content-Length: 0\r\nConnection: close\r\n\r\n")
                return
            user = self.credentials.split(":", 1)[0]
        if method == "CONNECT":
            port = int(target.rsplit(":", 1)[1])
            upstream = socket.create_connection(("127.0.0.1", port))
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        else:
            rest = target.split("://", 1)[1]
            hostport, _, path = rest.partition("/")
            port = int(hostport.rsplit(":", 1)[1]) if ":" in hostport else 80
            upstream = socket.create_connection(("127.0.0.1", port))
            kept = [l for l in lines[1:] if l and not l.lower().startswith("proxy-")
                    and not l.lower().startswith("connection")]
            request = "%s /%s HTTP/1.0\r\n%s\r\nConnection: close\r\n\r\n" % (
                method, path, "\r\n".join(kept))
            upstream.sendall(request.encode("latin-1"))
        say("http-proxy %s %s user=%s" % (method, target, user))
        relay(self.request, upstream)
        upstream.close()


class Socks5Proxy(socketserver.BaseRequestHandler):
    credentials = None

    def exact(self, count):
        data = b""
        while len(data) < count:
            chunk = self.request.recv(count - len(data))
            if not chunk:
                raise OSError("closed")
            data += chunk
        return data

    def handle(self):
        try:
            version, count = self.exact(2)
            methods = self.exact(count)
            user = "-"
            if self.credentials:
                if 2 not in methods:
                    say("socks5 refused: no password method")
                    self.request.sendall(b"\x05\xff")
                    return
                self.request.sendall(b"\x05\x02")
                self.exact(1)
                name = self.exact(self.exact(1)[0]).decode()
                password = self.exact(self.exact(1)[0]).decode()
                if "%s:%s" % (name, password) != self.credentials:
                    say("socks5 refused %s" % name)
                    self.request.sendall(b"\x01\x01")
                    return
                self.request.sendall(b"\x01\x00")
                user = name
            else:
                self.request.sendall(b"\x05\x00")
            _, command, _, kind = self.exact(4)
            if kind == 1:
                host = socket.inet_ntoa(self.exact(4))
            elif kind == 3:
                host = self.exact(self.exact(1)[0]).decode()
            else:
                host = socket.inet_ntop(socket.AF_INET6, self.exact(16))
            port = struct.unpack(">H", self.exact(2))[0]
            upstream = socket.create_connection(("127.0.0.1", port))
            self.request.sendall(b"\x05\x00\x00\x01\x7f\x00\x00\x01" + struct.pack(">H", port))
            say("socks5 %s:%d user=%s" % (host, port, user))
            relay(self.request, upstream)
            upstream.close()
        except OSError:
            return


class ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    mode = sys.argv[1]
    if mode in ("http", "https"):
        server = Server(("127.0.0.1", 0), Handler)
        if mode == "https":
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(sys.argv[2], sys.argv[3])
            server.socket = context.wrap_socket(server.socket, server_side=True)
    else:
        handler = HttpProxy if mode == "http-proxy" else Socks5Proxy
        if len(sys.argv) > 3:
            handler.credentials = "%s:%s" % (sys.argv[2], sys.argv[3])
        server = ProxyServer(("127.0.0.1", 0), handler)
    say(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
