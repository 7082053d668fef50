#!/usr/bin/python3
"""Plays the mail relay service for the tests: HTTPS on 127.0.0.1, POST /sendmail.php.

usage: relay_server.py OUTDIR CERT KEY RELAYKEY
Deciphers each request on its own (Base64, Blowfish ECB under RELAYKEY, blanks
trimmed, JSON) and writes OUTDIR/NNN.json with the mail and OUTDIR/NNN.req with the
request's User-Agent, Accept and Content-Type. Answers "250 Aceptado" unless the
recipient begins with "rechazo". Prints the port; serves until stdin closes.
"""
import base64, json, os, ssl, sys, threading, warnings
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

outdir, cert, key, relaykey = sys.argv[1:5]
count = [0]


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        ctype = self.headers.get("Content-Type", "")
        boundary = ctype.split("boundary=")[1].strip('"').encode()
        part = body.split(b"--" + boundary)[1]
        payload = part.split(b"\r\n\r\n", 1)[1].rstrip(b"\r\n")
        raw = base64.b64decode(payload)
        d = Cipher(algorithms.Blowfish(relaykey.encode()), modes.ECB()).decryptor()
        plain = (d.update(raw) + d.finalize()).decode("utf-8")
        mail = json.loads(plain.rstrip(" "))
        count[0] += 1
        base = os.path.join(outdir, "%03d" % count[0])
        with open(base + ".req", "w") as f:
            f.write("agent %s\naccept %s\npadding %d\nlength %d\n" % (
                self.headers.get("User-Agent"), self.headers.get("Accept"),
                len(plain) - len(plain.rstrip(" ")), len(plain)))
        with open(base + ".json", "w") as f:
            json.dump(mail, f)
        answer = "ERROR 550 destinatario rechazado" if mail["to"].startswith("rechazo") else "250 Aceptado"
        data = answer.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()
server.shutdown()
