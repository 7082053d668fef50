/*
 * Helpers for mailing a printed invoice. They tell whether a client can be mailed and find an
 * invoice's client through its notes. They also name the attachment and send the mail through
 * TENVIAREMAIL.
 */
#include "factwnd/correo_factura.h"

#include <string_view>

#include "data/empresa.h"
#include "mail/settings.h"
#include "mailwnd/enviar_email.h"
#include "reports/printer.h"

namespace korvex::factwnd {

namespace {
// True for an empty text or one made only of blanks.
bool blanco(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
}  // namespace

std::string NombreAdjunto(const std::string& titulo) {
  // An empty title still gives a file name. Example: "Factura 000123/24" becomes "Factura
  // 000123-24.pdf".
  std::string file = titulo.empty() ? std::string("Factura") : titulo;
  for (char& c : file)
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '-';
  return file + ".pdf";
}

bool EnviarFacturaPorEmail(data::TEmpresa& empresa, const CorreoFactura& correo) {
  mailwnd::TENVIAREMAIL e;
  e.NEW(&empresa);
  e.CEMAIL = correo.cEmail;
  e.HCAMPOS = correo.hCampos;
  e.CTITULO = correo.cTitulo;
  e.AATTACHMENTS = {{NombreAdjunto(correo.cTitulo), correo.cPdf}};
  return e.SEND();
}

bool PuedeEnviarFactura(data::TEmpresa& empresa, const std::string& cliente, std::string* hint, bool* factmail) {
  // Cleared first so that every refusal leaves it false.
  if (factmail) *factmail = false;
  auto set = [&](const char* why) {
    if (hint) *hint = why;
    return false;
  };
  // The checks run in order, so the hint names the first thing that is missing.
  if (!reports::TPrinter::CanPrintPdf() || !mail::PUEDEENVIAREMAIL(empresa)) return set(kSinCorreo);
  auto c = empresa.GetClientes();
  if (blanco(cliente) || !c->Seek(cliente)) return set("La factura no tiene cliente");
  if (blanco(c->GetText("EMAIL"))) return set("El cliente no tiene dirección de correo electrónico");
  if (factmail) *factmail = c->GetText("FACTMAIL") == "S";
  if (hint) hint->clear();
  return true;
}

std::string ClienteDeFactura(data::TEmpresa& empresa, const std::string& serie, const std::string& periodo,
                             const std::string& numero) {
  auto pad = [](std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  };
  // Each part is padded or cut to its width, 3 + 2 + 6, so that it can be compared with the note's
  // SERIEF, PFACTURA and NFACTURA.
  const std::string clave = pad(serie, 3) + pad(periodo, 2) + pad(numero, 6);
  auto p = empresa.GetClone("PORTES", "NFACTURA");
  if (!p->Seek(clave, true) || p->Eof()) return {};
  // The note found must carry exactly this invoice; if the seek landed on another one, the answer
  // is empty.
  if (p->GetText("SERIEF") + p->GetText("PFACTURA") + p->GetText("NFACTURA") != clave) return {};
  return p->GetText("CODCLI");
}

}  // namespace korvex::factwnd
