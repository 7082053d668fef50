/*
 * Shows one vehicle's settlement for one month: a grid with one row per cost group (cash, credit,
 * total and per kilometre) and, below it, total costs, income and profit. The month and vehicle
 * fields drive Load, which recalculates a month first when it has no record or is marked as stale.
 * Navigation walks the months that have settlement records, and the figures are read again
 * whenever the window is brought forward. abrirLiquidacion keeps one window for trucks and one for
 * trailers.
 */
#include "opwindows/liquidac_wnd.h"

#include "analisis/explotacion_dlg.h"

#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <QEvent>
#include <QLabel>
#include <QPointer>

#include "core/picture.h"
#include "forms/busca.h"
#include "opwindows/opcommon.h"
#include "settlements/liquidac.h"

namespace korvex::opwindows {

namespace {
constexpr const char* kImporte = "@EZ 99,999,999.99";
constexpr const char* kPorKm = "@EZ 999,999.9999";

QString Num(const Decimal& d, const char* picture) { return Q(transform(d, picture)); }
// Rounded to 4 decimals, e.g. 1500 over 1200 km gives 1.25.
Decimal PorKm(const Decimal& importe, const Decimal& kms) { return (importe / kms).round(4); }
}  // namespace

TLiquidac::TLiquidac(data::TEmpresa* empresa, QWidget* parent) : TForm(empresa, parent) {}
TLiquidac::~TLiquidac() { delete oLineas; }  // before the rows it shows

void TLiquidac::Initialize() {
  setWindowTitle("Liquidación de camiones");
  nHelp = 5022;
  AddButton("BFIRST", "Primer mes", [this] { Primero(); });
  AddButton("BPRIOR", "Mes anterior  (Re.Pag)", [this] { Anterior(); });
  AddButton("BNEXT", "Mes siguiente  (Av.Pag)", [this] { Siguiente(); });
  AddButton("BLAST", "Último mes", [this] { Ultimo(); });
  AddSeparator();
  AddButton("Recalcular", "Recalcular los datos  (F5)", [this] { Recalcular(); });
  AddButton("BLIST", "Listado (F9)", [this] { Listado(); });

  Row("Mes");
  oMes = new kit::KEdit(oBody, 7, "@K 99/9999");
  oMes->setMaximumWidth(90);
  oMes->setToolTip("Mes y año: MM/AAAA");
  Place("", oMes);
  oMes->onExit = [this](QWidget*) { return MesExit(); };
  // A month typed in full (MM/AAAA, 7 characters) loads at once, without waiting for the field to
  // be left.
  oMes->onChange = [this] {
    if (oMes->Value().size() == 7) MesExit();
  };
  oCamion = new kit::KButtonEdit(oBody, 4, "@K ####");
  CodeField(oCamion, 4);
  oCamion->setMaximumWidth(90);
  oCamion->onButtonClick = [this] { forms::BUSCACAMION(oCamion, nullptr, cTipo); };
  oCamion->onExit = [this](QWidget*) { return CamionExit(); };
  auto* l = new QLabel("   Camión", oBody);
  labelCamion_ = l;
  Place("", l);
  Place("", oCamion);
  oMatricula = Display(oBody, 14);
  Place("", oMatricula);
  oKms = NumDisplay(oBody, "@EZ 9,999,999");
  Place("Kms", oKms);
  EndRow();

  source_ = std::make_unique<kit::ArraySource>(
      std::vector<QString>{"Concepto", "Contado", "Crédito", "Total", "Eur/Km"});
  oLineas = new kit::KBrowse(oBody);
  oLineas->SetSource(source_.get());
  oLineas->setFocusPolicy(Qt::NoFocus);
  // Every group and every column in sight when the window opens.
  oLineas->setMinimumSize(190 + 4 * 125 + 40, oLineas->verticalHeader()->defaultSectionSize() * 14 + 32);
  Place("", oLineas, true);

  // Builds one totals row. A null slot gets an invisible placeholder as wide as a figure, so the
  // figures that follow line up under the grid's columns.
  auto totals = [&](const QString& label, kit::KNumEdit** a, kit::KNumEdit** b, kit::KNumEdit** c,
                    kit::KNumEdit** d) {
    Row(label);
    // Income and profit line up under "Total": empty slots keep the columns.
    for (auto** p : {a, b, c}) {
      if (p != nullptr) {
        *p = NumDisplay(oBody, kImporte);
        Place("", *p);
      } else {
        auto* gap = NumDisplay(oBody, kImporte);
        gap->setVisible(false);
        auto* holder = new QWidget(oBody);
        holder->setFixedWidth(gap->minimumWidth());
        Place("", holder);
      }
    }
    *d = NumDisplay(oBody, kPorKm);
    Place("", *d);
    EndRow();
  };
  totals("Total gastos", &oContado, &oCredito, &oTotal, &oTotalKm);
  totals("Ingresos", nullptr, nullptr, &oIngresos, &oIngresosKm);
  totals("Beneficio/Pérdida", nullptr, nullptr, &oBeneficio, &oBeneficioKm);
  oBeneficio->setStyleSheet("QLineEdit { background: palette(window); color: #1040b0; font-weight: bold; }");

  const Date hoy = Date::today();
  // The window starts on the current month and applies the kind set in cTipo before it was shown.
  cMes = settlements::MesDe(hoy);
  SetTipo(cTipo[0]);
  wireKeys();
}

// Any kind other than 'R' is treated as a truck. This sets the title, the code label and the help
// topic.
void TLiquidac::SetTipo(char tipo) {
  cTipo = std::string(1, tipo == 'R' ? 'R' : 'C');
  const bool rem = cTipo == "R";
  setWindowTitle(rem ? "Liquidación de remolques" : "Liquidación de camiones");
  if (auto* l = qobject_cast<QLabel*>(labelCamion_)) l->setText(rem ? "Remolque" : "   Camión");
  nHelp = rem ? 5032 : 5022;
}

// cMes is year then month (six characters). The field shows it as MM/AAAA, and any other length
// leaves the field as it is.
void TLiquidac::SetMes(const std::string& yyyymm) {
  cMes = yyyymm;
  if (oMes != nullptr && cMes.size() == 6) oMes->SetValue(cMes.substr(4, 2) + "/" + cMes.substr(0, 4));
}

void TLiquidac::SetCamion(const std::string& codigo) {
  // The code is zero-filled to 4, e.g. "12" becomes "0012". A vehicle with no settlement record
  // for the month is recalculated first, so Load always has figures to read.
  cCamion = PadTo(kit::KEdit::zeroFill(Trimmed(codigo), 4), 4);
  oCamion->SetValue(cCamion);
  oMatricula->SetValue(Campo(*oEmpresa, "CAMION", "CODIGO", cTipo + cCamion, "MATRICULA"));
  auto liq = oEmpresa->GetLiquid();
  if (!Trimmed(cCamion).empty() && !liq->Seek(cTipo + cCamion + cMes)) settlements::Recalcular(*oEmpresa, cTipo, cCamion, cMes);
  Load();
}

// An unknown code is refused and its plate cleared. A blank code is accepted and, when it differs
// from the current one, empties the window.
bool TLiquidac::CamionExit() {
  const std::string code = PadTo(kit::KEdit::zeroFill(oCamion->Value(), 4), 4);
  if (!Trimmed(code).empty() && !Existe(*oEmpresa, "CAMION", "CODIGO", cTipo + code)) {
    oMatricula->SetValue("");
    return false;
  }
  if (code != cCamion) SetCamion(code);
  return true;
}

// The text is parsed as the first day of the typed month. Anything but a complete, valid MM/AAAA
// is refused, and the month is reloaded only when it really changed.
bool TLiquidac::MesExit() {
  const std::string t = oMes->Value();
  auto d = Date::parse("01/" + t, Date::today().year());
  if (t.size() != 7 || !d || d->isEmpty()) return false;
  const std::string mes = settlements::MesDe(*d);
  if (mes != cMes) {
    cMes = mes;
    Load();
  }
  return true;
}

// With no vehicle the figures stay zero. Group i's amounts sit at index i + 1 of the cash and
// credit figures, and each row's total is cash + credit. Profit is income minus both totals.
void TLiquidac::Load() {
  SetMes(cMes);
  const bool vehiculo = !Trimmed(cCamion).empty();
  bool marcado = false;
  settlements::LiqCifras c;
  if (vehiculo) {
    c = settlements::LeerMes(*oEmpresa, cTipo, cCamion, cMes, &marcado);
    // A month whose posting failed may not be marked yet (no posting since): its
    // figures are as wrong as a marked month's.
    if (!marcado) marcado = settlements::PendientesRecalcular(*oEmpresa).count({cTipo, cCamion, cMes}) > 0;
    if (marcado && settlements::Recalcular(*oEmpresa, cTipo, cCamion, cMes))
      c = settlements::LeerMes(*oEmpresa, cTipo, cCamion, cMes);
  }
  oKms->SetNumber(c.kms);
  const auto grupos = settlements::GETEXPLOTACION(*oEmpresa);
  source_->aRows.clear();
  Decimal contado, credito;
  for (size_t i = 0; i < grupos.size(); ++i) {
    const Decimal a = c.contado[i + 1], b = c.credito[i + 1];
    contado += a;
    credito += b;
    source_->aRows.push_back({Q(grupos[i]), Num(a, kImporte), Num(b, kImporte), Num(a + b, kImporte),
                              Num(PorKm(a + b, c.kms), kPorKm)});
  }
  oLineas->Refresh();
  oLineas->setColumnWidth(0, 190);
  for (int col = 1; col < 5; ++col) oLineas->setColumnWidth(col, 125);
  oContado->SetNumber(contado);
  oCredito->SetNumber(credito);
  oTotal->SetNumber(contado + credito);
  oTotalKm->SetNumber(PorKm(contado + credito, c.kms));
  oIngresos->SetNumber(c.ingresos);
  oIngresosKm->SetNumber(PorKm(c.ingresos, c.kms));
  const Decimal beneficio = c.ingresos - contado - credito;
  oBeneficio->SetNumber(beneficio);
  oBeneficioKm->SetNumber(PorKm(beneficio, c.kms));
}

void TLiquidac::Recalcular() {
  if (Trimmed(cCamion).empty()) return;
  setCursor(Qt::WaitCursor);
  settlements::Recalcular(*oEmpresa, cTipo, cCamion, cMes);
  unsetCursor();
  Load();
}

// Months of the vehicle that have a settlement record, in key order.
void TLiquidac::GoMes(bool forward, bool edge) {
  if (Trimmed(cCamion).empty()) return;
  auto liq = oEmpresa->GetLiquid();
  const std::string pre = cTipo + cCamion;
  liq->SetScope(pre);
  if (edge) {
    forward ? liq->GoBottom() : liq->GoTop();
  } else {
    // The soft seek lands on the first month at or after the current one. Forward skips that
    // record only when it is the current month itself. Backward from past the end goes to the last
    // month.
    liq->Seek(pre + cMes, true);
    if (forward) {
      if (!liq->Eof() && liq->GetText("MES") == cMes) liq->Skip(1);
    } else {
      liq->Eof() ? liq->GoBottom() : liq->Skip(-1);
    }
  }
  if (liq->Eof() || liq->Bof()) return;  // Siguiente on the last month stays there
  cMes = liq->GetText("MES");
  Load();
}

void TLiquidac::Listado() {
  analisis::ListadoLiquidacion(oEmpresa, cTipo == "R" ? 'R' : 'C', cCamion, cMes, this);
}

void TLiquidac::Primero() { GoMes(false, true); }
void TLiquidac::Anterior() { GoMes(false, false); }
void TLiquidac::Siguiente() { GoMes(true, false); }
void TLiquidac::Ultimo() { GoMes(true, true); }

bool TLiquidac::WMKeyDown(int key, Qt::KeyboardModifiers mods) {
  if (key == Qt::Key_F5) {
    Recalcular();
    return true;
  }
  if (key == Qt::Key_F9) {
    Listado();
    return true;
  }
  if (key == Qt::Key_PageUp) {
    (mods & Qt::ControlModifier) ? Primero() : Anterior();
    return true;
  }
  if (key == Qt::Key_PageDown) {
    (mods & Qt::ControlModifier) ? Ultimo() : Siguiente();
    return true;
  }
  return false;
}

// The figures change with every posting made elsewhere (another window, another
// workstation): the month is read again whenever the window is brought forward, as a
// top-level window or as a window of the main frame.
void TLiquidac::changeEvent(QEvent* e) {
  TForm::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && lInitialized) Load();
}

