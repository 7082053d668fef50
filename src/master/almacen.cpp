#include <QHBoxLayout>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "forms/numbering.h"
#include "master/buscar.h"
#include "master/common.h"
#include "master/conceptos.h"
#include "master/cuentas.h"

namespace korvex::master {

Decimal BaseLinea(const Decimal& importe, const Decimal& tipoIva) {
  if (tipoIva.sign() >= 0) return importe;
  return (importe / (Decimal(1) - tipoIva / Decimal(100))).round(2);
}

Decimal TotalLinea(const Decimal& importe, const Decimal& tipoIva) {
  if (tipoIva.sign() < 0) return importe;
  return (importe * (Decimal(1) + tipoIva / Decimal(100))).round(2);
}

Decimal ImporteLinea(const Decimal& cantidad, const Decimal& precio, const Decimal& dto) {
  return (cantidad * precio * (Decimal(1) - dto / Decimal(100))).round(2);
}

namespace {

// Line columns: their order is used by SaveLin.
enum Col { kConcepto, kDescri, kCantidad, kPrecio, kDto, kImporte, kTipoIva };
const char* const kPics[] = {"@K ######", "@K", "@EZ 9,999,999.99", "@EZ 999,999.9999", "@EZ 999.99",
                             "@EZ 9,999,999.99", "@EZ 999.99"};
const char* const kNames[] = {"Código", "Descripción", "Cantidad", "Precio", "%Dto", "Importe", "%IVA"};

}  // namespace

TAlmacen::~TAlmacen() {
  if (!lFilesClosed) {
    lFilesClosed = true;
    TAlmacen::CloseFiles();
  }
}

void TAlmacen::Initialize() {
  nHelp = 21;
  setWindowTitle("Albaranes de compra");
  setObjectName("TAlmacen");
  oTable = oEmpresa->GetCompras();
  oTable2 = oEmpresa->GetLineas();
  oProveedores = oEmpresa->GetProveed();
  oConceptos = oEmpresa->GetConceptos();
  cPrefix = "AL";
  cLinePrefix = "AL";
  Fixed("TIPO", "AL");
  DocKey("Nº Documento", [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaEntradas(Periodo()), e); });
  oFecha = DateField("Fecha", "FECHA");
  Row("Proveedor");
  oCodPro = Lookup("", "CODPRO", 6, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaProveedores(), e); },
                   "@K ######");
  oNombreProveedor = NombreAlLado(this);
  EndRow();
  oCodPro->SetZeroFill(true);
  oCodPro->onExit = [this](QWidget*) { return ValidProveedor(); };
  std::vector<forms::DbfColumn> cols;
  const char* fields[] = {"CONCEPTO", "DESCRI", "CANTIDAD", "PRECIO", "DTO", "IMPORTE", "TIPOIVA"};
  for (int i = 0; i < 7; ++i) {
    forms::DbfColumn c;
    c.header = QString::fromUtf8(kNames[i]);
    c.field = fields[i];
    c.picture = kPics[i];
    c.editable = true;
    c.width = i == kDescri ? 30 : 0;
    cols.push_back(std::move(c));
  }
  Lines(cols, 10);
  Row("Base Imp.");
  auto total = [this](const QString& label) {
    auto* l = new QLabel(this);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance("9.999.999,99") + 12);
    Place(label, l);
    return l;
  };
  oBase = total("");
  oIva = total("I.V.A.");
  oTotal = total("Total  €");
  EndRow();
  oTotal->setStyleSheet("color: blue; font-weight: bold;");
  setMinimumWidth(820);
  TDocForm::Initialize();
  ListadoPendiente(this);
}

void TAlmacen::ShowTotals() {
  if (oBase == nullptr) return;
  oBase->setText(QString::fromStdString(cp1252::toUtf8(Trim(transform(nBase, "@EZ 9,999,999.99")))));
  oIva->setText(QString::fromStdString(cp1252::toUtf8(Trim(transform(nIVA, "@EZ 9,999,999.99")))));
  oTotal->setText(QString::fromStdString(cp1252::toUtf8(Trim(transform(nTotal, "@EZ 9,999,999.99")))));
}

bool TAlmacen::ValidProveedor() {
  MostrarNombre(oNombreProveedor, NombrePorCodigo(*oProveedores, oCodPro->Value()));
  if (ExisteClave(*oProveedores, oCodPro->Value())) return true;
  ui().alert(oCodPro->Value().empty() ? "Falta el proveedor del albarán." : "El proveedor no existe.");
  return false;
}

void TAlmacen::Init() {
  TDocForm::Init();
  oFecha->SetDate(Date::today());
  oCodPro->SetValue("");
  nBase = nIVA = nTotal = Decimal();
  ShowTotals();
  MostrarNombre(oNombreProveedor, "");
}

void TAlmacen::Load() {
  nBase = nIVA = nTotal = Decimal();
  TDocForm::Load();
  MostrarNombre(oNombreProveedor, NombrePorCodigo(*oProveedores, oCodPro->Value()));
  GetTotales();
}

void TAlmacen::SaveCab() { TDocForm::SaveCab(); }

void TAlmacen::UpdateLines() {
  engine::TDbf& l = *oTable2;
  const std::string key = LinesKey();
  const bool eof = l.Eof();
  const uint32_t rec = l.Recno();
  const Date fecha = Table().GetDate("FECHA");
  const std::string codpro = Table().GetText("CODPRO");
  l.SetScope(key);
  for (l.GoTop(); !l.Eof(); l.Skip()) {
    if (!l.RegLock(true)) continue;
    l.PutDate("FECHA", fecha);
    l.PutText("CODPRO", codpro);
    l.Commit();
    l.RegUnlock(true);
  }
  if (!eof) l.Goto(rec);
}

