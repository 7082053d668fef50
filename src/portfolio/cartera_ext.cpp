/*
 * Builds three statement windows over the CARTER effects table: receivables by client, payables by
 * supplier or driver, and effects by company bank. Each derived Initialize opens its tables, adds
 * its columns to PrimerasColumnas, calls Declarar for header and totals, and sets the lookup
 * button. Only then does it run TCartExtracto::Initialize, which needs those controls. Refrescar
 * is the single path from header to grid: BuscaSujeto fills the panels, AcotarEfectos scopes the
 * table by Grupo, code and filter, GetTotales sums the scoped rows, and the base redraws them.
 * EditLin hands a row to a TCartera window and re-syncs when it closes.
 */
#include "portfolio/cartera_ext.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

#include <algorithm>

#include "core/codepage.h"
#include "core/picture.h"
#include "data/empresa.h"
#include "forms/busca.h"
#include "operations/cartera_efectos.h"
#include "portfolio/cartera.h"
#include "listados/dialogos.h"

namespace korvex::portfolio {

using forms::DbfColumn;
using operations::FiltroEfectos;

namespace {

const char* const kImporte = "@EZ 9,999,999,999.99";
const char* const kTotal = "@E 9,999,999,999.99";

QString Texto(const std::string& cp1252) { return QString::fromStdString(cp1252::toUtf8(cp1252)); }

// Trims only the space character, at both ends; an all-blank or empty string gives an empty one.
std::string Recortar(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Fits a code to the six-character key width: "123" becomes "123" plus three spaces, and "1234567"
// becomes "123456". Every Seek on a subject or bank code goes through it.
std::string Pad6(const std::string& s) {
  std::string out = s.substr(0, std::min<size_t>(s.size(), 6));
  out.resize(6, ' ');
  return out;
}

// The label a builder put on the body with this text (the last one).
QLabel* Rotulo(QWidget* body, const QString& text) {
  // Keeps the last label whose text matches, or null when none does. Declarar uses it to hold on
  // to the label Row() made.
  QLabel* found = nullptr;
  for (QLabel* l : body->findChildren<QLabel*>())
    if (l->text() == text) found = l;
  return found;
}

QLabel* Informacion(QWidget* parent, int chars) {
  auto* l = new QLabel(parent);
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QString(chars, 'X')));
  l->setFrameShape(QFrame::StyledPanel);
  return l;
}

}  // namespace

TCartExtracto::TCartExtracto(data::TEmpresa* empresa, QWidget* parent) : forms::TExtracto(empresa, parent) {}

// Only the lookup tables this window opened are non-null (TCartCobrar never opens oProveed or
// oConductor), so each is ended and released only if present, before the base closes its files.
void TCartExtracto::CloseFiles() {
  for (auto* t : {&oClientes, &oProveed, &oConductor, &oBancos})
    if (*t) {
      (*t)->End();
      t->reset();
    }
  forms::TExtracto::CloseFiles();
}

// Five columns shared by the three statements, so the first amount column each one appends is
// index 5, the column AlinearTotales aligns under; the bank statement only gets longer headers.
std::vector<DbfColumn> TCartExtracto::PrimerasColumnas(bool banco) const {
  std::vector<DbfColumn> c;
  c.emplace_back("E", "ESTADO", "!", false, 2);
  c.emplace_back("T", "TIPO", "!", false, 2);
  DbfColumn efecto(banco ? "NºEfecto" : "NºEfec.", "", "", false, 11);
  efecto.value = [](engine::TDbf& t) { return t.GetText("NUMERO") + "/" + t.GetText("PERIODO"); };
  c.push_back(efecto);
  c.emplace_back(banco ? "Fecha Vto" : "F.Vto", "VTO", "", false, 10);
  DbfColumn factura(banco ? "NºFactura" : "NºFact.", "", "", false, 11);
  factura.value = [](engine::TDbf& t) {
    const std::string n = t.GetText("NFACTURA");
    // A blank invoice number gives an empty cell rather than a lone "/" with the period.
    return Recortar(n).empty() ? std::string() : n + "/" + t.GetText("PFACTURA");
  };
  c.push_back(factura);
  return c;
}

std::string TCartExtracto::NombreBanco(const std::string& tipo, const std::string& cliente,
                                       const std::string& codigo) {
  return oBancos ? operations::GETBANCO(*oBancos, tipo, cliente, codigo) : std::string();
}

