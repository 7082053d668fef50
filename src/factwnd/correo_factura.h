// The e-mail of a printed invoice: its PDF goes to the client's address through the
// company's mail account, queued in "Correo pendiente" before the first attempt, so a
// server that is down loses nothing and the printer may erase its temporary file.
#pragma once

#include <functional>
#include <string>

#include "mail/sender.h"

namespace korvex::data {
class TEmpresa;
}

namespace korvex::factwnd {

struct CorreoFactura {
  std::string cEmail;    // the client's EMAIL (Windows-1252)
  mail::Campos hCampos;  // "nombre", "nºfactura", "fecha"
  std::string cTitulo;   // "Factura 000123/24": the subject when the template has none
  std::string cPdf;      // the invoice's PDF
};

// The attachment's name for a title: the title with the characters a file name cannot
// hold replaced, plus ".pdf".
std::string NombreAdjunto(const std::string& titulo);

// Queues and sends the invoice's mail with the template's subject and text; true when
// the server accepted every copy. The user is told what was not sent.
bool EnviarFacturaPorEmail(data::TEmpresa& empresa, const CorreoFactura& correo);

inline constexpr const char* kSinCorreo = "El correo electrónico no está configurado";

// Whether the invoicing windows may offer e-mail for invoices of `cliente`: the
// company's account can send and the client has an address. `hint` receives why not
// (UTF-8); `factmail` whether the client asked for its invoices by e-mail.
bool PuedeEnviarFactura(data::TEmpresa& empresa, const std::string& cliente, std::string* hint = nullptr,
                        bool* factmail = nullptr);
// The client of invoice serie + periodo + numero ("" when no note carries it).
std::string ClienteDeFactura(data::TEmpresa& empresa, const std::string& serie, const std::string& periodo,
                             const std::string& numero);

}  // namespace korvex::factwnd
