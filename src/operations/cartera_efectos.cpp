/*
 * Keeps portfolio effects on a CARTER cursor keyed by CP + period + number: looking up subjects
 * and banks, validating, reading, saving and deleting. GuardarEfecto first runs ValidarEfecto. A
 * new effect is appended and written, and a "?" marker then draws its number. An existing effect
 * is locked, re-read and checked against its key and its remittance before it is rewritten.
 * BorrarEfecto follows the same lock and re-read path and asks MotivoNoBorrar under the lock.
 * Escribir and LeerEfecto are the two halves of the record mapping and trim OBSERVA the same way.
 */
#include "operations/cartera_efectos.h"

#include <cstring>

#include "engine/table_error.h"
#include "operations/rules_util.h"

namespace korvex::operations {

using engine::TDbf;

namespace {

// The CP (1), period (2) and number (6) key that the cursor is sought on and compared with through
// OrdKeyVal.
std::string Clave(const std::string& cp, const std::string& periodo, const std::string& numero) {
  return Pad(cp, 1) + Pad(periodo, 2) + Pad(numero, 6);
}

// Builds the form shown in messages, number then period, for example "000015/07".
std::string Mostrar(const std::string& numero, const std::string& periodo) {
  return Trim(numero) + "/" + Trim(periodo);
}

// An empty string is not a number, so a blank period fails validation.
bool Digitos(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Unknown kinds map to null, which the subject lookups treat as "blank name" or "does not exist".
const char* TablaSujeto(const std::string& tipoSujeto) {
  if (tipoSujeto == "CL") return "CLIENT";
  if (tipoSujeto == "PR") return "PROVEE";
  if (tipoSujeto == "CO") return "CONDUC";
  return nullptr;
}

// Any value other than "PR" or "CO" reads as client. This is used only in messages, after
// ValidarEfecto has checked the kind.
const char* NombreTipoSujeto(const std::string& tipoSujeto) {
  if (tipoSujeto == "PR") return "proveedor";
  if (tipoSujeto == "CO") return "conductor";
  return "cliente";
}

// Writes neither PENDIENTE nor the remittance fields, so an update keeps whatever those hold. The
// client account is written only for receivables and blanked for payables.
void Escribir(TDbf& t, const Efecto& ef) {
  t.PutText("CP", ef.cCP);
  t.PutText("PERIODO", ef.cPeriodo);
  t.PutText("NUMERO", ef.cNumero);
  t.PutText("TIPO", ef.cTipo);
  t.PutDate("FECHA", ef.dFecha);
  t.PutDate("VTO", ef.dVto);
  t.PutText("NFACTURA", ef.cNFactura);
  t.PutText("PFACTURA", ef.cPFactura);
  t.PutDate("FFACTURA", ef.dFFactura);
  t.PutText("TIPOSUJETO", ef.cTipoSujeto);
  t.PutText("SUJETO", ef.cSujeto);
  t.PutText("BANCOCLI", ef.cCP == "C" ? ef.cBancoCli : std::string());
  t.PutText("BANCO", ef.cBanco);
  t.PutNumber("IMPORTE", ef.nImporte);
  t.PutText("ESTADO", ef.cEstado);
  std::string obs = ef.cObserva;
  while (!obs.empty() && std::strchr(" \t\r\n", obs.back()) != nullptr) obs.pop_back();
  t.PutText("OBSERVA", obs);
}

}  // namespace

// A blank code returns blank without seeking, so the cursor is not moved in that case.
std::string GETBANCO(TDbf& bancos, const std::string& tipo, const std::string& cliente, const std::string& codigo) {
  if (Blank(codigo)) return "";
  if (!bancos.Seek(Pad(tipo, 1) + Pad(cliente, 6) + Pad(codigo, 6))) return "";
  return Trim(bancos.GetText("NOMBRE"));
}

bool ExisteBanco(TDbf& bancos, const std::string& tipo, const std::string& cliente, const std::string& codigo) {
  return !Blank(codigo) && bancos.Seek(Pad(tipo, 1) + Pad(cliente, 6) + Pad(codigo, 6));
}

std::string NombreSujeto(data::TEmpresa& e, const std::string& tipoSujeto, const std::string& codigo) {
  const char* tabla = TablaSujeto(tipoSujeto);
  if (tabla == nullptr || Blank(codigo)) return "";
  // GetClone may give no cursor, and that is treated as not found.
  auto t = e.GetClone(tabla, "CODIGO");
  if (!t || !t->Seek(Pad(codigo, 6))) return "";
  return Trim(t->GetText("NOMBRE"));
}

bool ExisteSujeto(data::TEmpresa& e, const std::string& tipoSujeto, const std::string& codigo) {
  const char* tabla = TablaSujeto(tipoSujeto);
  if (tabla == nullptr || Blank(codigo)) return false;
  auto t = e.GetClone(tabla, "CODIGO");
  return t && t->Seek(Pad(codigo, 6));
}

// The amount fits when, rounded to cents, its conversion to a 13-wide field with 2 decimals
// succeeds. For example, 9999999999.99 takes all 13 characters.
bool ImporteCabe(const Decimal& importe) { return static_cast<bool>(importe.round(2).toField(13, 2)); }

// Every text field is trimmed except OBSERVA, which loses only trailing blanks and line ends, the
// same stripping Escribir applies, so a note read and saved again is unchanged.
Efecto LeerEfecto(TDbf& t) {
  Efecto ef;
  ef.cCP = Trim(t.GetText("CP"));
  ef.cNumero = Trim(t.GetText("NUMERO"));
  ef.cPeriodo = Trim(t.GetText("PERIODO"));
  ef.cTipo = Trim(t.GetText("TIPO"));
  ef.dFecha = t.GetDate("FECHA");
  ef.dVto = t.GetDate("VTO");
  ef.cNFactura = Trim(t.GetText("NFACTURA"));
  ef.cPFactura = Trim(t.GetText("PFACTURA"));
  ef.dFFactura = t.GetDate("FFACTURA");
  ef.cTipoSujeto = Trim(t.GetText("TIPOSUJETO"));
  ef.cSujeto = Trim(t.GetText("SUJETO"));
  ef.cBancoCli = Trim(t.GetText("BANCOCLI"));
  ef.cBanco = Trim(t.GetText("BANCO"));
  ef.nImporte = t.GetNumber("IMPORTE");
  ef.cEstado = Trim(t.GetText("ESTADO"));
  ef.cObserva = t.GetText("OBSERVA");
  while (!ef.cObserva.empty() && std::strchr(" \t\r\n", ef.cObserva.back()) != nullptr) ef.cObserva.pop_back();
  return ef;
}

std::optional<Efecto> BuscarEfecto(data::TEmpresa& e, const std::string& cp, const std::string& periodo,
                                   const std::string& numero) {
  auto t = e.GetCartera();
  if (!t || !t->Seek(Clave(cp, periodo, numero))) return std::nullopt;
  return LeerEfecto(*t);
}

// Checks run in order and the first failure is returned, so the clerk sees one reason at a time.
// Blank means savable.
std::string ValidarEfecto(data::TEmpresa& e, const Efecto& ef) {
  if (ef.cCP != "C" && ef.cCP != "P") return "El efecto ha de ser a cobrar o a pagar.";
  if (ef.cTipo.size() != 1 || std::strchr(kTiposEfecto, ef.cTipo[0]) == nullptr)
    return "Tipo de efecto no válido.";
  if (ef.cPeriodo.size() != 2 || !Digitos(ef.cPeriodo)) return "Indique el periodo del efecto (dos cifras).";
  // The number is either the new marker or a positive value of at most 6 characters.
  if (!data::IsNewMarker(ef.cNumero) && (data::CodeValue(ef.cNumero) <= 0 || Trim(ef.cNumero).size() > 6))
    return "Número de efecto no válido.";
  if (ef.cCP == "C" && ef.cTipoSujeto != "CL") return "Un efecto a cobrar es siempre de un cliente.";
  if (ef.cCP == "P" && ef.cTipoSujeto != "PR" && ef.cTipoSujeto != "CO")
    return "Un efecto a pagar es de un proveedor o de un conductor.";
  const char* quien = NombreTipoSujeto(ef.cTipoSujeto);
  if (Blank(ef.cSujeto)) return std::string("Indique el ") + quien + " del efecto.";
  if (!ExisteSujeto(e, ef.cTipoSujeto, ef.cSujeto))
    return std::string("No existe el ") + quien + " " + Trim(ef.cSujeto) + ".";
  auto bancos = e.GetBancos();
  // A client account is looked up under kind "C" and the effect's client, so another client's
  // account is rejected.
  if (ef.cCP == "C" && !Blank(ef.cBancoCli) && !ExisteBanco(*bancos, "C", ef.cSujeto, ef.cBancoCli))
    return "El cliente " + Trim(ef.cSujeto) + " no tiene la cuenta " + Trim(ef.cBancoCli) + ".";
  if (!Blank(ef.cBanco) && !ExisteBanco(*bancos, "B", "", ef.cBanco))
    return "No existe el banco " + Trim(ef.cBanco) + ".";
  if (!ImporteCabe(ef.nImporte)) return "El importe no cabe en el efecto.";
  if (ef.cEstado.size() > 1) return "El estado es una sola letra.";
  return "";
}

std::string GuardarEfecto(data::TEmpresa& e, TDbf& t, Efecto& ef, const data::GapQuestion& askGap) {
  if (std::string m = ValidarEfecto(e, ef); !m.empty()) return m;
  try {
    // When the key is found, the cursor stays on that record, which the update path uses as the
    // record to lock.
    const bool nuevo = data::IsNewMarker(ef.cNumero) || !t.Seek(Clave(ef.cCP, ef.cPeriodo, ef.cNumero));
    if (nuevo) {
      // A typed number not yet stored is zero-filled to 6, so "15" is saved as "000015".
      if (!data::IsNewMarker(ef.cNumero)) ef.cNumero = data::ZeroFilled(data::CodeValue(ef.cNumero), 6);
      if (!t.Append(true)) return "No se puede añadir el efecto a la cartera.";
      Escribir(t, ef);
      // A new effect starts with everything pending.
      t.PutNumber("PENDIENTE", ef.nImporte);
      t.Commit();
      if (data::IsNewMarker(ef.cNumero)) {
        const data::NumberingResult n = data::DrawNumber(t, {ef.cCP + ef.cPeriodo, "NUMERO", 6}, askGap);
        if (n.outcome != data::Numbering::kNumbered) {
          // Only a refused numbering lock deletes and unlocks the appended record.
          if (n.outcome == data::Numbering::kLockRefused) {
            t.Delete();
            t.Commit();
            t.RegUnlock(true);
          }
          return "No se ha podido numerar el efecto.";
        }
        // The drawn number goes back into the caller's effect.
        ef.cNumero = n.code;
      }
      t.RegUnlock(true);
      return "";
    }
    const uint32_t rec = t.Recno();
    // The lock is nested, and the record is re-read under it before any decision is made.
    if (!t.RegLock(true)) return "El efecto está bloqueado por otro usuario.";
    t.Goto(rec);  // as it is now that nobody else can change it
    // A record deleted meanwhile or now under another key is reported rather than overwritten.
    if (t.Eof() || t.Deleted() || t.OrdKeyVal() != Clave(ef.cCP, ef.cPeriodo, ef.cNumero)) {
      t.RegUnlock(true);
      return "El efecto ha sido eliminado o renumerado por otro usuario.";
    }
    const Decimal antes = t.GetNumber("IMPORTE");
    // Compared with the amount rounded to cents, so 10.004 against a stored 10.00 is no change and
    // is allowed in a remittance.
    if (antes != ef.nImporte.round(2) && !Blank(t.GetText("NREMESA"))) {
      const std::string remesa = Mostrar(t.GetText("NREMESA"), t.GetText("PREMESA"));
      t.RegUnlock(true);
      return "El efecto está en la remesa " + remesa + ": no se puede cambiar su importe.";
    }
    // Nothing collected yet: what is pending is the whole amount.
    if (t.GetNumber("PENDIENTE") == antes) t.PutNumber("PENDIENTE", ef.nImporte);
    Escribir(t, ef);
    t.Commit();
    t.RegUnlock(true);
    return "";
  } catch (const engine::EngineError& err) {
    return std::string("No se pudo grabar el efecto: ") + err.what();
  }
}

std::string MotivoNoBorrar(TDbf& t) {
  // Blank at end of file or when no remittance number is set.
  if (t.Eof() || Blank(t.GetText("NREMESA"))) return "";
  return "El efecto " + Mostrar(t.GetText("NUMERO"), t.GetText("PERIODO")) + " está en la remesa " +
         Mostrar(t.GetText("NREMESA"), t.GetText("PREMESA")) + ": no se puede eliminar.\r\nQuítelo antes de la remesa.";
}

std::string BorrarEfecto(TDbf& t, const std::string& cp, const std::string& periodo, const std::string& numero) {
  const std::string clave = Clave(cp, periodo, numero);
  if (!t.Seek(clave)) return "No existe el efecto " + Mostrar(numero, periodo) + ".";
  const uint32_t rec = t.Recno();
  // Same path as an update: lock, re-read, and check the key again before deciding.
  if (!t.RegLock(true)) return "El efecto está bloqueado por otro usuario.";
  t.Goto(rec);
  if (t.Eof() || t.Deleted() || t.OrdKeyVal() != clave) {
    t.RegUnlock(true);
    return "El efecto ha sido eliminado o renumerado por otro usuario.";
  }
  // The remittance is asked again under the lock, so a remittance that took the effect after the
  // window's check still blocks the deletion.
  if (std::string m = MotivoNoBorrar(t); !m.empty()) {
    t.RegUnlock(true);
    return m;
  }
  t.Delete();
  t.Commit();
  t.RegUnlock(true);
  return "";
}

}  // namespace korvex::operations