// Chooses the table by subject type: "CL" clients, "PR" suppliers, "CO" drivers. Any other type, a
// blank code or a code not found yields an empty name rather than a failure.
std::string TCartExtracto::NombreDe(const std::string& tipoSujeto, const std::string& codigo) {
  engine::TDbf* t = tipoSujeto == "CL" ? oClientes.get() : tipoSujeto == "PR" ? oProveed.get()
                                                         : tipoSujeto == "CO" ? oConductor.get()
                                                                              : nullptr;
  if (t == nullptr || Recortar(codigo).empty() || !t->Seek(Pad6(codigo))) return "";
  return Recortar(t->GetText("NOMBRE"));
}

// Lays the header out row by row through the base's Row/Place/EndRow builder, then the grid and a
// totals row; `banco` picks three totals (collect, pay, balance) and different panel widths,
// otherwise there is a single total.
void TCartExtracto::Declarar(const QString& titulo, const QString& sujeto, const QString& info1,
                             const QString& info2, int anchoEstados, std::vector<DbfColumn> columnas,
                             bool banco) {
  setWindowTitle(titulo);
  Row(sujeto);
  oSujeto = Lookup(QString(), "", 6, {}, "@K");
  oSujeto->SetZeroFill(true);
  oNombre = Informacion(oBody, 40);
  Place(QString(), oNombre);
  EndRow();
  oLblSujeto = Rotulo(oBody, sujeto);
  Row(info1);
  oInfo1 = Informacion(oBody, banco ? 40 : 14);
  Place(QString(), oInfo1);
  oInfo2 = Informacion(oBody, banco ? 24 : 30);
  Place(info2, oInfo2);
  EndRow();
  Row("Desde fecha vto");
  oDesde = DateField(QString(), "");
  oHasta = DateField("Hasta  fecha vto", "");
  oEstados = Edit("Estados", "", anchoEstados, "@K!");
  // Pagar and Banco pass width 0; the field then gets room for ten digits plus 16 pixels.
  if (anchoEstados == 0) oEstados->setFixedWidth(oEstados->fontMetrics().horizontalAdvance(QString(10, '0')) + 16);
  EndRow();
  Row("Tipos:");
  const char* tipos[] = {"Contado", "Recibo", "Giro", "Talón", "Pagaré", "Ingreso", "Letra", "Otro"};
  // The check at index i stands for kTiposEfecto[i] in Filtro, so these captions must stay in that
  // order.
  for (size_t i = 0; i < aTipos.size(); ++i) aTipos[i] = Check(QString::fromUtf8(tipos[i]), "");
  EndRow();
  Columns(std::move(columnas), 12);
  auto total = [this](const QString& label) {
    kit::KNumEdit* e = Number(label, "", kTotal);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
  };
  Row(QString());
  espacio_ = new QWidget(oBody);  // sized by AlinearTotales
  espacio_->setFixedWidth(0);
  Place(QString(), espacio_);
  if (banco) {
    oCobrar = total("Totales");
    oPagar = total(QString());
    oSaldo = total("Saldo");
  } else {
    oTotal = total("Total");
  }
  EndRow();
  oKeyField = oSujeto;
}

void TCartExtracto::Initialize() {
  forms::TExtracto::Initialize();
  // Leaving the subject rescopes the grid; the handler answers with Refrescar's result, false when
  // the subject is empty or unknown.
  oSujeto->onExit = [this](QWidget*) { return Refrescar(); };
  // The listing only for those who may list.
  for (QAction* a : oToolbar->actions())
    if (a->text() == "Listado  (F9)") a->setEnabled(Acceder('L', false));
  // Init runs last: it sets header defaults and calls Refrescar, which needs every table and
  // control already in place.
  Init();
}

// Widens the spacer so the first total's right edge meets column 5's right edge. Example: column 5
// ends at x=600 in window coordinates, the first total ends at 480 and the spacer is 30 wide, so
// it becomes 30 + 600 − 480 = 150. Nothing happens before the grid has a model with at least six
// columns.
void TCartExtracto::AlinearTotales() {
  QWidget* primero = oTotal != nullptr ? static_cast<QWidget*>(oTotal) : oCobrar;
  if (espacio_ == nullptr || primero == nullptr || oLineas == nullptr || oLineas->Source() == nullptr) return;
  const int col = 5;  // the first amount column
  if (oLineas->Source()->columnCount() <= col) return;
  // Each total as wide as the column it stands under.
  const int w = oLineas->columnWidth(col);
  for (kit::KNumEdit* e : {oTotal, oCobrar, oSaldo})
    if (e != nullptr && e->width() != w) e->setFixedWidth(w);
  if (oPagar != nullptr && oLineas->Source()->columnCount() > col + 1) oPagar->setFixedWidth(oLineas->columnWidth(col + 1));
  const int derecha =
      oLineas->viewport()->mapTo(this, QPoint(oLineas->columnViewportPosition(col) + oLineas->columnWidth(col), 0)).x();
  const int ahora = primero->mapTo(this, QPoint(w, 0)).x();
  // Clamped at zero: the spacer can only push the totals right.
  const int ancho = std::max(0, espacio_->width() + derecha - ahora);
  if (ancho != espacio_->width()) espacio_->setFixedWidth(ancho);
}

