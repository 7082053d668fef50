#include "operations/partes_rules.h"

#include <memory>
#include <set>
#include <utility>

#include "core/ui.h"
#include "operations/rules_util.h"
#include "settlements/liquidac.h"

namespace korvex::operations {

using settlements::Apuntes;
using settlements::Liquidador;

namespace {

std::string key(const std::string& periodo, const std::string& numero) { return Pad(periodo, 2) + Pad(numero, 6); }

void writeParte(TDbf& t, const ParteDatos& p) {
  t.PutText("NUMERO", p.cNumero);
  t.PutText("PERIODO", p.cPeriodo);
  t.PutDate("FECHA", p.dFecha);
  t.PutText("REMOLQUE", p.cRemolque);
  t.PutNumber("HORAS", p.nHoras);
  t.PutText("CAMION", p.cCamion);
  t.PutNumber("KM_SAL", p.nKmSal);
  t.PutNumber("KM_LLEG", p.nKmLleg);
  t.PutText("CAMION2", p.cCamion2);
  t.PutNumber("KM_SAL2", p.nKmSal2);
  t.PutNumber("KM_LLEG2", p.nKmLleg2);
  t.PutNumber("PORREM", p.nPorRem);
  t.PutNumber("PORCAM", p.nPorCam);
  t.PutText("CONDUCTOR", p.cConductor);
  t.PutNumber("KMCSAL", p.nKmcSal);
  t.PutNumber("KMCLLEG", p.nKmcLleg);
  t.PutNumber("KMCOND", p.nKmCond);
  t.PutNumber("EURKM", p.nEurKm);
  t.PutText("CONDUCTO2", p.cConducto2);
  t.PutNumber("KMCSAL2", p.nKmcSal2);
  t.PutNumber("KMCLLEG2", p.nKmcLleg2);
  t.PutNumber("KMCOND2", p.nKmCond2);
  t.PutNumber("EURKM2", p.nEurKm2);
}

using DriverMonths = std::set<std::pair<std::string, std::string>>;

void addDrivers(DriverMonths& dm, const settlements::ParteLiq& p) {
  const std::string mes = settlements::MesDe(p.fecha);
  if (mes.empty()) return;
  if (!Blank(p.conductor)) dm.insert({p.conductor, mes});
  if (!Blank(p.conducto2)) dm.insert({p.conducto2, mes});
}

// Everything a sheet's kilometres and header move in the settlement besides its own
// contribution: the income of its notes, its linked expense lines and the driver costs
// of the drivers' months.
Apuntes AportacionCompletaParte(Liquidador& L, const std::string& sheetKey, const DriverMonths& drivers) {
  Apuntes out;
  TDbf& p = L.partes();
  p.OrdSetFocus("NUMERO");
  std::optional<settlements::ParteLiq> s;
  if (p.Seek(sheetKey)) s = settlements::LeerParte(p);
  auto append = [&](const Apuntes& a) { out.insert(out.end(), a.begin(), a.end()); };
  if (s) {
    append(settlements::AportacionParte(*s));
    TDbf& n = L.portes();
    n.SetScope(sheetKey);
    for (n.GoTop(); !n.Eof(); n.Skip()) append(settlements::AportacionPorte(*s, n.GetNumber("BASE")));
    n.ClearScope();
  }
  TDbf& l = L.lineas();
  l.OrdSetFocus("NPARTE");
  l.SetScope("GA" + sheetKey);
  std::vector<settlements::LineaGastoLiq> lines;
  for (l.GoTop(); !l.Eof(); l.Skip()) lines.push_back(settlements::LeerLineaGasto(l));
  l.ClearScope();
  l.OrdSetFocus("NUMERO");
  for (const auto& x : lines) append(L.DeLineaGasto(x));
  for (const auto& [d, m] : drivers) append(L.DeConductorMes(d, m));
  return out;
}

}  // namespace

ParteDatos LeerParteDatos(TDbf& t) {
  ParteDatos p;
  p.cNumero = t.GetText("NUMERO");
  p.cPeriodo = t.GetText("PERIODO");
  p.dFecha = t.GetDate("FECHA");
  p.cRemolque = t.GetText("REMOLQUE");
  p.nHoras = t.GetNumber("HORAS");
  p.cCamion = t.GetText("CAMION");
  p.nKmSal = t.GetNumber("KM_SAL");
  p.nKmLleg = t.GetNumber("KM_LLEG");
  p.cCamion2 = t.GetText("CAMION2");
  p.nKmSal2 = t.GetNumber("KM_SAL2");
  p.nKmLleg2 = t.GetNumber("KM_LLEG2");
  p.nPorRem = t.GetNumber("PORREM");
  p.nPorCam = t.GetNumber("PORCAM");
  p.cConductor = t.GetText("CONDUCTOR");
  p.nKmcSal = t.GetNumber("KMCSAL");
  p.nKmcLleg = t.GetNumber("KMCLLEG");
  p.nKmCond = t.GetNumber("KMCOND");
  p.nEurKm = t.GetNumber("EURKM");
  p.cConducto2 = t.GetText("CONDUCTO2");
  p.nKmcSal2 = t.GetNumber("KMCSAL2");
  p.nKmcLleg2 = t.GetNumber("KMCLLEG2");
  p.nKmCond2 = t.GetNumber("KMCOND2");
  p.nEurKm2 = t.GetNumber("EURKM2");
  return p;
}

std::optional<ParteDatos> BuscarParte(TEmpresa& e, const std::string& periodo, const std::string& numero) {
  auto t = e.GetPartes();
  if (!t->Seek(key(periodo, numero))) return std::nullopt;
  return LeerParteDatos(*t);
}

std::optional<Decimal> KmConductor(const Decimal& salida, const Decimal& llegada) {
  // The arrival is not tested for 0 here: the roll-over rule applies to any turn.
  Decimal d = llegada - salida;
  if (d.isZero()) return std::nullopt;
  if (d.sign() < 0) {
    const std::string digits = salida.round(0).abs().toString(0);
    Decimal p = 1;
    for (size_t i = 0; i < digits.size(); ++i) p *= 10;
    d += p;
  }
  return d.round(0);
}

std::optional<ParteDatos> UltimoParteRemolque(TEmpresa& e, const std::string& remolque) {
  if (Blank(remolque)) return std::nullopt;
  auto t = e.GetClone("PARTES", "REMOLQUE");
  t->Seek(Pad(remolque, 4) + "Z", true);
  if (t->Eof()) t->GoBottom(); else t->Skip(-1);
  if (t->Bof() || t->Eof() || t->GetText("REMOLQUE") != Pad(remolque, 4)) return std::nullopt;
  return LeerParteDatos(*t);
}

std::optional<Decimal> REVISARKM(TEmpresa& e, const std::string& camion, const Date& fecha,
                                 const std::string& excluirPeriodo, const std::string& excluirNumero) {
  auto c = e.GetConfig();
  c->GoTop();
  if (c->Eof() || Trim(c->GetText("REVISARKM")) != "S") return std::nullopt;
  const std::string excl = key(excluirPeriodo, excluirNumero);
  Decimal reading;
  Date found;
  bool have = false;
  for (int pass = 0; pass < 2; ++pass) {
    const char* tag = pass == 0 ? "CAMION" : "CAMION2";
    auto t = e.GetClone("PARTES", tag);
    t->Seek(Pad(camion, 4) + fecha.addDays(1).dtos(), true);
    if (t->Eof()) t->GoBottom(); else t->Skip(-1);
    if (!t->Bof() && !t->Eof() && t->GetText("PERIODO") + t->GetText("NUMERO") == excl) t->Skip(-1);
    if (t->Bof() || t->Eof() || t->GetText(tag) != Pad(camion, 4)) continue;
    const Date d = t->GetDate("FECHA");
    if (pass == 0 || !have || d > found) {
      reading = t->GetNumber(pass == 0 ? "KM_LLEG" : "KM_LLEG2");
      found = d;
      have = true;
    }
  }
  return reading;
}

std::optional<Decimal> KmSalidaRevisado(TEmpresa& e, const ParteDatos& p, bool segundo, bool codigoCambiado) {
  const std::string& camion = segundo ? p.cCamion2 : p.cCamion;
  const Decimal shown = segundo ? p.nKmSal2 : p.nKmSal;
  if (Blank(camion)) return std::nullopt;
  auto r = REVISARKM(e, camion, p.dFecha, p.cPeriodo, p.cNumero);
  if (!r) return std::nullopt;
  if (codigoCambiado) return *r;
  if (!r->isZero() && *r > shown) return *r;
  return std::nullopt;
}

bool GuardarParte(TEmpresa& e, ParteDatos& p, const data::GapQuestion& askGap, TDbf* propio) {
  if (Blank(p.cPeriodo)) return false;
  p.cPeriodo = Pad(p.cPeriodo, 2);
  std::unique_ptr<TDbf> clone;
  if (propio == nullptr) clone = e.GetPartes();
  TDbf* partes = propio != nullptr ? propio : clone.get();
  partes->OrdSetFocus("NUMERO");
  auto portes = e.GetPortes();
  HeldLocks sheetLock(*partes), noteLocks(*portes);
  const bool isNew = data::IsNewMarker(p.cNumero) || !partes->Seek(key(p.cPeriodo, p.cNumero));
  if (!isNew) {
    if (!sheetLock.Lock(partes->Recno(), key(p.cPeriodo, p.cNumero))) return false;
    // Every note is locked before any income is removed: a note that cannot be taken
    // abandons the save with nothing changed.
    for (uint32_t r : RecnosInScope(*portes, key(p.cPeriodo, p.cNumero)))
      if (!noteLocks.Lock(r)) return false;
  } else {
    if (!partes->Append(true)) return false;
    sheetLock.Adopt();
    partes->PutText("PERIODO", p.cPeriodo);
    partes->PutText("NUMERO", Pad(p.cNumero, 6));
    partes->Commit();
    if (data::IsNewMarker(p.cNumero)) {
      const data::NumberingResult n = data::DrawNumber(*partes, {p.cPeriodo, "NUMERO", 6}, askGap);
      if (n.outcome != data::Numbering::kNumbered) {
        if (n.outcome == data::Numbering::kLockRefused) {
          partes->Delete();
          partes->Commit();
        }
        return false;
      }
      p.cNumero = n.code;
    }
  }
  const uint32_t sheetRec = partes->Recno();
  settlements::LiqLock lock(e);
  if (!lock.held()) {
    if (isNew) {
      partes->Goto(sheetRec);
      partes->Delete();
      partes->Commit();
    }
    return false;
  }
  Liquidador L(e);
  const std::string k = key(p.cPeriodo, p.cNumero);
  partes->Goto(sheetRec);
  DriverMonths drivers;
  addDrivers(drivers, settlements::LeerParte(*partes));
  {
    settlements::ParteLiq next;
    next.fecha = p.dFecha;
    next.conductor = Pad(p.cConductor, 6);
    next.conducto2 = Pad(p.cConducto2, 6);
    addDrivers(drivers, next);
  }
  L.Aplicar(false, AportacionCompletaParte(L, k, drivers));
  partes->Goto(sheetRec);
  ParteDatos w = p;
  w.cNumero = Pad(p.cNumero, 6);
  writeParte(*partes, w);
  partes->Commit();
  for (uint32_t r : noteLocks.records()) {
    portes->Goto(r);
    portes->PutText("CAMION", p.cCamion);
    portes->PutText("CAMION2", p.cCamion2);
    portes->PutText("REMOLQUE", p.cRemolque);
    portes->PutText("CONDUCTOR", p.cConductor);
    portes->PutText("CONDUCTO2", p.cConducto2);
    portes->Commit();
  }
  L.Aplicar(true, AportacionCompletaParte(L, k, drivers));
  return true;
}

bool BorrarParte(TEmpresa& e, const std::string& periodo, const std::string& numero, bool lPreguntar) {
  const std::string k = key(periodo, numero);
  auto partes = e.GetPartes();
  if (!partes->Seek(k)) return false;
  auto portes = e.GetPortes();
  std::vector<uint32_t> notes;
  portes->SetScope(k);
  for (portes->GoTop(); !portes->Eof(); portes->Skip()) {
    if (!Blank(portes->GetText("NFACTURA"))) {
      ui().stop("El parte tiene portes facturados.  \r\n\r\nElimine las facturas antes  \r\nde borrar el parte");
      return false;
    }
    notes.push_back(portes->Recno());
  }
  portes->ClearScope();
  if (lPreguntar && (!ui().noYes("¿ Desea eliminar este parte de ruta\r\ny todos sus portes ?") ||
                     !ui().noYes("¿ Está seguro ?")))
    return false;

  HeldLocks sheetLock(*partes), noteLocks(*portes);
  auto lineas = e.GetLineas();
  HeldLocks chargeLocks(*lineas);
  if (!sheetLock.Lock(partes->Recno(), k)) return false;
  // The notes again, now that none can be added to the locked sheet.
  notes = RecnosInScope(*portes, k);
  for (uint32_t r : notes) {
    if (!noteLocks.Lock(r)) return false;
    if (!Blank(portes->GetText("NFACTURA"))) {  // invoiced meanwhile
      ui().stop("El parte tiene portes facturados.  \r\n\r\nElimine las facturas antes  \r\nde borrar el parte");
      return false;
    }
    // The note's other charges go with it.
    const std::string oc = "OC" + portes->GetText("PALBARAN") + portes->GetText("NALBARAN");
    for (uint32_t l : RecnosInScope(*lineas, oc))
      if (!chargeLocks.Lock(l)) return false;
  }
  settlements::LiqLock lock(e);
  if (!lock.held()) return false;
  Liquidador L(e);
  partes->Goto(sheetLock.records().front());
  DriverMonths drivers;
  addDrivers(drivers, settlements::LeerParte(*partes));
  L.Aplicar(false, AportacionCompletaParte(L, k, drivers));
  for (uint32_t r : chargeLocks.records()) {
    lineas->Goto(r);
    lineas->Delete();
  }
  for (uint32_t r : noteLocks.records()) {
    portes->Goto(r);
    portes->Delete();
  }
  partes->Goto(sheetLock.records().front());
  partes->Delete();
  partes->Commit();
  // The linked expense lines stay; with their sheet gone they count at their own date.
  L.Aplicar(true, AportacionCompletaParte(L, k, drivers));
  return true;
}

}  // namespace korvex::operations
