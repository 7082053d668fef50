#!/usr/bin/python3
"""Plays the web services for the tests: HTTPS on 127.0.0.1 with the test's CA.

usage: https_server.py OUTDIR CERT KEY
Every request is written to OUTDIR as NNN.req (method, path, then the headers) and
NNN.body (the body bytes). Routes:
  POST /senderror.php          error report: answers "OK"
  GET  /version.txt            the file OUTDIR/version.txt (404 when missing)
  GET  /auth?...               Gmail authorisation page: redirects the browser to
                               redirect_uri with code=CODIGO-BUENO and the state it was
                               given, or a wrong state when login_hint=estado-falso,
                               or error=access_denied when login_hint=rechazo
  POST /token                  Gmail token endpoint (see token())
  POST /grande                  a 200 KB JSON answer ending in "fin": "completo"
  POST /gmail/v1/users/me/messages/send   needs "Bearer ya29.*"; answers {"id": "MSG<n>"}
Prints the port; serves until stdin closes.
"""
import base64, hashlib, json, os, ssl, sys, threading, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

outdir, cert, key = sys.argv[1:4]
count = [0]
lock = threading.Lock()
challenges = {}  # code -> PKCE challenge sent to /auth


def token(form):
    grant = form.get("grant_type", "")
    if form.get("client_id") != "cliente-prueba" or form.get("client_secret") != "secreto-prueba":
        return {"error": "invalid_client", "error_description": "Unauthorized client"}
    if grant == "authorization_code":
        code = form.get("code", "")
        verifier = form.get("code_verifier", "")
        expected = challenges.get(code)
        got = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
        if expected is None or got != expected:
            return {"error": "invalid_grant", "error_description": "Bad code or verifier"}
        return {"access_token": "ya29.ACCESO", "expires_in": 3599, "refresh_token": "1//REFRESCO",
                "token_type": "Bearer"}
    if grant == "refresh_token":
        rt = form.get("refresh_token", "")
        if rt == "1//ROTAR":
            return {"access_token": "ya29.ROTADO", "expires_in": 3599, "refresh_token": "1//NUEVO"}
        if rt.startswith("1//"):
            return {"access_token": "ya29.REFRESCADO", "expires_in": 3599}
        return {"error": "invalid_grant", "error_description": "Token has been expired or revoked."}
    return {"error": "unsupported_grant_type"}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self, body):
        with lock:
            count[0] += 1
            base = os.path.join(outdir, "%03d" % count[0])
        with open(base + ".body", "wb") as f:
            f.write(body)
        with open(base + ".req.tmp", "w") as f:
            f.write("%s %s\n" % (self.command, self.path))
            for k, v in self.headers.items():
                f.write("%s: %s\n" % (k, v))
        os.rename(base + ".req.tmp", base + ".req")

    def answer(self, code, data, ctype="text/plain", extra=None):
        if isinstance(data, (dict, list)):
            data, ctype = json.dumps(data).encode(), "application/json"
        elif isinstance(data, str):
            data = data.encode()
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.record(b"")
        url = urllib.parse.urlparse(self.path)
        q = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/version.txt":
            p = os.path.join(outdir, "version.txt")
            if not os.path.exists(p):
                return self.answer(404, "no")
            return self.answer(200, open(p, "rb").read())
        if url.path == "/auth":
            if q.get("code_challenge_method") != "S256":
                return self.answer(400, "PKCE S256 required")
            redirect = q["redirect_uri"]
            hint = q.get("login_hint", "")
            if hint == "rechazo":
                target = redirect + "?" + urllib.parse.urlencode({"error": "access_denied", "state": q["state"]})
            else:
                challenges["CODIGO-BUENO"] = q["code_challenge"]
                state = "estado-falso" if hint == "estado-falso" else q["state"]
                target = redirect + "?" + urllib.parse.urlencode({"code": "CODIGO-BUENO", "state": state})
            return self.answer(302, "", extra={"Location": target})
        self.answer(404, "no")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.record(body)
        path = urllib.parse.urlparse(self.path).path
        if path == "/senderror.php":
            return self.answer(200, "OK")
        if path == "/grande":  # an answer longer than one read
            return self.answer(200, {"relleno": "x" * 200000, "fin": "completo"})
        if path == "/token":
            form = dict(urllib.parse.parse_qsl(body.decode()))
            return self.answer(200, token(form))
        if path == "/gmail/v1/users/me/messages/send":
            auth = self.headers.get("Authorization", "")
            if not auth.startswith("Bearer ya29."):
                return self.answer(200, {"error": {"code": 401, "message": "Invalid Credentials"}})
            raw = json.loads(body)["raw"]
            with open(os.path.join(outdir, "%03d.eml" % count[0]), "wb") as f:
                f.write(base64.urlsafe_b64decode(raw + "=" * (-len(raw) % 4)))
            return self.answer(200, {"id": "MSG%03d" % count[0], "threadId": "T1"})
        self.answer(404, "no")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()
server.shutdown()
