/*
 * Implements the store-entry line rule and the save and delete of entry lines, keeping each line's
 * stock movement and its header totals in step. Every operation finds the header by the key
 * "AL"+period+number on order NUMERO. It then locks the line, the header and the concepts involved
 * through HeldLocks, and a refused lock returns false before any write. Writes follow a fixed
 * order: the stored movement is withdrawn through movimiento, the line is written or deleted, the
 * new movement is applied, and totales re-sums the header. Cursor lets each operation use the
 * caller's cursor, so the caller's own locks nest, or a private one.
 */
#include "operations/almacen_rules.h"

#include <algorithm>
#include <memory>

#include "core/ui.h"
#include "data/numbering.h"
#include "operations/rules_util.h"

namespace korvex::operations {

namespace {

const Decimal kCien = 100;

// The same string is sought on the header's order NUMERO and compared with TIPO+PERIODO+NUMERO of
// a line, so a line belongs to an entry exactly when its three fields concatenate to it.
std::string entryKey(const std::string& periodo, const std::string& numero) {
  return "AL" + Pad(periodo, 2) + Pad(numero, 6);
}

// Keeps the record number as well, so a line read here can be found again with Goto; the text
// fields are taken as stored, untrimmed.
LineaEntrada readLine(TDbf& t) {
  LineaEntrada l;
  l.nRecno = t.Recno();
  l.cConcepto = t.GetText("CONCEPTO");
  l.cDescri = t.GetText("DESCRI");
  l.nCantidad = t.GetNumber("CANTIDAD");
  l.nPrecio = t.GetNumber("PRECIO");
  l.nDto = t.GetNumber("DTO");
  l.nImporte = t.GetNumber("IMPORTE");
  l.nTipoIva = t.GetNumber("TIPOIVA");
  return l;
}

// The stored movement of the current line on its concept.
bool movimiento(TEmpresa& e, TDbf& l, bool lAlta) {
  // Callers pass lAlta false on the stored figures before they are overwritten or deleted, and
  // true on the newly written ones.
  return e.ActuStock("EN", lAlta, l.GetText("CONCEPTO"), l.GetDate("FECHA"), l.GetNumber("CANTIDAD"),
                     l.GetNumber("IMPORTE"));
}

// Locks, on the company's concept cursor (the one ActuStock moves figures through, so
// that its own lock nests in these), every existing concept of `codes`.
bool lockConcepts(TEmpresa& e, HeldLocks& held, const std::vector<std::string>& codes) {
  // Codes that are blank or not found are skipped. A record already held (the old and new concept
  // being the same) is not locked twice. The loop stops at the first refusal.
  TDbf& c = *e.oConceptos;
  const std::string previous = c.OrdSetFocus("CODIGO");
  bool ok = true;
  for (const std::string& code : codes) {
    if (Blank(code) || !c.Seek(Pad(code, 6))) continue;
    const uint32_t r = c.Recno();
    const auto& done = held.records();
    if (std::find(done.begin(), done.end(), r) != done.end()) continue;
    if (!held.Lock(r)) {
      ok = false;
      break;
    }
  }
  // The previous order is restored on both the success and the refusal path, so the company
  // cursor's order is left as it was.
  c.OrdSetFocus(previous);
  return ok;
}

// BASE, IVA and TOTAL of the header (cursor on it, locked) := the sums of its lines.
void totales(TEmpresa& e, TDbf& compras, const std::string& key) {
  auto l = e.GetLineas();
  l->SetScope(key);
  Decimal base, total;
  for (l->GoTop(); !l->Eof(); l->Skip()) {
    base += BaseLinea(l->GetNumber("IMPORTE"), l->GetNumber("TIPOIVA"));
    total += TotalLinea(l->GetNumber("IMPORTE"), l->GetNumber("TIPOIVA"));
  }
  compras.PutNumber("BASE", base);
  // IVA is taken as the difference, so BASE+IVA always equals TOTAL exactly, with no separate
  // rounding.
  compras.PutNumber("IVA", total - base);
  compras.PutNumber("TOTAL", total);
  compras.Commit();
}

// The caller's cursor, or a private one on the same table.
struct Cursor {
  // `mine` is declared before `t`, so it is initialised first and `*mine` is valid when `t` binds
  // to it. When the caller gives a cursor, `fresh` is dropped and `mine` stays null.
  Cursor(TDbf* own, std::unique_ptr<TDbf> fresh) : mine(own == nullptr ? std::move(fresh) : nullptr),
                                                   t(own != nullptr ? *own : *mine) {}
  std::unique_ptr<TDbf> mine;
  TDbf& t;
};

}  // namespace

// A negative rate means the amount includes VAT, so the base is taken out of it: 121 at -21 gives
// 121/1.21 = 100.00. A zero or positive rate returns the amount unchanged.
Decimal BaseLinea(const Decimal& importe, const Decimal& tipoIva) {
  if (tipoIva.sign() >= 0) return importe;
  return (importe / (Decimal(1) - tipoIva / kCien)).round(2);
}

// 100 at 21 gives 100 x 1.21 = 121.00. A negative rate means the amount already is the total.
Decimal TotalLinea(const Decimal& importe, const Decimal& tipoIva) {
  if (tipoIva.sign() < 0) return importe;
  return (importe * (Decimal(1) + tipoIva / kCien)).round(2);
}

// 3 x 10.50 with a 10 discount gives 31.50 x 0.90 = 28.35.
Decimal ImporteLinea(const Decimal& cantidad, const Decimal& precio, const Decimal& dto) {
  return (cantidad * precio * (Decimal(1) - dto / kCien)).round(2);
}

void ValidCeldaEntrada(LineaEntrada& l, CeldaEntrada dejada, const std::set<CeldaEntrada>& tecleadas,
                       const LineaEntrada* guardada, const std::string& nombre, const Decimal& preUlCom) {
  // A cell counts as free when the clerk did not type in it during this edit.
  auto libre = [&](CeldaEntrada c) { return tecleadas.count(c) == 0; };
  if (dejada == CeldaEntrada::kConcepto) {
    // Codes are compared trimmed and padded to 6, so differences in blanks do not count as a
    // concept change.
    const bool mismo = guardada != nullptr && Pad(Trim(guardada->cConcepto), 6) == Pad(Trim(l.cConcepto), 6);
    if (libre(CeldaEntrada::kDescri) && !(mismo && !Blank(l.cDescri))) l.cDescri = nombre;
    if (libre(CeldaEntrada::kPrecio) && !(mismo && !l.nPrecio.isZero())) l.nPrecio = preUlCom;
    return;
  }
  // Leaving the description derives nothing. A line with both quantity and price at zero is also
  // left alone.
  if (dejada == CeldaEntrada::kDescri || (l.nCantidad.isZero() && l.nPrecio.isZero())) return;
  const Decimal neto = Decimal(1) - l.nDto / kCien;
  if (dejada != CeldaEntrada::kImporte) {
    if (libre(CeldaEntrada::kImporte)) l.nImporte = ImporteLinea(l.nCantidad, l.nPrecio, l.nDto);
  } else if (l.nPrecio.isZero()) {
    // The price is rounded to 3 decimals: amount 90, quantity 10 and discount 10 give 90/(0.9 x
    // 10) = 10.000. A discount of 100 or more gives no price.
    if (libre(CeldaEntrada::kPrecio) && !l.nCantidad.isZero() && neto.sign() > 0)
      l.nPrecio = (l.nImporte / (neto * l.nCantidad)).round(3);
  } else if (libre(CeldaEntrada::kCantidad) && neto.sign() > 0) {
    // The price is non-zero here, because a zero price was handled in the branch above.
    l.nCantidad = (l.nImporte / (neto * l.nPrecio)).round(3);
  }
}

void CompletarLineaEntrada(LineaEntrada& l, const LineaEntrada* previa, const std::string& nombre,
                           const Decimal& preUlCom) {
  if (Blank(l.cDescri)) l.cDescri = nombre;
  // "Typed": changed against the stored line, or, on a new line, not left blank.
  auto typed = [&](const Decimal& now, const Decimal LineaEntrada::*field) {
    // Takes a pointer to a member, so one test serves every numeric field of the stored line.
    return previa != nullptr ? now != previa->*field : !now.isZero();
  };
  const bool cantidadTecleada = typed(l.nCantidad, &LineaEntrada::nCantidad);
  const bool importeTecleado = typed(l.nImporte, &LineaEntrada::nImporte);
  bool factores = cantidadTecleada || typed(l.nPrecio, &LineaEntrada::nPrecio) || typed(l.nDto, &LineaEntrada::nDto);
  // Filling the price from the last purchase counts as a change of the factors, so a new line with
  // quantity 5 and no price at 2.40 gets amount 12.00.
  if (l.nPrecio.isZero() && !preUlCom.isZero()) {
    l.nPrecio = preUlCom;
    factores = true;
  }
  const Decimal neto = Decimal(1) - l.nDto / kCien;
  // A typed amount wins: it is never recomputed, and only the missing price or quantity is derived
  // from it.
  if (importeTecleado) {
    if (neto.sign() <= 0) return;
    if (l.nPrecio.isZero()) {
      if (!l.nCantidad.isZero()) l.nPrecio = (l.nImporte / (neto * l.nCantidad)).round(3);
    } else if (!cantidadTecleada) {
      l.nCantidad = (l.nImporte / (neto * l.nPrecio)).round(3);
    }
    return;
  }
  if (factores && !(l.nCantidad.isZero() && l.nPrecio.isZero())) l.nImporte = ImporteLinea(l.nCantidad, l.nPrecio, l.nDto);
}

std::vector<LineaEntrada> LineasEntrada(TEmpresa& e, const std::string& periodo, const std::string& numero) {
  std::vector<LineaEntrada> out;
  auto t = e.GetLineas();
  t->SetScope(entryKey(periodo, numero));
  for (t->GoTop(); !t->Eof(); t->Skip()) out.push_back(readLine(*t));
  return out;
}

std::optional<LineaEntrada> LeerLineaEntrada(TEmpresa& e, uint32_t recno) {
  auto t = e.GetLineas();
  t->Goto(recno);
  // Returns nothing for record 0, a position past the end, a deleted record, or a line of any kind
  // other than "AL".
  if (recno == 0 || t->Eof() || t->Deleted() || t->GetText("TIPO") != "AL") return std::nullopt;
  return readLine(*t);
}

bool GuardarLineaEntrada(TEmpresa& e, const EntradaCab& h, LineaEntrada& l, TDbf* compras, TDbf* lineas,
                         const std::function<bool(TDbf&)>& numerar) {
  const std::string concepto = Pad(Trim(l.cConcepto), 6);
  auto concep = e.GetConceptos();
  // Checked before anything is located or locked, so a bad code costs no locks.
  if (Blank(concepto) || !concep->Seek(concepto)) {
    ui().alert(Blank(concepto) ? "Falta el código del concepto." : "El concepto \"" + Trim(concepto) + "\" no existe.");
    return false;
  }
  // The code is normalised back into the caller's line, so it is written padded to 6.
  l.cConcepto = concepto;
  const std::string key = entryKey(h.cPeriodo, h.cNumero);
  Cursor cab(compras, e.GetCompras());
  cab.t.OrdSetFocus("NUMERO");
  if (!cab.t.Seek(key)) return false;
  const uint32_t headRec = cab.t.Recno();
  Cursor lin(lineas, e.GetLineas());
  HeldLocks lineLock(lin.t), headLock(cab.t), conceptLocks(*e.oConceptos);

  std::optional<LineaEntrada> previa;
  // For an existing line, the line lock comes first. The line is then checked to still belong to
  // this entry, and its stored values are read under that lock.
  if (l.nRecno != 0) {
    if (!lineLock.Lock(l.nRecno)) return false;
    if (lin.t.GetText("TIPO") + lin.t.GetText("PERIODO") + lin.t.GetText("NUMERO") != key) return false;
    previa = readLine(lin.t);
  }
  // Completion uses the stored line, so fields are "typed" only when they differ from what is
  // stored.
  CompletarLineaEntrada(l, previa ? &*previa : nullptr, concep->GetText("NOMBRE"), concep->GetNumber("PREULCOM"));
  if (!headLock.Lock(headRec)) return false;
  // Both the old concept (for the withdrawn movement) and the new one (for the added movement) are
  // locked before any write.
  if (!lockConcepts(e, conceptLocks, {previa ? previa->cConcepto : std::string(), concepto})) return false;

  // Everything is held: from here on every step succeeds.
  if (l.nRecno == 0) {
    if (!lin.t.Append(true)) return false;
    lineLock.Adopt();
    // The new record number goes back into the caller's line, so a later save of it updates this
    // record.
    l.nRecno = lin.t.Recno();
    // The key fields are committed before the figures, so the new record already lies within the
    // entry's scope.
    lin.t.PutText("TIPO", "AL");
    lin.t.PutText("PERIODO", Pad(h.cPeriodo, 2));
    lin.t.PutText("NUMERO", Pad(h.cNumero, 6));
    lin.t.Commit();
  } else {
    // Withdraws the movement of the stored figures before they are overwritten. The cursor is then
    // put back on the line so that the writes below land on it.
    movimiento(e, lin.t, false);
    lin.t.Goto(l.nRecno);
  }
  lin.t.PutDate("FECHA", h.dFecha);
  lin.t.PutText("CODPRO", h.cCodPro);
  lin.t.PutText("CONCEPTO", l.cConcepto);
  lin.t.PutText("DESCRI", l.cDescri);
  lin.t.PutNumber("CANTIDAD", l.nCantidad);
  lin.t.PutNumber("PRECIO", l.nPrecio);
  lin.t.PutNumber("DTO", l.nDto);
  lin.t.PutNumber("IMPORTE", l.nImporte);
  lin.t.PutNumber("TIPOIVA", l.nTipoIva);
  lin.t.Commit();
  if (!previa) {
    // A line that cannot take its place among the others (one of them is being edited
    // elsewhere) still gets a number of its own, after the last, never a blank one.
    if (!numerar || !numerar(lin.t)) {
      long long last = 0;
      auto others = e.GetLineas();
      others->SetScope(key);
      for (others->GoTop(); !others->Eof(); others->Skip())
        if (others->Recno() != l.nRecno) last = std::max(last, data::CodeValue(others->GetText("NLINEA")));
      lin.t.Goto(l.nRecno);
      lin.t.PutText("NLINEA", data::ZeroFilled(last + 2, 6));
    }
    lin.t.Goto(l.nRecno);
    lin.t.Commit();
  }
  // The new movement is applied on the record as just written, after the optional renumbering.
  movimiento(e, lin.t, true);
  cab.t.Goto(headRec);
  totales(e, cab.t, key);
  lineLock.Release();
  // Leaves the caller's cursor on the saved line.
  lin.t.Goto(l.nRecno);
  return true;
}

bool BorrarLineaEntrada(TEmpresa& e, const EntradaCab& h, uint32_t recno, TDbf* compras, TDbf* lineas) {
  const std::string key = entryKey(h.cPeriodo, h.cNumero);
  Cursor cab(compras, e.GetCompras());
  cab.t.OrdSetFocus("NUMERO");
  if (recno == 0 || !cab.t.Seek(key)) return false;
  const uint32_t headRec = cab.t.Recno();
  Cursor lin(lineas, e.GetLineas());
  HeldLocks lineLock(lin.t), headLock(cab.t), conceptLocks(*e.oConceptos);
  if (!lineLock.Lock(recno)) return false;
  if (lin.t.GetText("TIPO") + lin.t.GetText("PERIODO") + lin.t.GetText("NUMERO") != key) return false;
  // The lock order is line, then header, then concept, the same order the save uses.
  if (!headLock.Lock(headRec) || !lockConcepts(e, conceptLocks, {lin.t.GetText("CONCEPTO")})) return false;
  lin.t.Goto(recno);
  // The movement is withdrawn before the deletion, while the line's figures can still be read.
  movimiento(e, lin.t, false);
  lin.t.Goto(recno);
  lin.t.Delete();
  lin.t.Commit();
  cab.t.Goto(headRec);
  totales(e, cab.t, key);
  return true;
}

bool BorrarEntrada(TEmpresa& e, const std::string& periodo, const std::string& numero, TDbf* compras,
                   TDbf* lineas) {
  const std::string key = entryKey(periodo, numero);
  Cursor cab(compras, e.GetCompras());
  cab.t.OrdSetFocus("NUMERO");
  if (!cab.t.Seek(key)) return false;
  const uint32_t headRec = cab.t.Recno();
  Cursor lin(lineas, e.GetLineas());
  // Here the header is locked first and then every line, and each line's concept code is collected
  // for the concept locks.
  HeldLocks headLock(cab.t), lineLocks(lin.t), conceptLocks(*e.oConceptos);
  if (!headLock.Lock(headRec)) return false;
  std::vector<uint32_t> lines;
  {
    auto all = e.GetLineas();  // the caller's cursor keeps its scope
    lines = RecnosInScope(*all, key);
  }
  std::vector<std::string> codes;
  for (uint32_t r : lines) {
    if (!lineLocks.Lock(r)) return false;
    codes.push_back(lin.t.GetText("CONCEPTO"));
  }
  if (!lockConcepts(e, conceptLocks, codes)) return false;
  // Each line's movement is withdrawn before it is deleted. The lines are committed together, and
  // the header is deleted last.
  for (uint32_t r : lines) {
    lin.t.Goto(r);
    movimiento(e, lin.t, false);
    lin.t.Goto(r);
    lin.t.Delete();
  }
  lin.t.Commit();
  cab.t.Goto(headRec);
  cab.t.Delete();
  cab.t.Commit();
  return true;
}

}  // namespace korvex::operations