void TCartExtracto::resizeEvent(QResizeEvent* e) {
  forms::TExtracto::resizeEvent(e);
  // After the layout has placed the grid's columns.
  QTimer::singleShot(0, this, [this] { AlinearTotales(); });
}

void TCartExtracto::showEvent(QShowEvent* e) {
  forms::TExtracto::showEvent(e);
  QTimer::singleShot(0, this, [this] { AlinearTotales(); });
}

// ---- header ----------------------------------------------------------------------------

FiltroEfectos TCartExtracto::Filtro() const {
  // Types become the letters of the checked boxes, in kTiposEfecto order; the states text is
  // converted back to CP1252 to match the table's text.
  FiltroEfectos f;
  f.dDesde = oDesde->GetDate();
  f.dHasta = oHasta->GetDate();
  f.cTipos.clear();
  for (size_t i = 0; i < aTipos.size(); ++i)
    if (aTipos[i]->Value()) f.cTipos += operations::kTiposEfecto[i];
  // As typed: a blank is a state to look for, not padding.
  f.cEstados = cp1252::fromUtf8(oEstados->text().toStdString());
  return f;
}

std::string TCartExtracto::Codigo() const { return kit::KEdit::zeroFill(oSujeto->Value(), 6); }

void TCartExtracto::SetSujeto(const std::string& codigo) {
  oSujeto->SetValue(codigo);
  Refrescar();
}

// The subject lookup comes first, so the panels are filled or cleared before the grid changes. A
// blank code clears the name silently, while an unknown one shows "¡ No existe !". In both cases
// the scope gets an empty code. Totals are read after AcotarEfectos because they sum the scoped
// table.
bool TCartExtracto::Refrescar() {
  if (!oTable) return false;
  const bool ok = !Codigo().empty() && BuscaSujeto();
  if (!ok) {
    oNombre->setText(Codigo().empty() ? QString() : QStringLiteral("¡ No existe !"));
    oInfo1->clear();
    oInfo2->clear();
  }
  operations::AcotarEfectos(*oTable, Grupo(), ok ? Codigo() : std::string(), Filtro());
  GetTotales();
  // A qualified call to the base's refresh, not the override below, which would loop back here.
  forms::TExtracto::LineasRefresh();
  return ok;
}

void TCartExtracto::LineasRefresh() { Refrescar(); }

void TCartExtracto::GetTotales() {
  // Each total field exists only on the statement that declared it; Saldo is derived by
  // TotalesEfectos.
  nTotales = operations::GetTotales(*oTable);
  if (oTotal != nullptr) oTotal->SetNumber(nTotales.nTotal);
  if (oCobrar != nullptr) oCobrar->SetNumber(nTotales.nCobrar);
  if (oPagar != nullptr) oPagar->SetNumber(nTotales.nPagar);
  if (oSaldo != nullptr) oSaldo->SetNumber(nTotales.Saldo());
}

void TCartExtracto::Listado() {
  if (bListar && Acceder('L', false)) bListar(oEmpresa, this);
}

void TCartExtracto::Init() {
  oEstados->SetValue("*");
  oDesde->SetDate(Date());
  oHasta->SetDate(Date::today().addDays(30));
  for (kit::KCheck* c : aTipos) c->SetValue(true);
  Refrescar();
}

void TCartExtracto::Load() {
  Refrescar();
  Reset();
}

void TCartExtracto::Navegar(operations::PasoSujeto paso) {
  // The rules pick the neighbouring subject with effects passing the current filter, within this
  // statement's Grupo; it is then shown as if typed.
  const std::string codigo = operations::NavegarSujeto(*oTable, Grupo(), Codigo(), paso, Filtro());
  oSujeto->SetValue(codigo);
  Load();
}

