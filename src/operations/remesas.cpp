/*
 * Builds and maintains remittances of receivables in CARTER. On the NREMESA order, pending
 * receivables sit under "C" plus blanks, and a remittance's lines sit under "C" plus its padded
 * period and number. GENREME selects pending receivables by due date, filters and a ceiling, while
 * ADDREMESA takes a marked list. Both lock each receivable and check it again before writing the
 * remittance fields. CrearRemesa appends and numbers a header. BorrarRemesa locks the header and
 * every line before clearing any of them, and ActualizarLineas copies the bank and date to the
 * lines it can lock.
 */
#include "operations/remesas.h"

#include "data/numbering.h"
#include "operations/rules_util.h"

namespace korvex::operations {

namespace {

// The "number/period" text used in the user messages.
std::string efecto(engine::TDbf& c) { return c.GetText("NUMERO") + "/" + c.GetText("PERIODO"); }

// A record belongs to r only when it is not at Eof, not deleted, has CP "C", and carries r's
// padded period and number.
bool esLineaDe(engine::TDbf& c, const Remesa& r) {
  return !c.Eof() && !c.Deleted() && c.GetText("CP") == "C" && c.GetText("PREMESA") == Pad(r.cPeriodo, 2) &&
         c.GetText("NREMESA") == Pad(r.cNumero, 6);
}

// The four remittance fields a receivable carries; limpiarRemesa blanks the same four.
void escribirRemesa(engine::TDbf& c, const Remesa& r) {
  c.PutText("NREMESA", r.cNumero);
  c.PutText("PREMESA", r.cPeriodo);
  c.PutText("BANCO", r.cBanco);
  c.PutDate("FREMESA", r.dFecha);
}

void limpiarRemesa(engine::TDbf& c) {
  c.PutText("NREMESA", "");
  c.PutText("PREMESA", "");
  c.PutText("BANCO", "");
  c.PutDate("FREMESA", Date());
}

// A receivable of a pick list joins the remittance only when, locked and read again, it
// is still pending with the amount that was listed.
bool tomar(engine::TDbf& c, uint32_t recno, const Decimal& importe, const Remesa& r, ResultadoSeleccion& out) {
  HeldLocks lock(c);
  // The pending key goes with the lock. When the lock is refused, the receivable is listed as
  // skipped, provided its record still exists.
  if (!lock.Lock(recno, ClavePendientes())) {
    c.Goto(recno);
    if (!c.Eof()) out.aOmitidos.push_back(efecto(c));
    return false;
  }
  // A changed amount also skips the receivable, so the remittance total matches what was listed.
  if (c.GetNumber("IMPORTE") != importe) {
    out.aOmitidos.push_back(efecto(c));
    return false;
  }
  escribirRemesa(c, r);
  c.Commit();
  out.aAnadidos.push_back(recno);
  // Only receivables that were actually taken add to the running total that the ceiling is checked
  // against.
  out.nImporte += importe;
  return true;
}

std::string lista(const std::vector<std::string>& v) {
  std::string s;
  // Joins with commas: {"1/24", "2/24"} gives "1/24, 2/24".
  for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
  return s;
}

}  // namespace

// Example: period "24" and number "7" give "C", then "24" padded to 2, then "7" padded to 6.
std::string ClaveRemesa(const std::string& cPeriodo, const std::string& cNumero) {
  return "C" + Pad(cPeriodo, 2) + Pad(cNumero, 6);
}
std::string ClavePendientes() { return "C" + std::string(8, ' '); }

std::string ResultadoSeleccion::Mensaje() const {
  if (aOmitidos.empty()) return {};
  return "Estos efectos ya no estaban pendientes de remesar, o su importe ha cambiado, y no se han añadido: " +
         lista(aOmitidos) + ".";
}

std::vector<EfectoPendiente> EfectosPendientes(data::TEmpresa& e) {
  std::vector<EfectoPendiente> out;
  auto c = e.GetClone("CARTER", "NREMESA");
  auto clientes = e.GetClientes();
  // Without a CARTER cursor, the list is empty.
  if (!c) return out;
  c->SetScope(ClavePendientes());
  for (c->GoTop(); !c->Eof(); c->Skip()) {
    EfectoPendiente p;
    p.nRecno = c->Recno();
    p.cEstado = c->GetText("ESTADO");
    p.cTipo = c->GetText("TIPO");
    p.cNumero = c->GetText("NUMERO");
    p.cPeriodo = c->GetText("PERIODO");
    p.cNFactura = c->GetText("NFACTURA");
    p.cPFactura = c->GetText("PFACTURA");
    p.cSujeto = c->GetText("SUJETO");
    p.dVto = c->GetDate("VTO");
    p.dFecha = c->GetDate("FECHA");
    p.nImporte = c->GetNumber("IMPORTE");
    // The name is filled only when the customers table is open and the subject is found; otherwise
    // it stays empty.
    if (clientes && clientes->Seek(p.cSujeto)) p.cNombre = Trim(clientes->GetText("NOMBRE"));
    out.push_back(std::move(p));
  }
  return out;
}

ResultadoSeleccion GENREME(data::TEmpresa& e, const Remesa& r, const FiltroGenReme& f) {
  ResultadoSeleccion out;
  auto c = e.GetClone("CARTER", "NREMESA");
  if (!c) return out;
  // The scan stops at the first key beyond this prefix. Only the length of hasta is compared, so
  // every receivable due on the last date is still included.
  const std::string hasta = ClavePendientes() + f.dAVto.dtos();
  // A '*' anywhere in the state filter accepts every state; otherwise ESTADO must equal the state
  // padded to one character.
  const bool todos = f.cEstado.find('*') != std::string::npos;
  const std::string estado = Pad(Trim(f.cEstado), 1);
  // The candidates as they stand now, in due-date order; each is read again under its
  // lock before it is taken.
  struct Candidato {
    uint32_t recno;
    Decimal importe;
    bool vale;
  };
  std::vector<Candidato> aCand;
  c->SetScope(ClavePendientes());
  // Soft seek to the first pending receivable due on or after dDeVto.
  c->Seek(ClavePendientes() + f.dDeVto.dtos(), true);
  for (; !c->Eof() && c->OrdKeyVal().compare(0, hasta.size(), hasta) <= 0; c->Skip()) {
    const std::string tipo = c->GetText("TIPO");
    const Decimal importe = c->GetNumber("IMPORTE");
    const Date fecha = c->GetDate("FECHA");
    // The type must occur in cTipos, the amount limits are inclusive, and an empty emission date
    // sets no bound on that side.
    const bool vale = f.cTipos.find(tipo) != std::string::npos && (todos || c->GetText("ESTADO") == estado) &&
                      importe >= f.nMinimo && importe <= f.nMaximo &&
                      (f.dDeEmision.isEmpty() || fecha >= f.dDeEmision) &&
                      (f.dAEmision.isEmpty() || fecha <= f.dAEmision);
    // Non-qualifying receivables are kept too, because they can still trigger the ceiling stop
    // below.
    aCand.push_back({c->Recno(), importe, vale});
  }
  c->ClearScope();
  {
    // Thousands of receivables each waiting for the disk made a monthly remittance a
    // half-minute wait: each one reaches the system as it is taken, the disk once at
    // the end.
    engine::TDbf::DeferredSync diferido;
    for (const Candidato& k : aCand) {
      // The first receivable that would take the sum over the ceiling ends the
      // selection, whether it qualifies or not.
      if (out.nImporte + k.importe > f.nTotal) break;
      // A qualifying receivable that fails its recheck is listed as skipped and adds nothing, so
      // later ones may still fit under the ceiling.
      if (k.vale) tomar(*c, k.recno, k.importe, r, out);
    }
  }
  c->Commit();
  return out;
}

ResultadoSeleccion ADDREMESA(data::TEmpresa& e, const Remesa& r, const std::vector<EfectoPendiente>& aMarcados) {
  ResultadoSeleccion out;
  auto c = e.GetClone("CARTER", "NREMESA");
  if (!c) return out;
  {
    engine::TDbf::DeferredSync diferido;  // as in GENREME: the disk once, at the end
    // The amounts on the marked list are the ones checked, so a receivable whose amount changed
    // since listing is skipped.
    for (const EfectoPendiente& p : aMarcados) tomar(*c, p.nRecno, p.nImporte, r, out);
  }
  c->Commit();
  return out;
}

Status LiberarLinea(engine::TDbf& cartera, const Remesa& r) {
  if (Blank(r.cNumero) || Blank(r.cPeriodo)) return Status::error("Falta el número de la remesa.");
  const uint32_t recno = cartera.Recno();
  cartera.Goto(recno);  // what another workstation may have written before our lock
  // A receivable that was moved to another remittance or deleted meanwhile is left alone and
  // reported.
  if (!esLineaDe(cartera, r))
    return Status::error("El efecto " + (cartera.Eof() ? std::string("?") : efecto(cartera)) +
                         " ya no pertenece a esta remesa: no se ha liberado.");
  limpiarRemesa(cartera);
  cartera.Commit();
  return Status::ok();
}

Result<std::string> CrearRemesa(data::TEmpresa& e, const Remesa& r) {
  auto t = e.GetRemesas();
  // The header is appended with the new-number marker and committed before DrawNumber replaces
  // that marker.
  if (!t || !t->Append(true)) return Status::error("No se puede añadir la remesa.");
  t->PutText("PERIODO", r.cPeriodo);
  t->PutText("NUMERO", data::NewMarker(6));
  t->PutDate("FECHA", r.dFecha);
  t->PutText("BANCO", r.cBanco);
  t->Commit();
  const data::NumberingResult n = data::DrawNumber(*t, {Pad(r.cPeriodo, 2), "NUMERO", 6});
  if (n.outcome != data::Numbering::kNumbered) {
    // The appended header is deleted only when the numbering lock is refused. On every failure,
    // the record lock from the append is released.
    if (n.outcome == data::Numbering::kLockRefused) {
      t->Delete();
      t->Commit();
    }
    t->RegUnlock(true);
    return Status::error("No se ha podido numerar la remesa.");
  }
  // The drawn number is read back from the record.
  const std::string numero = t->GetText("NUMERO");
  t->RegUnlock(true);
  return numero;
}

Status ActualizarLineas(data::TEmpresa& e, const Remesa& r) {
  if (Blank(r.cNumero) || Blank(r.cPeriodo)) return Status::error("Falta el número de la remesa.");
  auto c = e.GetClone("CARTER", "NREMESA");
  if (!c) return Status::error("No se puede abrir la cartera.");
  std::vector<std::string> refused;
  // Each line is locked on its own. A refused line is reported only if it still belongs to the
  // remittance, and the remaining lines are updated anyway.
  for (uint32_t recno : RecnosInScope(*c, ClaveRemesa(r.cPeriodo, r.cNumero))) {
    HeldLocks lock(*c);
    if (!lock.Lock(recno, ClaveRemesa(r.cPeriodo, r.cNumero))) {
      c->Goto(recno);
      if (!c->Eof() && esLineaDe(*c, r)) refused.push_back(efecto(*c));
      continue;
    }
    c->PutText("BANCO", r.cBanco);
    c->PutDate("FREMESA", r.dFecha);
    c->Commit();
  }
  if (refused.empty()) return Status::ok();
  return Status::error("No se ha podido poner el banco de la remesa en estos efectos, bloqueados en otro puesto: " +
                       lista(refused) + ".");
}

Status BorrarRemesa(data::TEmpresa& e, const Remesa& r) {
  if (Blank(r.cNumero) || Blank(r.cPeriodo)) return Status::error("Falta el número de la remesa.");
  auto t = e.GetRemesas();
  auto c = e.GetClone("CARTER", "NREMESA");
  if (!t || !c) return Status::error("No se puede abrir la remesa.");
  if (!t->Seek(Pad(r.cPeriodo, 2) + Pad(r.cNumero, 6))) return Status::error("La remesa no existe.");
  const uint32_t cabecera = t->Recno();
  // The header is locked before any line, and it is unlocked again on the error path and at the
  // end.
  if (!t->RegLock(true)) return Status::error("La remesa está bloqueada en otro puesto.");
  const std::string clave = ClaveRemesa(r.cPeriodo, r.cNumero);
  HeldLocks lineas(*c);
  // Every line is locked before any is released; lines added meanwhile elsewhere are
  // found by reading the remittance again until nothing new appears.
  std::vector<uint32_t> mias;
  for (bool nuevas = true; nuevas;) {
    nuevas = false;
    for (uint32_t recno : RecnosInScope(*c, clave)) {
      // Lines locked in an earlier pass are skipped. The loop ends after a pass that finds no line
      // it had not already locked.
      if (std::find(mias.begin(), mias.end(), recno) != mias.end()) continue;
      c->Goto(recno);
      if (!c->RegLock(true)) {
        const std::string cual = efecto(*c);
        // A refused line releases every line lock and the header. Nothing has been cleared yet, so
        // the remittance stays whole.
        lineas.Release();
        t->Goto(cabecera);
        t->RegUnlock(true);
        return Status::error("El efecto " + cual + " está bloqueado en otro puesto: la remesa no se ha eliminado.");
      }
      lineas.Adopt();
      c->Goto(recno);
      // A line that changed remittance before it was locked stays locked but is not cleared.
      if (esLineaDe(*c, r)) mias.push_back(recno);
      nuevas = true;
    }
  }
  for (uint32_t recno : mias) {
    c->Goto(recno);
    limpiarRemesa(*c);
    c->Commit();
  }
  lineas.Release();
  t->Goto(cabecera);
  // The header is deleted last, after every line has been cleared.
  t->Delete();
  t->Commit();
  t->RegUnlock(true);
  return Status::ok();
}

Decimal TotalRemesa(data::TEmpresa& e, const std::string& cPeriodo, const std::string& cNumero) {
  Decimal total;
  // Blank period and number are the pending receivables' key, not a remittance's.
  if (Blank(cNumero) || Blank(cPeriodo)) return total;
  auto c = e.GetClone("CARTER", "NREMESA");
  if (!c) return total;
  c->SetScope(ClaveRemesa(cPeriodo, cNumero));
  // The IMPORTE of every line under the remittance's key, summed; with no lines, the total stays
  // at the default Decimal.
  for (c->GoTop(); !c->Eof(); c->Skip()) total += c->GetNumber("IMPORTE");
  return total;
}

std::optional<Remesa> LeerRemesa(data::TEmpresa& e, const std::string& cPeriodo, const std::string& cNumero) {
  auto t = e.GetRemesas();
  if (!t || !t->Seek(Pad(cPeriodo, 2) + Pad(cNumero, 6))) return std::nullopt;
  // Returns nullopt when the table is not open or the key is not stored.
  return Remesa{t->GetText("PERIODO"), t->GetText("NUMERO"), t->GetText("BANCO"), t->GetDate("FECHA")};
}

}  // namespace korvex::operations
