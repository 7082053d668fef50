#!/usr/bin/python3
"""A real SMTP server for the mail tests (aiosmtpd), on 127.0.0.1 only.

usage: smtp_server.py MODE OUTDIR CERT KEY
  MODE: plain (no TLS offered, no login), starttls (STARTTLS required, then login
        required), implicit (TLS from the first byte, login required).
Each accepted message is written to OUTDIR as NNN.eml (the DATA bytes) with NNN.env
beside it: "from <addr>", one "rcpt <addr>" per recipient, "auth <user>" when the
client logged in. Every command verb the client sends is appended to OUTDIR/commands
(never its arguments). A recipient whose local part begins with "rechazo" is refused
with 550. Prints the port, then serves until stdin closes or it is killed.
"""
import os, socket, ssl, sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

mode, outdir, cert, key = sys.argv[1:5]
USER, PASSWORD = b"oficina", b"s3creto-Clave"


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0].lower().startswith("rechazo"):
            return "550 5.1.1 Buzon inexistente: " + address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(outdir, "%03d" % self.count)
        with open(base + ".env", "w") as f:
            f.write("from %s\n" % envelope.mail_from)
            for r in envelope.rcpt_tos:
                f.write("rcpt %s\n" % r)
            if getattr(session, "korvex_login", None):
                f.write("auth %s\n" % session.korvex_login)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 2.0.0 Aceptado %03d" % self.count


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == USER and auth_data.password == PASSWORD
    if ok:
        session.korvex_login = auth_data.login.decode()
    return AuthResult(success=ok, handled=False)


def logged(verb):
    async def method(self, arg):
        with open(os.path.join(outdir, "commands"), "a") as f:
            f.write(verb + "\n")
        return await getattr(SMTP, "smtp_" + verb)(self, arg)
    return method


LoggingSMTP = type("LoggingSMTP", (SMTP,), {
    "smtp_" + v: logged(v) for v in ("EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT", "RSET")})

ctx = None
if mode in ("starttls", "implicit"):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)


class ServerController(Controller):
    def factory(self):
        # With implicit TLS aiosmtpd does not see the TLS layer it did not start itself,
        # so its "login only over TLS" rule would hide AUTH; the whole connection is TLS.
        kw = dict(authenticator=authenticator, auth_require_tls=(mode != "implicit"),
                  auth_required=(mode != "plain"))
        if mode == "starttls":
            kw.update(tls_context=ctx, require_starttls=True)
        return LoggingSMTP(self.handler, **kw)

    def _trigger_server(self):
        s = socket.create_connection((self.hostname, self.port), 2)
        if mode == "implicit":
            client = ssl.create_default_context()
            client.check_hostname = False
            client.verify_mode = ssl.CERT_NONE
            s = client.wrap_socket(s)
        s.recv(1024)
        s.close()


s = socket.socket()
s.bind(("127.0.0.1", 0))
port = s.getsockname()[1]
s.close()
kwargs = {"ssl_context": ctx} if mode == "implicit" else {}
controller = ServerController(Handler(), hostname="127.0.0.1", port=port, ready_timeout=10, **kwargs)
controller.start()
print(port, flush=True)
try:
    sys.stdin.read()
finally:
    controller.stop()