void TCartExtracto::EditLin() {
  // Number, period and record number are read while the cursor is still on the chosen row; the
  // record number is what the close handler looks for.
  if (!oTable || oTable->Eof() || oLineas->RowCount() == 0) return;
  const uint32_t rec = oTable->Recno();
  const std::string numero = oTable->GetText("NUMERO"), periodo = oTable->GetText("PERIODO");
  const bool pago = EsPago();
  auto* w = new TCartera(oEmpresa);
  if (!w->ShowModal()) return;
  // A payable and a receivable may share number and period: the page says which.
  if (pago) w->SetPage(1);
  w->move(mapToGlobal(QPoint(40, 40)));
  w->IrA(numero, periodo);
  // Connected with this window as context, so the handler is dropped if the statement closes
  // first. On close it rescopes and, if the edited record is still among the rows, puts the cursor
  // back on it.
  connect(w, &QObject::destroyed, this, [this, rec] {
    Refrescar();
    for (int row = 0; row < oLineas->RowCount(); ++row)
      if (oSource->Recno(row) == rec) {
        oTable->Goto(rec);
        oLineas->SyncToCursor();
      }
  });
}

// ---- the three statements --------------------------------------------------------------

void TCartCobrar::Initialize() {
  nHelp = 42;
  setObjectName("TCartCobrar");
  bListar = listados::LSTCARTCOBRAR;
  oTable = oEmpresa->GetClone("CARTER", "LIBR_VTO");
  oTable->SetScope(".");
  oClientes = oEmpresa->GetClientes();
  oBancos = oEmpresa->GetBancos();
  std::vector<DbfColumn> c = PrimerasColumnas(false);
  c.emplace_back("Importe", "IMPORTE", kImporte, false, 16);
  DbfColumn domicilio("Domicilio de cobro", "", "", false, 40);
  domicilio.value = [this](engine::TDbf& t) {
    const std::string banco = t.GetText("BANCOCLI");
    return Recortar(banco).empty() ? std::string()
                                   : banco + " " + NombreBanco("C", t.GetText("SUJETO"), banco);
  };
  c.push_back(domicilio);
  Declarar("Efectos a cobrar", "Cliente", "NIF", "Telefono", 1, std::move(c), false);
  oSujeto->onButtonClick = [this] {
    auto t = oEmpresa->GetClientes();
    forms::BUSCACLIENTE(oSujeto, t.get());
  };
  // Base Initialize last: it wires oSujeto, which Declarar has just created.
  TCartExtracto::Initialize();
}

bool TCartCobrar::BuscaSujeto() {
  if (!oClientes->Seek(Pad6(Codigo()))) return false;
  oNombre->setText(Texto(Recortar(oClientes->GetText("NOMBRE"))));
  oInfo1->setText(Texto(Recortar(oClientes->GetText("NIF"))));
  oInfo2->setText(Texto(Recortar(oClientes->GetText("TELEFONO1")) + "  " + Recortar(oClientes->GetText("TELEFONO2"))));
  return true;
}

void TCartPagar::Initialize() {
  nHelp = 43;
  setObjectName("TCartPagar");
  bListar = listados::LSTCARTPAGAR;
  cPrefix = "PR";
  oTable = oEmpresa->GetClone("CARTER", "LIBR_VTO");
  oTable->SetScope(".");
  oProveed = oEmpresa->GetProveed();
  oConductor = oEmpresa->GetConductor();
  oBancos = oEmpresa->GetBancos();
  oTabCtrl1 = new QTabBar(oBody);
  oTabCtrl1->addTab("Proveedores");
  oTabCtrl1->addTab("Conductores");
  oTabCtrl1->setFocusPolicy(Qt::NoFocus);
  oTabCtrl1->setExpanding(false);
  Place(QString(), oTabCtrl1);
  std::vector<DbfColumn> c = PrimerasColumnas(false);
  c.emplace_back("Importe", "IMPORTE", kImporte, false, 16);
  DbfColumn domicilio("Domicilio de cobro", "", "", false, 40);
  domicilio.value = [this](engine::TDbf& t) {
    const std::string banco = t.GetText("BANCO");
    return Recortar(banco).empty() ? std::string() : banco + " " + NombreBanco("B", "", banco);
  };
  c.push_back(domicilio);
  Declarar("Efectos a pagar", "Proveedor", "NIF", "Telefono", 0, std::move(c), false);
  oSujeto->onButtonClick = [this] {
    if (cPrefix == "CO") {
      auto t = oEmpresa->GetConductor();
      forms::BUSCACONDUCTOR(oSujeto, t.get());
    } else {
      auto t = oEmpresa->GetProveed();
      forms::BUSCAPROVEEDOR(oSujeto, t.get());
    }
  };
  connect(oTabCtrl1, &QTabBar::currentChanged, this, [this](int index) { TabCtrl1Change(index); });
  TCartExtracto::Initialize();
}

