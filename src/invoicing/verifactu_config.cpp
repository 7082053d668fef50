/*
 * Reads and writes the company's settings for its invoicing records in the one Config row with Id
 * 1, and deciphers the stored certificate password. Saving and reading mirror each other:
 * GuardarAjustes trims the values, checks them and stores a default agency address as empty, and
 * LeerAjustes turns an empty address back into the default. A password is enciphered with the mail
 * module's cifrar when saved, and ClaveCertificado reverses it with descifrar.
 */
#include "invoicing/verifactu_config.h"

#include "mail/cifrar.h"

namespace korvex::invoicing {
namespace {

// Strips only spaces, not tabs or line breaks; an all-space or empty string gives "".
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

// Case-sensitive: "E6" and "N2" pass, while "e1", "E7", "N3" and " E1" fail.
bool CausaValida(const std::string& c) {
  return c.size() == 2 && ((c[0] == 'E' && c[1] >= '1' && c[1] <= '6') || (c[0] == 'N' && (c[1] == '1' || c[1] == '2')));
}

Result<AjustesVerifactu> LeerAjustes(data::TSQLiteDataSource& db) {
  auto rows = db.QueryArray(
      "SELECT VfPruebas, VfCausaCero, VfCertificado, VfClave, VfProductor, VfNifProductor, VfInstalacion, "
      "VfUrlProduccion, VfUrlPruebas FROM Config WHERE Id=1");
  if (!rows)
    return Status::error("No se puede leer la configuración VERI*FACTU de la empresa: " + rows.message());
  AjustesVerifactu a;
  // With no Config row, the struct defaults apply: test environment and the published addresses.
  if (rows->empty()) return a;
  const auto& r = rows->front();
  // A NULL or nonzero VfPruebas means the test environment, so only an explicit 0 selects
  // production.
  a.lPruebas = r[0].isNull() || r[0].toInt() != 0;
  a.cCausaTipoCero = trimmed(r[1].toText());
  a.cCertificado = trimmed(r[2].toText());
  a.cClaveCifrada = trimmed(r[3].toText());
  a.cNombreProductor = trimmed(r[4].toText());
  a.cNifProductor = trimmed(r[5].toText());
  a.cNumeroInstalacion = trimmed(r[6].toText());
  if (!trimmed(r[7].toText()).empty()) a.cUrlProduccion = trimmed(r[7].toText());
  if (!trimmed(r[8].toText()).empty()) a.cUrlPruebas = trimmed(r[8].toText());
  return a;
}

Status GuardarAjustes(data::TSQLiteDataSource& db, const AjustesVerifactu& a, const std::string* claveNueva) {
  const std::string causa = trimmed(a.cCausaTipoCero);
  if (!causa.empty() && !CausaValida(causa))
    return Status::error("La causa del IVA al 0 % ha de ser E1 a E6 (exenta) o N1, N2 (no sujeta).");
  const std::string nif = trimmed(a.cNifProductor);
  if (!nif.empty() && nif.size() != 9) return Status::error("El NIF del productor ha de tener nueve caracteres.");
  std::string clave = a.cClaveCifrada;
  // nullptr keeps a.cClaveCifrada unchanged, an empty string clears the password, and any other
  // value is enciphered.
  if (claveNueva) {
    if (claveNueva->empty()) {
      clave.clear();
    } else {
      auto c = mail::cifrar(*claveNueva, 0);
      if (!c) return Status::error("No se puede cifrar la contraseña del certificado: " + c.message());
      clave = *c;
    }
  }
  // Storing the published address as "" makes LeerAjustes read it back as kUrlProduccion.
  const std::string urlProd = trimmed(a.cUrlProduccion) == kUrlProduccion ? "" : trimmed(a.cUrlProduccion);
  const std::string urlPru = trimmed(a.cUrlPruebas) == kUrlPruebas ? "" : trimmed(a.cUrlPruebas);
  // The upsert keeps a single row with Id 1 and leaves its other Config columns untouched.
  return db.Execute(
      "INSERT INTO Config(Id, VfPruebas, VfCausaCero, VfCertificado, VfClave, VfProductor, VfNifProductor, "
      "VfInstalacion, VfUrlProduccion, VfUrlPruebas) VALUES (1,?,?,?,?,?,?,?,?,?) ON CONFLICT(Id) DO UPDATE SET "
      "VfPruebas=excluded.VfPruebas, VfCausaCero=excluded.VfCausaCero, VfCertificado=excluded.VfCertificado, "
      "VfClave=excluded.VfClave, VfProductor=excluded.VfProductor, VfNifProductor=excluded.VfNifProductor, "
      "VfInstalacion=excluded.VfInstalacion, VfUrlProduccion=excluded.VfUrlProduccion, "
      "VfUrlPruebas=excluded.VfUrlPruebas",
      {a.lPruebas, causa, trimmed(a.cCertificado), clave, trimmed(a.cNombreProductor), nif,
       trimmed(a.cNumeroInstalacion), urlProd, urlPru});
}

Result<std::string> ClaveCertificado(const AjustesVerifactu& a) {
  if (a.cClaveCifrada.empty())
    return Status::error("No se ha indicado la contraseña del certificado en la configuración VERI*FACTU de la empresa.");
  // Fails when the value was enciphered elsewhere or altered, and the user is asked to type it
  // again.
  auto c = mail::descifrar(a.cClaveCifrada);
  if (!c)
    return Status::error("No se puede leer la contraseña del certificado guardada en la configuración VERI*FACTU (" +
                         c.message() + "): vuelva a escribirla.");
  return *c;
}

}  // namespace korvex::invoicing
