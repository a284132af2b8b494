# A local HTTP server for the client's tests, on 127.0.0.1 at a free port that it prints
# first. It serves the files of the folder given, and answers:
# - /redirect with a redirect to /x;
# - /twice with a header sent twice and one sent with a blank value;
# - /redirect/<code> (any method) with that redirect status and a Location of /echo, or
#   with /redirect/<code>/away of /echo on "localhost", another host to the client;
# - /trickle with 30 bytes sent 0.1 s apart, /stall with one byte, a 3 s pause and another;
# - /endless with a body, /endless-headers with header lines, that never end (until the
#   client closes), /cut-headers with a status line and one header line, then the end of
#   the connection;
# - /odd-headers with header lines holding bytes that are no UTF-8, a name among them, and
#   one folded over three lines; /long-header with one header line of 200,000 bytes;
# - a GET of /echo/..., and any other method, with an echo: the raw request line, then each
#   request header as "name: value", a blank line and the body.
# It ends when its standard input closes.
import functools
import http.server
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/x")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/twice":
            body = b"two"
            self.send_response(200)
            self.send_header("X-Twice", "one")
            self.send_header("X-Twice", "two")
            self.send_header("X-Blank", "")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path == "/endless":
            self.send_response(200)
            self.end_headers()
            self.endlessly(lambda: self.wfile.write(b"x" * 65536))
        elif self.path == "/endless-headers":
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            self.endlessly(lambda: self.wfile.write(b"X-More: " + b"y" * 1000 + b"\r\n"))
        elif self.path == "/cut-headers":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n")
            self.close_connection = True
        elif self.path == "/odd-headers":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-U: caf\xC3\xA9 \xFF\r\nX-F: one\r\n  two\r\n\tthree\r\n"
                             b"X-\xFE: v\r\nContent-Length: 3\r\nConnection: close\r\n\r\n1 2")
            self.close_connection = True
        elif self.path == "/long-header":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Long: " + b"y" * 200000 + b"\r\nContent-Length: 0\r\n\r\n")
            self.close_connection = True
        elif self.path in ("/trickle", "/stall"):
            self.slowly([0.1] * 30 if self.path == "/trickle" else [0, 3])
        elif self.path.startswith("/echo") or self.path.startswith("/redirect/"):
            self.echo()
        else:
            super().do_GET()

    def endlessly(self, write):
        try:
            while True:
                write()
        except (BrokenPipeError, ConnectionResetError):
            pass

    # One byte after each pause; the client may give up and close in the middle.
    def slowly(self, pauses):
        self.send_response(200)
        self.send_header("Content-Length", str(len(pauses)))
        self.end_headers()
        try:
            for pause in pauses:
                self.wfile.flush()
                time.sleep(pause)
                self.wfile.write(b"x")
        except (BrokenPipeError, ConnectionResetError):
            pass

    def echo(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path.startswith("/redirect/"):
            code, _, away = self.path[len("/redirect/"):].partition("/")
            self.send_response(int(code))
            self.send_header("Location", f"http://localhost:{self.server.server_address[1]}/echo" if away else "/echo")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        lines = [self.requestline] + [f"{k}: {v}" for k, v in self.headers.items()]
        reply = ("\n".join(lines) + "\n\n").encode() + body
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    do_POST = do_PUT = do_DELETE = do_PATCH = echo

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