void TAlmacen::GetTotales() {
  nBase = nTotal = Decimal();
  if (oTable2 && oTable2->lOpened) {
    engine::TDbf& l = *oTable2;
    const bool eof = l.Eof();
    const uint32_t rec = l.Recno();
    l.SetScope(LinesKey());
    for (l.GoTop(); !l.Eof(); l.Skip()) {
      nBase += BaseLinea(l.GetNumber("IMPORTE"), l.GetNumber("TIPOIVA"));
      nTotal += TotalLinea(l.GetNumber("IMPORTE"), l.GetNumber("TIPOIVA"));
    }
    if (!eof) l.Goto(rec);
  }
  nIVA = nTotal - nBase;
  ShowTotals();
}

void TAlmacen::ActuCab() {
  ShowTotals();
  engine::TDbf& t = Table();
  if (!t.Seek(cPrefix + CurrentKey())) return;
  if (!t.RegLock(true)) return;
  t.PutNumber("BASE", nBase);
  t.PutNumber("IVA", nIVA);
  t.PutNumber("TOTAL", nTotal);
  t.Commit();
  t.RegUnlock(true);
}

bool TAlmacen::SaveLin(kit::KBrowse& grid, int nNewRecord) {
  // The row's values, checked before anything is written.
  std::string concepto = kit::KEdit::zeroFill(Trim(grid.ValueCp(kConcepto)), 6);
  if (concepto.empty() || !ExisteClave(*oConceptos, concepto)) {
    ui().alert(concepto.empty() ? "Falta el código del concepto." : "El concepto \"" + concepto + "\" no existe.");
    return false;
  }
  Decimal n[7];
  for (int c = kCantidad; c <= kTipoIva; ++c) {
    auto v = parseNumber(grid.ValueCp(c), kPics[c]);
    if (!v || !CabeEnPicture(*v, kPics[c])) {
      ui().alert(std::string("El valor de \"") + kNames[c] + "\" no es válido o es demasiado grande.");
      return false;
    }
    n[c] = *v;
  }
  if (!BeginLine(grid, nNewRecord)) return false;
  engine::TDbf& l = *oTable2;
  const bool sameConcept = nNewRecord == 0 && Trim(l.GetText("CONCEPTO")) == concepto;
  Decimal oldBase, oldTotal;
  if (nNewRecord == 0) {
    oldBase = BaseLinea(l.GetNumber("IMPORTE"), l.GetNumber("TIPOIVA"));
    oldTotal = TotalLinea(l.GetNumber("IMPORTE"), l.GetNumber("TIPOIVA"));
    oEmpresa->ActuStock("EN", false, l.GetText("CONCEPTO"), l.GetDate("FECHA"), l.GetNumber("CANTIDAD"),
                        l.GetNumber("IMPORTE"));
  }
  // The concept's name and last price fill what the row leaves empty.
  std::string descri = grid.ValueCp(kDescri);
  oConceptos->Seek(concepto);
  if (!(sameConcept && !Trim(descri).empty()) && Trim(descri).empty()) descri = oConceptos->GetText("NOMBRE");
  if (n[kPrecio].isZero() && !sameConcept) n[kPrecio] = oConceptos->GetNumber("PREULCOM");
  // An amount typed with no price gives the price; otherwise the amount follows
  // quantity, price and discount.
  if (n[kPrecio].isZero() && !n[kImporte].isZero() && !n[kCantidad].isZero() && n[kDto] < Decimal(100))
    n[kPrecio] = (n[kImporte] / ((Decimal(1) - n[kDto] / Decimal(100)) * n[kCantidad])).round(3);
  else
    n[kImporte] = ImporteLinea(n[kCantidad], n[kPrecio], n[kDto]);
  l.PutText("CONCEPTO", concepto);
  l.PutText("DESCRI", descri);
  l.PutNumber("CANTIDAD", n[kCantidad]);
  l.PutNumber("PRECIO", n[kPrecio]);
  l.PutNumber("DTO", n[kDto]);
  l.PutNumber("IMPORTE", n[kImporte]);
  l.PutNumber("TIPOIVA", n[kTipoIva]);
  l.PutDate("FECHA", oFecha->GetDate());
  l.PutText("CODPRO", oCodPro->Value());
  oEmpresa->ActuStock("EN", true, concepto, oFecha->GetDate(), n[kCantidad], n[kImporte]);
  EndLine(nNewRecord);
  nBase += BaseLinea(n[kImporte], n[kTipoIva]) - oldBase;
  nTotal += TotalLinea(n[kImporte], n[kTipoIva]) - oldTotal;
  nIVA = nTotal - nBase;
  ActuCab();
  return true;
}

void TAlmacen::BorraLin() {
  engine::TDbf& l = *oTable2;
  oEmpresa->ActuStock("EN", false, l.GetText("CONCEPTO"), l.GetDate("FECHA"), l.GetNumber("CANTIDAD"),
                      l.GetNumber("IMPORTE"));
  nBase -= BaseLinea(l.GetNumber("IMPORTE"), l.GetNumber("TIPOIVA"));
  nTotal -= TotalLinea(l.GetNumber("IMPORTE"), l.GetNumber("TIPOIVA"));
  nIVA = nTotal - nBase;
  l.Delete();
  ActuCab();
}

void TAlmacen::CloseFiles() {
  for (auto* t : {&oProveedores, &oConceptos})
    if (*t) {
      (*t)->End();
      t->reset();
    }
  TDocForm::CloseFiles();
}

}  // namespace korvex::master