void TLiquidac::showEvent(QShowEvent* e) {
  TForm::showEvent(e);
  // The connection to the frame's activation signal is made once, on the first show inside a frame
  // window.
  if (followsActivation_) return;
  for (QWidget* p = parentWidget(); p != nullptr; p = p->parentWidget()) {
    auto* sub = qobject_cast<QMdiSubWindow*>(p);
    if (sub == nullptr || sub->mdiArea() == nullptr) continue;
    connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* w) {
      if (w == sub && lInitialized) Load();
    });
    followsActivation_ = true;
    break;
  }
}

// One window per kind, held by a static QPointer that becomes null when the window is deleted. A
// window is created again when it was closed or belongs to another company, and a failed Show
// returns null. Each call moves the window to the current month and the given vehicle.
TLiquidac* abrirLiquidacion(data::TEmpresa* empresa, char tipo, const std::string& codigo) {
  static QPointer<TLiquidac> ventanas[2];
  QPointer<TLiquidac>& w = ventanas[tipo == 'R' ? 1 : 0];
  if (w.isNull() || w->oEmpresa != empresa) {
    w = new TLiquidac(empresa);
    w->cTipo = std::string(1, tipo == 'R' ? 'R' : 'C');
    if (!w->Show()) return nullptr;
  }
  w->SetTipo(tipo);
  w->SetMes(settlements::MesDe(Date::today()));
  w->SetCamion(codigo);
  w->raise();
  w->activateWindow();
  return w;
}

}  // namespace korvex::opwindows
