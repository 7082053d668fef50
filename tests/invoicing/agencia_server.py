#!/usr/bin/python3
"""Plays the agency's invoicing-records service for the tests: HTTPS on 127.0.0.1 that
asks for a client certificate signed by the test CA.

usage: agencia_server.py OUTDIR CERT KEY CA ANSWERS
ANSWERS is one word a request, in order (the last one repeats): "correcto" (every record
Correcto, wait 60 s), "parcial" (the second record of the request Incorrecto, code 1105),
"error" (HTTP 500 with a SOAP fault), "esperaN" (every record Correcto, wait N s).
Writes OUTDIR/NNN.xml with each request's body and OUTDIR/NNN.cn with the client
certificate's common name. Prints the port; serves until stdin closes.
"""
import os, re, ssl, sys, threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

outdir, cert, key, ca, answers = sys.argv[1:6]
answers = answers.split(",")
count = [0]

REG = re.compile(r"<sf:(RegistroAlta|RegistroAnulacion)\b.*?</sf:\1>", re.S)


def field(text, name):
    m = re.search(r"<sf:%s>(.*?)</sf:%s>" % (name, name), text, re.S)
    return m.group(1) if m else ""


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8")
        count[0] += 1
        base = os.path.join(outdir, "%03d" % count[0])
        with open(base + ".xml", "w", encoding="utf-8") as f:
            f.write(body)
        peer = self.connection.getpeercert() or {}
        cn = [v for rdn in peer.get("subject", ()) for (k, v) in rdn if k == "commonName"]
        with open(base + ".cn", "w") as f:
            f.write(cn[0] if cn else "")
        answer = answers[min(count[0], len(answers)) - 1]
        if answer == "error":
            data = ('<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body>'
                    '<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>Servicio no disponible'
                    '</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>').encode()
            self.send_response(500)
        else:
            wait = answer[6:] if answer.startswith("espera") else "60"
            lines, bad = [], 0
            for i, m in enumerate(REG.finditer(body)):
                rec, kind = m.group(0), ("Alta" if m.group(1) == "RegistroAlta" else "Anulacion")
                suf = "" if kind == "Alta" else "Anulada"
                refused = answer == "parcial" and i == 1
                bad += refused
                lines.append(
                    "<tikR:RespuestaLinea><tikR:IDFactura><tik:IDEmisorFactura>%s</tik:IDEmisorFactura>"
                    "<tik:NumSerieFactura>%s</tik:NumSerieFactura><tik:FechaExpedicionFactura>%s"
                    "</tik:FechaExpedicionFactura></tikR:IDFactura><tikR:Operacion><tik:TipoOperacion>%s"
                    "</tik:TipoOperacion></tikR:Operacion><tikR:EstadoRegistro>%s</tikR:EstadoRegistro>%s"
                    "</tikR:RespuestaLinea>" % (
                        field(rec, "IDEmisorFactura" + suf), field(rec, "NumSerieFactura" + suf),
                        field(rec, "FechaExpedicionFactura" + suf), kind,
                        "Incorrecto" if refused else "Correcto",
                        "<tikR:CodigoErrorRegistro>1105</tikR:CodigoErrorRegistro><tikR:DescripcionErrorRegistro>"
                        "El NIF del destinatario no est\u00e1 identificado</tikR:DescripcionErrorRegistro>"
                        if refused else ""))
            state = "Correcto" if bad == 0 else ("ParcialmenteCorrecto" if bad < len(lines) else "Incorrecto")
            data = ('<?xml version="1.0" encoding="UTF-8"?><env:Envelope '
                    'xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body>'
                    '<tikR:RespuestaRegFactuSistemaFacturacion xmlns:tikR="urn:respuesta" xmlns:tik="urn:info">'
                    '<tikR:CSV>A-CSV%04d</tikR:CSV><tikR:TiempoEsperaEnvio>%s</tikR:TiempoEsperaEnvio>'
                    '<tikR:EstadoEnvio>%s</tikR:EstadoEnvio>%s</tikR:RespuestaRegFactuSistemaFacturacion>'
                    '</env:Body></env:Envelope>' % (count[0], wait, state, "".join(lines))).encode("utf-8")
            self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=UTF-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(cert, key)
ctx.load_verify_locations(ca)
ctx.verify_mode = ssl.CERT_REQUIRED
server.socket = ctx.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()
server.shutdown()