// A direct call with another index only moves the tab; currentChanged then brings it back here
// with matching indexes, so clicks and calls both run the switch once. It sets cPrefix, which
// Grupo and BuscaSujeto read, then relabels the subject and title and reloads.
void TCartPagar::TabCtrl1Change(int index) {
  if (oTabCtrl1->currentIndex() != index) {
    oTabCtrl1->setCurrentIndex(index);  // comes back here through the signal
    return;
  }
  cPrefix = index == 1 ? "CO" : "PR";
  if (oLblSujeto != nullptr) oLblSujeto->setText(index == 1 ? "Conductor" : "Proveedor");
  setWindowTitle(index == 1 ? "Efectos a pagar por conductor" : "Efectos a pagar por proveedor");
  Load();
}

bool TCartPagar::BuscaSujeto() {
  engine::TDbf& t = cPrefix == "CO" ? *oConductor : *oProveed;
  if (!t.Seek(Pad6(Codigo()))) return false;
  oNombre->setText(Texto(Recortar(t.GetText("NOMBRE"))));
  oInfo1->setText(Texto(Recortar(t.GetText("NIF"))));
  oInfo2->setText(Texto(Recortar(t.GetText("TELEFONO1")) + "  " + Recortar(t.GetText("TELEFONO2"))));
  return true;
}

// Bank statement: ordered by BANCO, with the amount split into a collect and a pay column and the
// drawee named by subject type; EsPago keeps the base's test of CP.
void TCartBanco::Initialize() {
  nHelp = 44;
  setObjectName("TCartBanco");
  bListar = listados::LSTCARTBANCO;
  oTable = oEmpresa->GetClone("CARTER", "BANCO");
  oTable->SetScope(".");
  oClientes = oEmpresa->GetClientes();
  oProveed = oEmpresa->GetProveed();
  oConductor = oEmpresa->GetConductor();
  oBancos = oEmpresa->GetBancos();
  std::vector<DbfColumn> c = PrimerasColumnas(true);
  auto importe = [](bool cobrar) {
    DbfColumn col(cobrar ? "A Cobrar" : "A Pagar", "IMPORTE", kImporte, false, 16);
    col.value = [cobrar](engine::TDbf& t) {
      const bool cliente = t.GetText("TIPOSUJETO") == "CL";
      // A client effect ("CL") fills only the A Cobrar cell; a supplier or driver effect fills
      // only A Pagar.
      return cliente == cobrar ? transform(t.GetNumber("IMPORTE"), kImporte) : std::string();
    };
    return col;
  };
  c.push_back(importe(true));
  c.push_back(importe(false));
  DbfColumn librado("Librado/r", "", "", false, 40);
  librado.value = [this](engine::TDbf& t) {
    const std::string sujeto = t.GetText("SUJETO");
    return sujeto + " " + NombreDe(t.GetText("TIPOSUJETO"), sujeto);
  };
  c.push_back(librado);
  Declarar("Efectos por banco", "Banco", "Oficina", "Cuenta", 0, std::move(c), true);
  oSujeto->onButtonClick = [this] {
    auto t = oEmpresa->GetBancos();
    forms::BUSCABANCO(oSujeto, t.get(), "B");
  };
  TCartExtracto::Initialize();
}

bool TCartBanco::BuscaSujeto() {
  // Type "B", six blanks for the client part, then the padded bank code.
  if (!oBancos->Seek("B" + std::string(6, ' ') + Pad6(Codigo()))) return false;
  oNombre->setText(Texto(Recortar(oBancos->GetText("NOMBRE"))));
  oInfo1->setText(Texto(Recortar(oBancos->GetText("DOMICILIO"))));
  oInfo2->setText(Texto(oBancos->GetText("ENTIDAD") + "-" + oBancos->GetText("OFICINA") + "-" +
                        oBancos->GetText("CTRDIG") + "/" + oBancos->GetText("CUENTA")));
  return true;
}

// ---- entries ---------------------------------------------------------------------------

namespace {

template <typename W>
W* abrir(data::TEmpresa* empresa) {
  // Null for no company, or when Show does not open the window.
  if (empresa == nullptr) return nullptr;
  auto* w = new W(empresa);
  return w->Show() ? w : nullptr;
}

}  // namespace

TCartCobrar* CARTCOBRAR(data::TEmpresa* empresa) { return abrir<TCartCobrar>(empresa); }
TCartPagar* CARTPAGAR(data::TEmpresa* empresa) { return abrir<TCartPagar>(empresa); }
TCartBanco* CARTBANCO(data::TEmpresa* empresa) { return abrir<TCartBanco>(empresa); }

}  // namespace korvex::portfolio
