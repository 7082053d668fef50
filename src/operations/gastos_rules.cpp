#include "operations/gastos_rules.h"

#include <memory>

#include "core/ui.h"
#include "operations/rules_util.h"
#include "settlements/liquidac.h"

namespace korvex::operations {

namespace {

std::string docKey(const std::string& periodo, const std::string& numero) { return Pad(periodo, 2) + Pad(numero, 6); }

LineaGasto readLine(TDbf& t) {
  LineaGasto l;
  l.nRecno = t.Recno();
  l.dFecha = t.GetDate("FECHA");
  l.cCR = t.GetText("C_R");
  l.cCamion = t.GetText("CAMION");
  l.cConcepto = t.GetText("CONCEPTO");
  l.cDescri = t.GetText("DESCRI");
  l.cRecibo = t.GetText("RECIBO");
  l.nCantidad = t.GetNumber("CANTIDAD");
  l.nPrecio = t.GetNumber("PRECIO");
  l.nImporte = t.GetNumber("IMPORTE");
  l.cCodPro = t.GetText("CODPRO");
  l.nKmts = t.GetNumber("KMTS");
  l.nTipoIva = t.GetNumber("TIPOIVA");
  l.dDeFecha = t.GetDate("DEFECHA");
  l.dAFecha = t.GetDate("AFECHA");
  return l;
}

void writeHeaderCopies(TDbf& t, const GastoCab& h) {
  t.PutText("NPARTE", h.cNParte);
  t.PutText("PPARTE", h.cPParte);
  t.PutText("PAIS", h.cPais);
  t.PutNumber("CAMBIO", h.nCambio);
  t.PutText("CONDUCTOR", h.cConductor);
}

}  // namespace

Decimal CambioPais(TEmpresa& e, const std::string& pais) {
  auto t = e.GetTablas();
  if (Blank(pais) || !t->Seek("PA" + Pad(pais, 6))) return 1;
  const Decimal r = t->GetNumber("PRECIO");
  return r.isZero() ? Decimal(1) : r;
}

TotalesGasto GetTotales(TEmpresa& e, const GastoCab& h) {
  TotalesGasto r;
  for (const LineaGasto& l : LineasGasto(e, h.cPeriodo, h.cNumero)) r.nTotal += l.nImporte;
  auto t = e.GetTablas();
  if (!Blank(h.cPais) && t->Seek("PA" + Pad(h.cPais, 6))) {
    const std::string moneda = Trim(t->GetText("MONEDA"));
    if (moneda != "EUR") {
      r.cCaption = "Total " + moneda;
      r.lEuros = true;
    }
  }
  r.nTotalEuros = (r.nTotal * h.nCambio).round(2);
  return r;
}

void ValidLinea(LineaGasto& l, bool importeEditado) {
  if (l.nCantidad.isZero() && l.nPrecio.isZero()) return;
  if (!importeEditado)
    l.nImporte = (l.nCantidad * l.nPrecio).round(2);
  else if (l.nPrecio.isZero())
    l.nPrecio = (l.nImporte / l.nCantidad).round(3);
}

std::optional<GastoCab> BuscarGasto(TEmpresa& e, const std::string& periodo, const std::string& numero) {
  auto t = e.GetGastos();
  if (!t->Seek(docKey(periodo, numero))) return std::nullopt;
  GastoCab h;
  h.cNumero = t->GetText("NUMERO");
  h.cPeriodo = t->GetText("PERIODO");
  h.cPais = t->GetText("PAIS");
  h.nCambio = t->GetNumber("CAMBIO");
  h.cConductor = t->GetText("CONDUCTOR");
  h.cPParte = t->GetText("PPARTE");
  h.cNParte = t->GetText("NPARTE");
  return h;
}

std::vector<LineaGasto> LineasGasto(TEmpresa& e, const std::string& periodo, const std::string& numero) {
  std::vector<LineaGasto> out;
  auto t = e.GetLineas();
  t->SetScope("GA" + docKey(periodo, numero));
  for (t->GoTop(); !t->Eof(); t->Skip()) out.push_back(readLine(*t));
  return out;
}

bool GuardarGasto(TEmpresa& e, GastoCab& h, const data::GapQuestion& askGap, TDbf* propio) {
  if (Blank(h.cPeriodo)) return false;
  // A sheet still under "??????" is being numbered elsewhere and loses that code in a
  // moment: an expense linked by it would belong to no sheet.
  if (data::IsNewMarker(h.cNParte)) {
    ui().alert("El parte aún se está numerando en otro puesto: búsquelo de nuevo antes de anotar sus gastos.");
    return false;
  }
  h.cPeriodo = Pad(h.cPeriodo, 2);
  std::unique_ptr<TDbf> clone;
  if (propio == nullptr) clone = e.GetGastos();
  TDbf* gastos = propio != nullptr ? propio : clone.get();
  gastos->OrdSetFocus("NUMERO");
  auto lineas = e.GetLineas();
  HeldLocks headLock(*gastos), lineLocks(*lineas);
  const bool isNew = data::IsNewMarker(h.cNumero) || !gastos->Seek(docKey(h.cPeriodo, h.cNumero));
  if (!isNew) {
    if (!headLock.Lock(gastos->Recno())) return false;
    std::vector<uint32_t> lines;
    lineas->SetScope("GA" + docKey(h.cPeriodo, h.cNumero));
    for (lineas->GoTop(); !lineas->Eof(); lineas->Skip()) lines.push_back(lineas->Recno());
    lineas->ClearScope();
    for (uint32_t r : lines)
      if (!lineLocks.Lock(r)) return false;
  } else {
    if (!gastos->Append(true)) return false;
    headLock.Adopt();
    gastos->PutText("PERIODO", h.cPeriodo);
    gastos->PutText("NUMERO", Pad(h.cNumero, 6));
    gastos->Commit();
    if (data::IsNewMarker(h.cNumero)) {
      const data::NumberingResult n = data::DrawNumber(*gastos, {h.cPeriodo, "NUMERO", 6}, askGap);
      if (n.outcome != data::Numbering::kNumbered) {
        if (n.outcome == data::Numbering::kLockRefused) {
          gastos->Delete();
          gastos->Commit();
        }
        return false;
      }
      h.cNumero = n.code;
    }
  }
  h.cNumero = Pad(h.cNumero, 6);
  const uint32_t headRec = gastos->Recno();
  settlements::LiqLock lock(e);
  if (!lock.held()) {
    if (isNew) {
      gastos->Goto(headRec);
      gastos->Delete();
      gastos->Commit();
    }
    return false;
  }
  gastos->Goto(headRec);
  gastos->PutText("PAIS", h.cPais);
  gastos->PutNumber("CAMBIO", h.nCambio);
  gastos->PutText("CONDUCTOR", h.cConductor);
  gastos->PutText("PPARTE", h.cPParte);
  gastos->PutText("NPARTE", h.cNParte);
  gastos->Commit();
  settlements::Liquidador L(e);
  for (uint32_t r : lineLocks.records()) {
    lineas->Goto(r);
    L.Aplicar(false, L.DeLineaGasto(settlements::LeerLineaGasto(*lineas)));
    lineas->Goto(r);
    writeHeaderCopies(*lineas, h);
    lineas->Commit();
    L.Aplicar(true, L.DeLineaGasto(settlements::LeerLineaGasto(*lineas)));
  }
  return true;
}

bool GuardarLineaGasto(TEmpresa& e, const GastoCab& h, LineaGasto& l, TDbf* propio) {
  const std::string cr = Trim(l.cCR);
  if (l.dFecha.isEmpty() || (cr != "C" && cr != "R") || Blank(l.cCamion) || Blank(l.cConcepto)) return false;
  auto camiones = e.GetCamiones();
  if (!camiones->Seek(cr + Pad(l.cCamion, 4))) return false;
  auto concep = e.GetConceptos();
  if (!concep->Seek(Pad(l.cConcepto, 6))) return false;
  const std::string contado = concep->GetText("CONTADO");
  const bool spreads = Trim(concep->GetText("REPARTIR")) == "S";
  if (Blank(l.cDescri)) l.cDescri = concep->GetText("NOMBRE");
  if (!spreads) l.dDeFecha = l.dAFecha = Date();
  std::unique_ptr<TDbf> clone;
  if (propio == nullptr) clone = e.GetGastos();
  TDbf* gastos = propio != nullptr ? propio : clone.get();
  gastos->OrdSetFocus("NUMERO");
  const std::string key = docKey(h.cPeriodo, h.cNumero);
  if (!gastos->Seek(key)) return false;
  auto lineas = e.GetLineas();
  HeldLocks headLock(*gastos), lock1(*lineas);
  // The header is held under the key it was found by, so that a document numbered
  // elsewhere meanwhile is not given a line under its old "??????" code.
  if (!headLock.Lock(gastos->Recno(), key)) return false;
  if (l.nRecno != 0) {
    if (!lock1.Lock(l.nRecno)) return false;
    if (lineas->GetText("TIPO") != "GA") return false;
  }
  settlements::LiqLock lock(e);
  if (!lock.held()) return false;
  settlements::Liquidador L(e);
  if (l.nRecno == 0) {
    if (!lineas->Append(true)) return false;
    lock1.Adopt();
    l.nRecno = lineas->Recno();
  } else {
    L.Aplicar(false, L.DeLineaGasto(settlements::LeerLineaGasto(*lineas)));
    lineas->Goto(l.nRecno);
  }
  lineas->PutText("TIPO", "GA");
  lineas->PutText("PERIODO", Pad(h.cPeriodo, 2));
  lineas->PutText("NUMERO", Pad(h.cNumero, 6));
  writeHeaderCopies(*lineas, h);
  lineas->PutDate("FECHA", l.dFecha);
  lineas->PutText("C_R", cr);
  lineas->PutText("CAMION", l.cCamion);
  lineas->PutText("CONCEPTO", l.cConcepto);
  lineas->PutText("DESCRI", l.cDescri);
  lineas->PutText("RECIBO", l.cRecibo);
  lineas->PutNumber("CANTIDAD", l.nCantidad);
  lineas->PutNumber("PRECIO", l.nPrecio);
  lineas->PutNumber("IMPORTE", l.nImporte);
  lineas->PutText("CODPRO", l.cCodPro);
  lineas->PutNumber("KMTS", l.nKmts);
  lineas->PutNumber("TIPOIVA", l.nTipoIva);
  lineas->PutDate("DEFECHA", l.dDeFecha);
  lineas->PutDate("AFECHA", l.dAFecha);
  lineas->PutText("CONTADO", contado);
  lineas->Commit();
  // Line numbers follow the order of the lines' record numbers within the document.
  if (Blank(lineas->GetText("NLINEA"))) lineas->PutText("NLINEA", data::ZeroFilled(l.nRecno, 6));
  lineas->Commit();
  L.Aplicar(true, L.DeLineaGasto(settlements::LeerLineaGasto(*lineas)));
  return true;
}

bool BorrarLineaGasto(TEmpresa& e, uint32_t recno) {
  auto lineas = e.GetLineas();
  HeldLocks held(*lineas);
  if (recno == 0 || !held.Lock(recno) || lineas->GetText("TIPO") != "GA") return false;
  settlements::LiqLock lock(e);
  if (!lock.held()) return false;
  settlements::Liquidador L(e);
  L.Aplicar(false, L.DeLineaGasto(settlements::LeerLineaGasto(*lineas)));
  lineas->Goto(recno);
  lineas->Delete();
  lineas->Commit();
  return true;
}

bool BorrarGasto(TEmpresa& e, const std::string& periodo, const std::string& numero, bool lPreguntar) {
  auto gastos = e.GetGastos();
  if (!gastos->Seek(docKey(periodo, numero))) return false;
  if (lPreguntar && (!ui().noYes("¿ Desea eliminar este documento ?") || !ui().noYes("¿ Está seguro ?")))
    return false;
  auto lineas = e.GetLineas();
  HeldLocks headLock(*gastos), lineLocks(*lineas);
  if (!headLock.Lock(gastos->Recno(), docKey(periodo, numero))) return false;
  std::vector<uint32_t> lines;
  lineas->SetScope("GA" + docKey(periodo, numero));
  for (lineas->GoTop(); !lineas->Eof(); lineas->Skip()) lines.push_back(lineas->Recno());
  lineas->ClearScope();
  for (uint32_t r : lines)
    if (!lineLocks.Lock(r)) return false;
  settlements::LiqLock lock(e);
  if (!lock.held()) return false;
  settlements::Liquidador L(e);
  for (uint32_t r : lines) {
    lineas->Goto(r);
    L.Aplicar(false, L.DeLineaGasto(settlements::LeerLineaGasto(*lineas)));
    lineas->Goto(r);
    lineas->Delete();
  }
  lineas->Commit();
  gastos->Goto(headLock.records().front());
  gastos->Delete();
  gastos->Commit();
  return true;
}

}  // namespace korvex::operations
