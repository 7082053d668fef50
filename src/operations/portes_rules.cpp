/*
 * Prices, computes and stores the freight notes of a trip sheet and the other-charge lines
 * attached to them, keeping each note's income posting in the settlements in step. Saving a note,
 * deleting it, or changing one of its charge lines all follow one order: find the sheet and the
 * note, lock the sheet record, then lock the note (or append and number a new one), then take the
 * settlement lock. Only then is the contribution of the stored BASE removed, the record rewritten,
 * and the contribution of the new BASE added back. On a save or a charge change, OTROS is summed
 * from the note's "OC" lines before the amounts are worked out.
 */
#include "operations/portes_rules.h"

#include <memory>

#include "core/ui.h"
#include "operations/rules_util.h"
#include "settlements/liquidac.h"

namespace korvex::operations {

namespace {

const Decimal kCien = 100;

// The 8-character key shared by the NALBARAN order and the LINEAS "OC" lines: the note period
// padded to 2, then the note number padded to 6.
std::string noteKey(const std::string& palbaran, const std::string& nalbaran) {
  return Pad(palbaran, 2) + Pad(nalbaran, 6);
}

// Sums IMPORTE over the LINEAS records whose NUMERO-order key starts with "OC" plus the note key.
// It leaves the cursor on the NUMERO order with the scope cleared. With no lines, the sum stays at
// the default Decimal.
Decimal sumOtros(TDbf& lineas, const std::string& nk) {
  Decimal s;
  lineas.OrdSetFocus("NUMERO");
  lineas.SetScope("OC" + nk);
  for (lineas.GoTop(); !lineas.Eof(); lineas.Skip()) s += lineas.GetNumber("IMPORTE");
  lineas.ClearScope();
  return s;
}

// The vehicles and drivers are read from the sheet record, not from p, so a saved note carries its
// sheet's vehicles and drivers. The invoice fields are not written, so a re-save keeps what
// invoicing stored.
void writeNote(TDbf& t, const PorteDatos& p, TDbf& sheet) {
  t.PutText("NUMERO", p.cNumero);
  t.PutText("PERIODO", p.cPeriodo);
  for (const char* f : {"CAMION", "CAMION2", "REMOLQUE", "CONDUCTOR", "CONDUCTO2"}) t.PutText(f, sheet.GetText(f));
  t.PutText("NALBARAN", p.cNAlbaran);
  t.PutText("PALBARAN", p.cPAlbaran);
  t.PutDate("FALBARAN", p.dFAlbaran);
  t.PutText("CMR", p.cCmr);
  t.PutText("SERIEF", p.cSerieF);
  t.PutText("TIPOALBA", p.cTipoAlba);
  t.PutText("CODCLI", p.cCodCli);
  t.PutText("ORIGEN", p.cOrigen);
  t.PutText("NORIGEN", p.cNOrigen);
  t.PutText("DESTINO", p.cDestino);
  t.PutText("NDESTINO", p.cNDestino);
  t.PutText("MATERIAL", p.cMaterial);
  t.PutText("FPAGO", p.cFPago);
  t.PutNumber("KMS", p.nKms);
  t.PutText("TARIFA", p.cTarifa);
  t.PutText("NUND", p.cNUnd);
  t.PutNumber("UNDS", p.nUnds);
  t.PutNumber("PRECIO", p.nPrecio);
  t.PutNumber("DTO", p.nDto);
  t.PutNumber("TIPOIVA", p.nTipoIva);
  t.PutNumber("TIPOIRPF", p.nTipoIrpf);
  t.PutNumber("OTROS", p.nOtros);
  t.PutNumber("BASE", p.nBase);
  t.PutNumber("IVA", p.nIva);
  t.PutNumber("IRPF", p.nIrpf);
  t.PutNumber("TOTAL", p.nTotal);
}

// The note's income moves from what is stored to what `change` leaves, under the
// settlement lock. Preconditions: sheet and note records locked by the caller, cursors
// on them.
bool repostNote(TEmpresa& e, TDbf& partes, TDbf& portes, const std::function<void()>& change) {
  // The settlement lock is taken before anything is posted. If it is refused, nothing has been
  // written, and the caller decides what to undo.
  settlements::LiqLock lock(e);
  if (!lock.held()) return false;
  settlements::Liquidador L(e);
  // The sheet's settlement values are read once, so the removal and the re-adding differ only in
  // BASE.
  const settlements::ParteLiq s = settlements::LeerParte(partes);
  const uint32_t rec = portes.Recno();
  // This removes the contribution of BASE as it is stored, before change overwrites it.
  L.Aplicar(false, settlements::AportacionPorte(s, portes.GetNumber("BASE")));
  change();
  // change may move the note cursor. Going back to the saved record makes the second posting read
  // the BASE that was just written.
  portes.Goto(rec);
  portes.Commit();
  L.Aplicar(true, settlements::AportacionPorte(s, portes.GetNumber("BASE")));
  return true;
}

void notInvoicedMessage() {
  ui().stop("El porte está facturado.  \r\n\r\nElimine la factura antes  \r\nde borrar el porte");
}

}  // namespace

// Copies every field of the current record, including the invoice fields. There is no seek, so the
// caller positions the cursor first.
PorteDatos LeerPorteDatos(TDbf& t) {
  PorteDatos p;
  p.cPeriodo = t.GetText("PERIODO");
  p.cNumero = t.GetText("NUMERO");
  p.cPAlbaran = t.GetText("PALBARAN");
  p.cNAlbaran = t.GetText("NALBARAN");
  p.dFAlbaran = t.GetDate("FALBARAN");
  p.cCmr = t.GetText("CMR");
  p.cSerieF = t.GetText("SERIEF");
  p.cTipoAlba = t.GetText("TIPOALBA");
  p.cCodCli = t.GetText("CODCLI");
  p.cOrigen = t.GetText("ORIGEN");
  p.cNOrigen = t.GetText("NORIGEN");
  p.cDestino = t.GetText("DESTINO");
  p.cNDestino = t.GetText("NDESTINO");
  p.cMaterial = t.GetText("MATERIAL");
  p.cFPago = t.GetText("FPAGO");
  p.nKms = t.GetNumber("KMS");
  p.cTarifa = t.GetText("TARIFA");
  p.cNUnd = t.GetText("NUND");
  p.nUnds = t.GetNumber("UNDS");
  p.nPrecio = t.GetNumber("PRECIO");
  p.nDto = t.GetNumber("DTO");
  p.nOtros = t.GetNumber("OTROS");
  p.nBase = t.GetNumber("BASE");
  p.nTipoIva = t.GetNumber("TIPOIVA");
  p.nIva = t.GetNumber("IVA");
  p.nTipoIrpf = t.GetNumber("TIPOIRPF");
  p.nIrpf = t.GetNumber("IRPF");
  p.nTotal = t.GetNumber("TOTAL");
  p.cNFactura = t.GetText("NFACTURA");
  p.cPFactura = t.GetText("PFACTURA");
  p.dFFactura = t.GetDate("FFACTURA");
  return p;
}

// A cloned cursor on the NALBARAN order does the seek, so the caller's cursors do not move.
std::optional<PorteDatos> BuscarPorte(TEmpresa& e, const std::string& palbaran, const std::string& nalbaran) {
  auto t = e.GetClone("PORTES", "NALBARAN");
  if (!t->Seek(noteKey(palbaran, nalbaran))) return std::nullopt;
  return LeerPorteDatos(*t);
}

// Each step works on the already rounded previous value. Example: 10 units at 12.345 give a gross
// of 123.45. A 5% discount is 6.1725, rounded to 6.17. With 2.00 of other charges the base is
// 119.28. VAT at 21% is 25.0488, rounded to 25.05, and IRPF at 15% is 17.892, rounded to 17.89.
// The total is 126.44.
ImportesPorte CalcularImportes(const Decimal& unds, const Decimal& precio, const Decimal& dto,
                               const Decimal& otros, const Decimal& tipoIva, const Decimal& tipoIrpf) {
  ImportesPorte r;
  r.bruto = (unds * precio).round(2);
  r.descuento = (r.bruto * dto / kCien).round(2);
  r.base = (r.bruto - r.descuento + otros).round(2);
  r.iva = (r.base * tipoIva / kCien).round(2);
  r.irpf = (r.base * tipoIrpf / kCien).round(2);
  r.total = (r.base + r.iva - r.irpf).round(2);
  return r;
}

// Only base, VAT, IRPF and total are kept; gross and discount are not stored.
void CalcularPorte(PorteDatos& p) {
  const ImportesPorte r = CalcularImportes(p.nUnds, p.nPrecio, p.nDto, p.nOtros, p.nTipoIva, p.nTipoIrpf);
  p.nBase = r.base;
  p.nIva = r.iva;
  p.nIrpf = r.irpf;
  p.nTotal = r.total;
}

bool CalculaPrecio(TEmpresa& e, const std::string& cliente, const std::string& origen,
                   const std::string& destino, Decimal& precio, Decimal& kms) {
  auto t = e.GetClone("TABLAS", "PRECIO");
  const std::string route = Pad(origen, 6) + Pad(destino, 6);
  // The client's own route price is tried first, then the blank-client price for the same origin
  // and destination. On a miss, precio and kms are left untouched.
  if (t->Seek("PR" + Pad(cliente, 6) + route) || t->Seek("PR" + std::string(6, ' ') + route)) {
    precio = t->GetNumber("PRECIO");
    kms = t->GetNumber("KMS");
    return true;
  }
  return false;
}

std::optional<Decimal> PrecioKm(TEmpresa& e, const Decimal& kms, const std::string& tarifa) {
  const std::string tf = Trim(tarifa);
  if (kms.isZero() || tf.empty()) return std::nullopt;
  // Adding 0.99 and truncating rounds up kilometres given to two decimals. For example, 120.30
  // becomes 121.29 and then 121, while 120.00 stays 120.
  const Decimal up = (kms + Decimal::fromScaled(99, 2)).truncate(0);
  auto t = e.GetPreckm();
  // The second argument makes this a soft seek: it lands on the first band whose key is not below
  // the rounded kilometres. Each band key is therefore the upper limit that band covers.
  t->Seek(data::ZeroFilled(up.toInt64(), 8).empty() ? std::string(8, '9') : data::ZeroFilled(up.toInt64(), 8),
          true);
  if (t->Eof()) return std::nullopt;
  // Any tariff other than "1" or "2" reads PRECIO3.
  const char* field = tf == "1" ? "PRECIO1" : tf == "2" ? "PRECIO2" : "PRECIO3";
  // The band rate multiplies the kilometres as given, not the rounded-up ones. For example, a rate
  // of 1.2 on 120.3 km gives 144.36.
  return (t->GetNumber(field) * kms).round(3);
}

bool GuardarPorte(TEmpresa& e, PorteDatos& p, const data::GapQuestion& askGap, TDbf* propio) {
  // The keys are padded first, so the seeks and the stored texts match what is held in the table.
  p.cPeriodo = Pad(p.cPeriodo, 2);
  p.cNumero = Pad(p.cNumero, 6);
  p.cPAlbaran = Pad(p.cPAlbaran, 2);
  auto partes = e.GetPartes();
  // A blank note period and a missing sheet are both refused with the same message.
  if (Blank(p.cPAlbaran) || !partes->Seek(p.cPeriodo + p.cNumero)) {
    ui().stop("El parte de ruta " + Trim(p.cNumero) + "/" + Trim(p.cPeriodo) + " no existe.");
    return false;
  }
  std::unique_ptr<TDbf> clone;
  // With propio, the caller's cursor, which already holds the note lock, is reused. The lock taken
  // below is then counted on that cursor instead of being refused by it.
  if (propio == nullptr) clone = e.GetClone("PORTES", "NALBARAN");
  TDbf* portes = propio != nullptr ? propio : clone.get();
  portes->OrdSetFocus("NALBARAN");
  // A new-number marker skips the lookup: the note is appended and numbered below.
  const bool marker = data::IsNewMarker(p.cNAlbaran);
  bool isNew = true;
  // A typed number already stored under a different sheet is refused. If it is stored under the
  // same sheet, the save is an update.
  if (!marker && portes->Seek(noteKey(p.cPAlbaran, p.cNAlbaran))) {
    if (portes->GetText("PERIODO") + portes->GetText("NUMERO") != p.cPeriodo + p.cNumero) {
      ui().alert("El albarán ya existe en el parte " + Trim(portes->GetText("NUMERO")) + "/" +
                 Trim(portes->GetText("PERIODO")));
      return false;
    }
    isNew = false;
  }
  // Locks are taken sheet first, then note, the same order that BorrarPorte and changeCharges use.
  HeldLocks sheetLock(*partes), noteLock(*portes);
  // The sheet is checked again under its lock: one still being numbered elsewhere is
  // found under the code it is losing.
  if (!sheetLock.Lock(partes->Recno(), p.cPeriodo + p.cNumero)) return false;
  if (!isNew) {
    if (!noteLock.Lock(portes->Recno(), noteKey(p.cPAlbaran, p.cNAlbaran))) return false;
  } else {
    // The new record is appended locked, and its sheet and note keys are written and committed
    // before DrawNumber works on it.
    if (!portes->Append(true)) return false;
    // The append's own lock is handed to noteLock, alongside the locks it takes itself.
    noteLock.Adopt();
    portes->PutText("PERIODO", p.cPeriodo);
    portes->PutText("NUMERO", p.cNumero);
    portes->PutText("PALBARAN", p.cPAlbaran);
    portes->PutText("NALBARAN", Pad(p.cNAlbaran, 6));
    portes->Commit();
    if (marker) {
      const data::NumberingResult n = data::DrawNumber(*portes, {p.cPAlbaran, "NALBARAN", 6}, askGap);
      if (n.outcome != data::Numbering::kNumbered) {
        // The appended record is deleted only when the numbering lock is refused; for other failed
        // outcomes it is left as it is.
        if (n.outcome == data::Numbering::kLockRefused) {
          portes->Delete();
          portes->Commit();
        }
        return false;
      }
      // The drawn number goes back into the caller's struct.
      p.cNAlbaran = n.code;
    }
  }
  p.cNAlbaran = Pad(p.cNAlbaran, 6);
  auto lineas = e.GetLineas();
  // OTROS is rebuilt from the stored charge lines, whatever the caller put in p.nOtros.
  p.nOtros = sumOtros(*lineas, noteKey(p.cPAlbaran, p.cNAlbaran));
  CalcularPorte(p);
  // Both cursors return to the locked records, because the seeks and numbering may have moved
  // them.
  partes->Goto(sheetLock.records().front());
  portes->Goto(noteLock.records().front());
  const bool ok = repostNote(e, *partes, *portes, [&] { writeNote(*portes, p, *partes); });
  // A new note whose posting could not be made is deleted again, so no note is left without its
  // income posted.
  if (!ok && isNew) {
    portes->Goto(noteLock.records().front());
    portes->Delete();
    portes->Commit();
  }
  return ok;
}

bool BorrarPorte(TEmpresa& e, const std::string& palbaran, const std::string& nalbaran, bool lPreguntar) {
  auto portes = e.GetClone("PORTES", "NALBARAN");
  if (!portes->Seek(noteKey(palbaran, nalbaran))) return false;
  // Invoicing is checked before the questions and checked again once the locks are held.
  if (!Blank(portes->GetText("NFACTURA"))) {
    notInvoicedMessage();
    return false;
  }
  if (lPreguntar && (!ui().noYes("¿ Desea eliminar este porte ?") || !ui().noYes("¿ Está seguro ?")))
    return false;
  const uint32_t noteRec = portes->Recno();
  auto partes = e.GetPartes();
  HeldLocks sheetLock(*partes), noteLock(*portes);
  const std::string sheetKey = portes->GetText("PERIODO") + portes->GetText("NUMERO");
  // A note whose sheet is not found can still be deleted; it simply has no posting to remove.
  if (partes->Seek(sheetKey) && !sheetLock.Lock(partes->Recno(), sheetKey)) return false;
  if (!noteLock.Lock(noteRec, noteKey(palbaran, nalbaran))) return false;
  if (!Blank(portes->GetText("NFACTURA"))) {  // invoiced meanwhile
    notInvoicedMessage();
    return false;
  }
  auto lineas = e.GetLineas();
  HeldLocks chargeLocks(*lineas);
  // Every "OC" line of the note is locked before anything is posted. A single refusal abandons the
  // delete with nothing changed.
  const std::vector<uint32_t> lines = RecnosInScope(*lineas, "OC" + noteKey(palbaran, nalbaran));
  for (uint32_t r : lines)
    if (!chargeLocks.Lock(r)) return false;
  settlements::LiqLock lock(e);
  if (!lock.held()) return false;
  settlements::Liquidador L(e);
  portes->Goto(noteRec);
  if (!sheetLock.records().empty()) {
    partes->Goto(sheetLock.records().front());
    // The income is only removed, never added back, because the note is going away.
    L.Aplicar(false, settlements::AportacionPorte(settlements::LeerParte(*partes), portes->GetNumber("BASE")));
  }
  for (uint32_t r : lines) {
    lineas->Goto(r);
    // The charge lines go first, then the note itself.
    lineas->Delete();
  }
  portes->Goto(noteRec);
  portes->Delete();
  portes->Commit();
  return true;
}

// Nothing changes when quantity and price are both zero. Without an edited amount, 3 × 12.50 gives
// 37.50. With an edited amount of 40, price 0 and quantity 3, the price becomes 13.333. An edited
// amount with a non-zero price leaves every value as typed.
void ValidLineaOC(OtroConcepto& l, bool importeEditado) {
  if (l.nCantidad.isZero() && l.nPrecio.isZero()) return;
  if (!importeEditado)
    l.nImporte = (l.nCantidad * l.nPrecio).round(2);
  else if (l.nPrecio.isZero())
    l.nPrecio = (l.nImporte / l.nCantidad).round(3);
}

// Reads the note's "OC" lines in the LINEAS cursor's current order. Each line keeps its record
// number, so GuardarOtroConcepto and BorrarOtroConcepto can target it.
std::vector<OtroConcepto> OtrosConceptos(TEmpresa& e, const std::string& palbaran, const std::string& nalbaran) {
  std::vector<OtroConcepto> out;
  auto l = e.GetLineas();
  l->SetScope("OC" + noteKey(palbaran, nalbaran));
  for (l->GoTop(); !l->Eof(); l->Skip())
    out.push_back({l->Recno(), l->GetText("DESCRI"), l->GetNumber("CANTIDAD"), l->GetNumber("PRECIO"),
                   l->GetNumber("IMPORTE")});
  return out;
}

namespace {

// Changes the other charges of a note (`change` runs with the line cursor on the line,
// locked) and re-saves the note with the new total.
bool changeCharges(TEmpresa& e, const std::string& palbaran, const std::string& nalbaran, uint32_t recno,
                   const std::function<void(TDbf&)>& change) {
  const std::string nk = noteKey(palbaran, nalbaran);
  auto portes = e.GetClone("PORTES", "NALBARAN");
  if (!portes->Seek(nk)) return false;
  const uint32_t noteRec = portes->Recno();
  auto partes = e.GetPartes();
  const std::string sheetKey = portes->GetText("PERIODO") + portes->GetText("NUMERO");
  if (!partes->Seek(sheetKey)) return false;
  auto lineas = e.GetLineas();
  HeldLocks sheetLock(*partes), noteLock(*portes), lineLock(*lineas);
  // Sheet before note, as in GuardarPorte. A refusal of either lock stops the change before any
  // line is touched.
  if (!sheetLock.Lock(partes->Recno(), sheetKey) || !noteLock.Lock(noteRec, nk)) return false;
  if (recno != 0) {
    if (!lineLock.Lock(recno)) return false;
    // Once locked, an existing line must still carry this note's key; otherwise the change is
    // refused.
    if (lineas->GetText("TIPO") + lineas->GetText("PERIODO") + lineas->GetText("NUMERO") != "OC" + nk) return false;
  }
  // A new line is appended only once everything it needs is held.
  settlements::LiqLock lock(e);
  if (!lock.held()) return false;
  if (recno == 0) {
    if (!lineas->Append(true)) return false;
    // The appended record's lock joins lineLock.
    lineLock.Adopt();
  }
  change(*lineas);
  lineas->Commit();
  // The new OTROS is summed after the line commit, so it reflects the added, changed or deleted
  // line.
  const Decimal otros = sumOtros(*lineas, nk);
  partes->Goto(sheetLock.records().front());
  portes->Goto(noteRec);
  settlements::Liquidador L(e);
  const settlements::ParteLiq s = settlements::LeerParte(*partes);
  // The old contribution comes from the stored BASE, before OTROS and the amounts are rewritten.
  L.Aplicar(false, settlements::AportacionPorte(s, portes->GetNumber("BASE")));
  PorteDatos p = LeerPorteDatos(*portes);
  p.nOtros = otros;
  CalcularPorte(p);
  // Only the amount fields are rewritten; the vehicles, drivers and other note fields stay as
  // stored.
  portes->PutNumber("OTROS", p.nOtros);
  portes->PutNumber("BASE", p.nBase);
  portes->PutNumber("IVA", p.nIva);
  portes->PutNumber("IRPF", p.nIrpf);
  portes->PutNumber("TOTAL", p.nTotal);
  portes->Commit();
  // The sheet values read once serve both the removal and the re-adding.
  L.Aplicar(true, settlements::AportacionPorte(s, p.nBase));
  return true;
}

}  // namespace

bool GuardarOtroConcepto(TEmpresa& e, const std::string& palbaran, const std::string& nalbaran,
                         OtroConcepto& l) {
  // A line without a description is refused before anything is locked.
  if (Blank(l.cDescri)) return false;
  uint32_t written = 0;
  const bool ok = changeCharges(e, palbaran, nalbaran, l.nRecno, [&](TDbf& t) {
    t.PutText("TIPO", "OC");
    t.PutText("PERIODO", Pad(palbaran, 2));
    t.PutText("NUMERO", Pad(nalbaran, 6));
    t.PutText("DESCRI", l.cDescri);
    t.PutNumber("CANTIDAD", l.nCantidad);
    t.PutNumber("PRECIO", l.nPrecio);
    t.PutNumber("IMPORTE", l.nImporte);
    // The record number is captured inside the change, so a new line's number reaches l.nRecno
    // only when the whole change succeeded.
    written = t.Recno();
  });
  if (ok) l.nRecno = written;
  return ok;
}

bool BorrarOtroConcepto(TEmpresa& e, const std::string& palbaran, const std::string& nalbaran, uint32_t recno,
                        bool lPreguntar) {
  // Record 0 is an unsaved line, so there is nothing to delete.
  if (recno == 0) return false;
  if (lPreguntar && !ui().noYes("¿ Desea eliminar esta línea ?")) return false;
  return changeCharges(e, palbaran, nalbaran, recno, [](TDbf& t) { t.Delete(); });
}

}  // namespace korvex::operations
