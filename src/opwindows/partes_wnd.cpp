#include "opwindows/partes_wnd.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QToolBar>

#include "core/picture.h"
#include "core/ui.h"
#include "forms/busca.h"
#include "forms/form_host.h"
#include "listados/dialogos.h"
#include "opwindows/gastos_wnd.h"
#include "opwindows/opcommon.h"
#include "opwindows/otros_wnd.h"
#include "operations/observaciones.h"
#include "settlements/liquidac.h"

namespace korvex::opwindows {

using operations::ParteDatos;
using operations::PorteDatos;

namespace {
constexpr const char* kLectura = "@EZ 99,999,999";
constexpr const char* kImporte = "@EZ 9,999,999.99";

bool IsMarker(const std::string& s) { return !Trimmed(s).empty() && s.find_first_not_of("? ") == std::string::npos; }
}  // namespace

TPartes::TPartes(data::TEmpresa* empresa, QWidget* parent) : TForm(empresa, parent) {}
TPartes::~TPartes() { delete oListaPortes; }  // before the rows it shows

void TPartes::Initialize() {
  nHelp = 31;
  setWindowTitle("Partes de ruta");
  oEdit.Open(oEmpresa->GetPartes());
  oEditPorte.Open(oEmpresa->GetClone("PORTES", "NALBARAN"));
  AddButton("BNEW", "Nuevo parte", [this] { Nuevo(); });
  AddButton("BBORRAR", "Eliminar el parte  (F4 en el número)", [this] { Borrar(); });
  AddSeparator();
  AddButton("BFIRST", "Primer parte", [this] { Primero(); });
  AddButton("BPRIOR", "Parte anterior  (Re.Pag)", [this] { Anterior(); });
  AddButton("BNEXT", "Parte siguiente  (Av.Pag)", [this] { Siguiente(); });
  AddButton("BLAST", "Último parte", [this] { Ultimo(); });
  AddSeparator();
  AddButton("OK", "Guardar el parte  (F10)", [this] { Aceptar(); });
  AddButton("CANCEL", "Deshacer los cambios del parte", [this] { Cancelar(); });
  AddSeparator();
  AddButton("Gastos", "Gastos del parte  (F7)", [this] { Gastos(); });
  AddButton("Observa", "Observaciones  (F11)", [this] { Observaciones(); });
  AddSeparator();
  AddButton("Listado", "Listado de partes  (F9)", [this] { listados::LSTPARTES(oEmpresa, this); });
  bPedirObservaciones = [this](const QString& titulo, const std::string& texto) {
    return PedirTexto(this, titulo, texto);
  };

  auto code = [&](int width, std::function<void(kit::KButtonEdit*)> search) {
    auto* e = new kit::KButtonEdit(oBody, width, "@K");
    CodeField(e, width);
    e->setMaximumWidth(width * 11 + 40);
    e->onButtonClick = [e, search] { search(e); };
    e->onChange = [this] { Modificado(); };
    Place("", e);
    return e;
  };
  auto num = [&](const QString& label, const char* picture) {
    auto* e = new kit::KNumEdit(oBody, picture);
    e->setMaximumWidth(110);
    e->onChange = [this] { Modificado(); };
    Place(label, e);
    return e;
  };

  Row("Nº Parte");
  oNumero = code(6, [this](kit::KButtonEdit* e) { forms::BUSCAPARTE(e, oPeriodo); });
  oNumero->onChange = nullptr;
  oNumero->setToolTip("Número del parte; \"??????\" para uno nuevo, numerado al guardarlo");
  oPeriodo = new kit::KEdit(oBody, 2, "@K 99");
  oPeriodo->setMaximumWidth(40);
  Place("/", oPeriodo);
  oFecha = new kit::KDateEdit(oBody);
  oFecha->setMaximumWidth(110);
  oFecha->onChange = [this] { Modificado(); };
  Place("    Fecha", oFecha);
  EndRow();

  Row("Remolque");
  oRemolque = code(4, [this](kit::KButtonEdit* e) { forms::BUSCACAMION(e, nullptr, "R"); });
  oMatRemolque = Display(oBody, 12);
  Place("", oMatRemolque);
  EndRow();

  auto camion = [&](const QString& label, kit::KButtonEdit** c, kit::KEdit** mat, kit::KNumEdit** sal,
                    kit::KNumEdit** lleg, kit::KNumEdit** tot) {
    Row(label);
    *c = code(4, [](kit::KButtonEdit* e) { forms::BUSCACAMION(e, nullptr, "C"); });
    *mat = Display(oBody, 12);
    Place("", *mat);
    *sal = num("   Km salida", kLectura);
    *lleg = num("Km llegada", kLectura);
    *tot = NumDisplay(oBody, "@EZ 9,999,999");
    (*tot)->setMaximumWidth(110);
    Place("Total", *tot);
    EndRow();
  };
  camion("Camión", &oCamion, &oMatCamion, &oKmSal, &oKmLleg, &oTotKm);
  camion("Camión 2", &oCamion2, &oMatCamion2, &oKmSal2, &oKmLleg2, &oTotKm2);

  auto conductor = [&](const QString& label, kit::KButtonEdit** c, kit::KEdit** nom, kit::KNumEdit** sal,
                       kit::KNumEdit** lleg, kit::KNumEdit** kms, kit::KNumEdit** eur) {
    Row(label);
    *c = code(6, [](kit::KButtonEdit* e) { forms::BUSCACONDUCTOR(e); });
    *nom = Display(oBody, 26);
    Place("", *nom);
    *sal = num("Km salida", kLectura);
    *lleg = num("Km llegada", kLectura);
    *kms = num("Kms", "@EZ 99,999,999");
    *eur = num("€/Km", "@EZ 99,999.999");
    EndRow();
  };
  conductor("Conductor", &oConductor, &oNomConductor, &oKmcSal, &oKmcLleg, &oKmCond, &oEurKm);
  conductor("Conductor 2", &oConducto2, &oNomConducto2, &oKmcSal2, &oKmcLleg2, &oKmCond2, &oEurKm2);

  Row("Ingresos");
  oPorRem = num("% Remolque", "@EZ 999");
  oPorCam = num("% Camión", "@EZ 999");
  oHoras = num("      Horas", "@EZ 999,999");
  EndRow();

  // ---- exit handlers of the sheet ----
  oNumero->onExit = [this](QWidget*) { return Buscar(); };
  oPeriodo->onExit = [this](QWidget*) { return Buscar(); };
  oRemolque->onEnter = [this](QWidget*) { remolqueAlEntrar_ = oRemolque->Value(); };
  oRemolque->onExit = [this](QWidget*) { return ValidRemolque(); };
  oCamion->onEnter = [this](QWidget*) { camionAlEntrar_ = oCamion->Value(); };
  oCamion->onExit = [this](QWidget*) { return ValidCamion(false); };
  oCamion2->onEnter = [this](QWidget*) { camion2AlEntrar_ = oCamion2->Value(); };
  // Most trips have one truck and one driver: an empty second one skips its readings.
  oCamion2->onExit = [this](QWidget* next) {
    if (!ValidCamion(true)) return false;
    if (oCamion2->Value().empty() && next == oKmSal2) oConductor->setFocus(Qt::TabFocusReason);
    return true;
  };
  oConductor->onExit = [this](QWidget*) { return ValidConductor(false); };
  oConducto2->onExit = [this](QWidget* next) {
    if (!ValidConductor(true)) return false;
    if (oConducto2->Value().empty() && next == oKmcSal2) oPorRem->setFocus(Qt::TabFocusReason);
    return true;
  };
  // Enter on the last field of a new sheet is the clerk saying he is done with it: he
  // is offered the save, which leads on to its first note.
  oHoras->onExit = [this](QWidget* next) {
    if (oStored || !lModificado || next == nullptr || next == oPorCam || oAreaPortes->isAncestorOf(next)) return true;
    if (!ui().yesNo("¿Desea guardar los cambios del parte?")) return true;
    return Aceptar() ? true : false;
  };
  // The driver's readings are his own: the kilometres he is paid for come from what
  // the clerk types there (or the trailer's last sheet left), never from the truck's.
  for (kit::KNumEdit* e : {oKmSal, oKmLleg, oKmSal2, oKmLleg2, oKmcSal, oKmcLleg, oKmcSal2, oKmcLleg2})
    e->onExit = [this](QWidget*) {
      CalcKm();
      return true;
    };
  oPorRem->onExit = [this](QWidget*) {
    oPorCam->SetNumber(Decimal(100) - oPorRem->Number());
    return true;
  };
  oPorCam->onExit = [this](QWidget*) {
    oPorRem->SetNumber(Decimal(100) - oPorCam->Number());
    return true;
  };

  // ---- the notes area ----
  oAreaPortes = new QGroupBox("PORTES", oBody);
  auto* area = new QVBoxLayout(oAreaPortes);
  oBarPortes = new QToolBar(oAreaPortes);
  oBarPortes->setIconSize(QSize(20, 20));
  oBarPortes->setFocusPolicy(Qt::NoFocus);
  auto btn = [&](const char* icon, const QString& tip, std::function<void()> f) {
    QAction* a = oBarPortes->addAction(forms::ButtonIcon(icon), tip);
    connect(a, &QAction::triggered, this, f);
    return a;
  };
  btn("BNEW", "Nuevo porte", [this] {
    if (!SoltarParte() || !CheckSavePorte()) return;
    NuevoPorte();
    oCodCli->setFocus();
  });
  btn("BBORRAR", "Eliminar el porte  (F4)", [this] { BorrarPorte(); });
  oBarPortes->addSeparator();
  btn("BFIRST", "Primer porte", [this] { PrimerPorte(); });
  btn("BPRIOR", "Porte anterior  (Re.Pag)", [this] { AnteriorPorte(); });
  btn("BNEXT", "Porte siguiente  (Av.Pag)", [this] { SiguientePorte(); });
  btn("BLAST", "Último porte", [this] { UltimoPorte(); });
  oBarPortes->addSeparator();
  oBtnAceptarPorte = btn("OK", "Guardar el porte  (F10)", [this] { AceptarPorte(); });
  oBtnCancelarPorte = btn("CANCEL", "Deshacer los cambios del porte", [this] { CancelarPorte(); });
  oBarPortes->addSeparator();
  oBtnOtros = btn("Otros", "Otros conceptos  (F8)", [this] { OtrosConceptos(); });
  oBarPortes->addSeparator();
  btn("Listado", "Listado de albaranes  (F9)", [this] { listados::LSTPORTES(oEmpresa, this); });
  area->addWidget(oBarPortes);

  auto* g = new QGridLayout();
  area->addLayout(g);
  int row = 0;
  auto line = [&](const QString& label) {
    auto* h = new QHBoxLayout();
    if (!label.isEmpty()) g->addWidget(new QLabel(label, oAreaPortes), row, 0);
    g->addLayout(h, row, 1);
    ++row;
    return h;
  };
  auto pcode = [&](QHBoxLayout* h, int width, std::function<void(kit::KButtonEdit*)> search) {
    auto* e = new kit::KButtonEdit(oAreaPortes, width, "@K");
    CodeField(e, width);
    e->setMaximumWidth(width * 11 + 40);
    e->onButtonClick = [e, search] { search(e); };
    e->onChange = [this] { ModificadoPorte(); };
    h->addWidget(e);
    return e;
  };
  auto pnum = [&](QHBoxLayout* h, const QString& label, const char* picture) {
    if (!label.isEmpty()) h->addWidget(new QLabel(label, oAreaPortes));
    auto* e = new kit::KNumEdit(oAreaPortes, picture);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(picture).mid(4)) + 16);
    e->setMaximumWidth(110);
    e->onChange = [this] { ModificadoPorte(); };
    e->onExit = [this](QWidget*) {
      CalcularPorte(false);
      return true;
    };
    h->addWidget(e);
    return e;
  };
  auto pedit = [&](QHBoxLayout* h, const QString& label, int width, int chars) {
    if (!label.isEmpty()) h->addWidget(new QLabel(label, oAreaPortes));
    auto* e = new kit::KEdit(oAreaPortes, width, "@K");
    e->setMinimumWidth(e->fontMetrics().averageCharWidth() * chars + 12);
    e->setMaximumWidth(e->fontMetrics().averageCharWidth() * chars + 40);
    e->onChange = [this] { ModificadoPorte(); };
    h->addWidget(e);
    return e;
  };
  auto pdisp = [&](QHBoxLayout* h, const QString& label, kit::KNumEdit** out) {
    if (!label.isEmpty()) h->addWidget(new QLabel(label, oAreaPortes));
    *out = NumDisplay(oAreaPortes, kImporte);
    (*out)->setMaximumWidth(120);
    h->addWidget(*out);
  };

  QHBoxLayout* h = line("Nº Albarán");
  oNAlbaran = pcode(h, 6, [this](kit::KButtonEdit* e) {
    auto t = oEmpresa->GetPortes();
    if (oStored) t->SetScope(oStored->cPeriodo + oStored->cNumero);
    forms::BUSCAPORTE(e, oPAlbaran, t.get());
  });
  oNAlbaran->onChange = nullptr;
  oNAlbaran->setToolTip("Número del albarán; \"??????\" para uno nuevo, numerado al guardarlo");
  oPAlbaran = pedit(h, "/", 2, 3);
  oPAlbaran->onChange = nullptr;
  oFPorte = new kit::KDateEdit(oAreaPortes);
  oFPorte->setMaximumWidth(110);
  oFPorte->onChange = [this] { ModificadoPorte(); };
  h->addWidget(new QLabel("Fecha", oAreaPortes));
  h->addWidget(oFPorte);
  oCmr = pedit(h, "CMR/Guía", 10, 11);
  h->addWidget(new QLabel("Nº Factura", oAreaPortes));
  oNFactura = Display(oAreaPortes, 10);
  oNFactura->setMaximumWidth(100);
  h->addWidget(oNFactura);
  oFFactura = Display(oAreaPortes, 10);
  oFFactura->setMaximumWidth(100);
  h->addWidget(oFFactura);
  h->addStretch(1);

  h = line("Cliente");
  oCodCli = pcode(h, 6, [](kit::KButtonEdit* e) { forms::BUSCACLIENTE(e); });
  oNombreCli = Display(oAreaPortes, 34);
  h->addWidget(oNombreCli, 1);
  h->addWidget(new QLabel("Serie", oAreaPortes));
  oSerieF = pcode(h, 3, [](kit::KButtonEdit* e) { forms::BUSCASERIE(e); });
  oTipo = pedit(h, "Tipo", 1, 2);

  h = line("Origen");
  oOrigen = pcode(h, 6, [](kit::KButtonEdit* e) { forms::BUSCADESTINO(e); });
  oNombreOrigen = pedit(h, "", 40, 30);
  h->addWidget(new QLabel("Destino", oAreaPortes));
  oDestino = pcode(h, 6, [](kit::KButtonEdit* e) { forms::BUSCADESTINO(e); });
  oNombreDestino = pedit(h, "", 40, 30);
  h->addStretch(1);

  h = line("Material");
  oMaterial = pedit(h, "", 50, 40);
  h->addWidget(new QLabel("F.Pago", oAreaPortes));
  oFPago = pcode(h, 3, [](kit::KButtonEdit* e) { forms::BUSCAFPAGO(e); });
  oNombreFPago = Display(oAreaPortes, 22);
  h->addWidget(oNombreFPago, 1);

  h = line("Kmts.");
  oKmts = pnum(h, "", "@EZ 99,999.99");
  oTarifa = pedit(h, "Tarifa", 1, 2);
  oTarifa->setToolTip("Tarifa por kilómetro: 1, 2 o 3");
  oUnidades = pnum(h, "Unidades", "@EZ 99,999.999");
  oNUnd = pedit(h, "", 5, 6);
  oPrecio = pnum(h, "Precio", "@EZ 99,999.999");
  oDto = pnum(h, "Dto. %", "@EZ 999.99");
  pdisp(h, "", &oImpDescu);
  h->addStretch(1);

  h = line("Otros");
  pdisp(h, "", &oImpOtros);
  pdisp(h, "Base Imp.", &oImpBase);
  oIVA = pnum(h, "IVA %", "@EZ 99.99");
  pdisp(h, "", &oImpIVA);
  oIRPF = pnum(h, "IRPF %", "@EZ 99.99");
  pdisp(h, "", &oImpIRPF);
  pdisp(h, "Total", &oImpTotal);
  oImpTotal->setStyleSheet("QLineEdit { background: palette(window); color: #1040b0; font-weight: bold; }");
  h->addStretch(1);

  listaSource_ = std::make_unique<kit::ArraySource>(
      std::vector<QString>{"Albarán", "Fecha", "Cliente", "Origen", "Destino", "Base", "Factura"});
  oListaPortes = new kit::KBrowse(oAreaPortes);
  oListaPortes->SetSource(listaSource_.get());
  oListaPortes->setFocusPolicy(Qt::NoFocus);
  oListaPortes->setMaximumHeight(130);
  oListaPortes->horizontalHeader()->setStretchLastSection(true);
  oListaPortes->setToolTip("Los portes de este parte: pulse uno para verlo");
  connect(oListaPortes, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
    if (i.row() < 0 || i.row() >= static_cast<int>(listaKeys_.size())) return;
    if (!CheckSavePorte()) return;
    const std::string k = listaKeys_[static_cast<size_t>(i.row())];
    SetPortes(k.substr(2), k.substr(0, 2));
  });
  area->addWidget(oListaPortes);

  Place("", oAreaPortes, true);

  oNAlbaran->onExit = [this](QWidget*) { return NAlbaranExit(); };
  oPAlbaran->onExit = [this](QWidget*) { return NAlbaranExit(); };
  oCodCli->onEnter = [this](QWidget*) { cliAlEntrar_ = oCodCli->Value(); };
  oCodCli->onExit = [this](QWidget*) { return CodCliExit(true); };
  oOrigen->onExit = [this](QWidget*) { return OrigenExit(false); };
  oDestino->onExit = [this](QWidget*) { return OrigenExit(true); };
  oFPago->onExit = [this](QWidget*) { return FPagoExit(); };
  oKmts->onExit = [this](QWidget*) {
    CalcularPorte(true);
    return true;
  };
  oTarifa->onExit = [this](QWidget*) {
    CalcularPorte(true);
    return true;
  };
  // The same at the end of a note: Enter on its last field offers to save it.
  oIRPF->onExit = [this](QWidget* next) {
    CalcularPorte(false);
    if (!lModifPorte || next == nullptr || next == oIVA) return true;
    return CheckSavePorte();
  };
  oSerieF->onExit = [this](QWidget*) {
    const std::string s = oSerieF->Value();
    return s.empty() || Existe(*oEmpresa, "TABLAS", "CODIGO", "SF" + PadTo(s, 6));
  };

  wireKeys();
  connect(qApp, &QApplication::focusChanged, this, &TPartes::FormChangeFocus);
  Init();
  Ultimo();
}

void TPartes::FormChangeFocus(QWidget* old, QWidget* now) {
  if (old == nullptr || now == nullptr || crossing_ || !isAncestorOf(old) || !isAncestorOf(now)) return;
  const bool fromNotes = oAreaPortes->isAncestorOf(old), toNotes = oAreaPortes->isAncestorOf(now);
  if (fromNotes == toNotes) return;
  // The half being left is settled first; when its save fails the focus goes back.
  const bool ok = toNotes ? SoltarParte() : SoltarPorte();
  if (!ok) {
    QPointer<QWidget> back(old);
    QTimer::singleShot(0, this, [back] {
      if (back) back->setFocus();
    });
  }
}

// ---- the sheet ----------------------------------------------------------------------

ParteDatos TPartes::Leer() const {
  ParteDatos p;
  p.cNumero = PadTo(oNumero->Value(), 6);
  p.cPeriodo = PadTo(oPeriodo->Value(), 2);
  p.dFecha = oFecha->GetDate();
  p.cRemolque = oRemolque->Value();
  p.nHoras = oHoras->Number();
  p.cCamion = oCamion->Value();
  p.nKmSal = oKmSal->Number();
  p.nKmLleg = oKmLleg->Number();
  p.cCamion2 = oCamion2->Value();
  p.nKmSal2 = oKmSal2->Number();
  p.nKmLleg2 = oKmLleg2->Number();
  p.nPorRem = oPorRem->Number();
  p.nPorCam = oPorCam->Number();
  p.cConductor = oConductor->Value();
  p.nKmcSal = oKmcSal->Number();
  p.nKmcLleg = oKmcLleg->Number();
  p.nKmCond = oKmCond->Number();
  p.nEurKm = oEurKm->Number();
  p.cConducto2 = oConducto2->Value();
  p.nKmcSal2 = oKmcSal2->Number();
  p.nKmcLleg2 = oKmcLleg2->Number();
  p.nKmCond2 = oKmCond2->Number();
  p.nEurKm2 = oEurKm2->Number();
  return p;
}

void TPartes::Mostrar(const ParteDatos& p) {
  loading_ = true;
  oNumero->SetValue(p.cNumero);
  oPeriodo->SetValue(p.cPeriodo);
  oFecha->SetDate(p.dFecha);
  oRemolque->SetValue(p.cRemolque);
  oHoras->SetNumber(p.nHoras);
  oCamion->SetValue(p.cCamion);
  oKmSal->SetNumber(p.nKmSal);
  oKmLleg->SetNumber(p.nKmLleg);
  oCamion2->SetValue(p.cCamion2);
  oKmSal2->SetNumber(p.nKmSal2);
  oKmLleg2->SetNumber(p.nKmLleg2);
  oPorRem->SetNumber(p.nPorRem);
  oPorCam->SetNumber(p.nPorCam);
  oConductor->SetValue(p.cConductor);
  oKmcSal->SetNumber(p.nKmcSal);
  oKmcLleg->SetNumber(p.nKmcLleg);
  oKmCond->SetNumber(p.nKmCond);
  oEurKm->SetNumber(p.nEurKm);
  oConducto2->SetValue(p.cConducto2);
  oKmcSal2->SetNumber(p.nKmcSal2);
  oKmcLleg2->SetNumber(p.nKmcLleg2);
  oKmCond2->SetNumber(p.nKmCond2);
  oEurKm2->SetNumber(p.nEurKm2);
  oMatRemolque->SetValue(Campo(*oEmpresa, "CAMION", "CODIGO", "R" + PadTo(p.cRemolque, 4), "MATRICULA"));
  oMatCamion->SetValue(Campo(*oEmpresa, "CAMION", "CODIGO", "C" + PadTo(p.cCamion, 4), "MATRICULA"));
  oMatCamion2->SetValue(Campo(*oEmpresa, "CAMION", "CODIGO", "C" + PadTo(p.cCamion2, 4), "MATRICULA"));
  oNomConductor->SetValue(Campo(*oEmpresa, "CONDUC", "CODIGO", PadTo(p.cConductor, 6), "NOMBRE"));
  oNomConducto2->SetValue(Campo(*oEmpresa, "CONDUC", "CODIGO", PadTo(p.cConducto2, 6), "NOMBRE"));
  remolqueAlEntrar_ = camionAlEntrar_ = camion2AlEntrar_ = "";
  loading_ = false;
  CalcKm();
  lModificado = false;
  oStatusBar->setText(oStored ? QString() : QString("Parte nuevo: se numera al guardarlo"));
}

void TPartes::Init() {
  UnlockParte();
  ParteDatos p;
  p.cPeriodo = PeriodoActual();
  p.dFecha = Date::today();
  oStored.reset();
  Mostrar(p);
  SetPortes();
}

void TPartes::Modificado() {
  if (loading_ || lModificado) return;
  // A change the user may not make is undone at once (he is told why).
  if (!Acceder(oStored ? 'M' : 'A')) {
    Cancelar();
    return;
  }
  if (oStored && !EditarParte()) return;
  lModificado = true;
}

bool TPartes::EditarParte() {
  if (!oStored || oEdit.held()) return true;
  const ParteDatos shown = *oStored;
  ParteDatos now;
  return oEdit.Edit(shown.cPeriodo + shown.cNumero,
                    [&](engine::TDbf& t) {
                      now = operations::LeerParteDatos(t);
                      return now == shown;
                    },
                    {.gone = "el parte " + Trimmed(shown.cNumero) + "/" + shown.cPeriodo,
                     .changed = "este parte",
                     .onRefused = [this] { Cancelar(); },
                     .onGone = [this] { Init(); },
                     .onChanged = [&] {
                       oStored = now;  // edit what is stored, not a stale copy
                       Mostrar(now);
                     }});
}

void TPartes::UnlockParte() { oEdit.Release(); }

bool TPartes::SoltarParte() {
  if (lModificado && !crossing_) {
    crossing_ = true;
    const bool ok = CheckSave();
    crossing_ = false;
    if (!ok) return false;
  }
  UnlockParte();
  return true;
}

bool TPartes::SoltarPorte() {
  if (lModifPorte && !crossing_) {
    crossing_ = true;
    const bool ok = CheckSavePorte();
    crossing_ = false;
    if (!ok) return false;
  }
  UnlockPorte();
  return true;
}

bool TPartes::Buscar() {
  std::string numero = oNumero->Value();
  std::string periodo = oPeriodo->Value();
  if (periodo.empty()) {
    periodo = PeriodoActual();
    oPeriodo->SetValue(periodo);
  }
  const std::string shown = oStored ? Trimmed(oStored->cNumero) + "/" + oStored->cPeriodo : std::string();
  if (numero.empty() || IsMarker(numero)) {
    if (oStored) {
      if (!CheckSave() || !SoltarGastos()) return false;
      Init();
      oPeriodo->SetValue(periodo);
    }
    oNumero->SetValue("??????");
    return true;
  }
  if (oStored && Trimmed(numero) + "/" + PadTo(periodo, 2) == shown) return true;
  if (!SoltarPorte() || !CheckSave() || !SoltarGastos()) return false;
  UnlockParte();
  if (auto p = operations::BuscarParte(*oEmpresa, PadTo(periodo, 2), PadTo(numero, 6))) {
    oStored = *p;
    Mostrar(*p);
    SetPortes();
  } else {
    const Date fecha = oFecha->GetDate();
    Init();
    oNumero->SetValue(numero);
    oPeriodo->SetValue(periodo);
    if (!fecha.isEmpty()) oFecha->SetDate(fecha);
  }
  return true;
}

bool TPartes::CheckSave() {
  if (!lModificado) return true;
  if (ui().yesNo("¿Desea guardar los cambios del parte?")) return Aceptar();
  Cancelar();
  return true;
}

void TPartes::Nuevo() {
  if (!SoltarPorte() || !CheckSave() || !SoltarGastos()) return;
  Init();
  oFecha->setFocus();
}

bool TPartes::ValidRemolque() {
  const std::string code = oRemolque->Value();
  const std::string mat = Campo(*oEmpresa, "CAMION", "CODIGO", "R" + PadTo(code, 4), "MATRICULA");
  if (!code.empty() && !Existe(*oEmpresa, "CAMION", "CODIGO", "R" + PadTo(code, 4))) {
    oMatRemolque->SetValue("");
    oStatusBar->setText(QString("El remolque %1 no existe").arg(Q(code)));
    return false;
  }
  oMatRemolque->SetValue(mat);
  if (!code.empty() && oCamion->Value().empty() && !oStored) {
    if (auto u = operations::UltimoParteRemolque(*oEmpresa, code)) {
      oCamion->SetValue(u->cCamion);
      oKmSal->SetNumber(u->nKmLleg);
      oConductor->SetValue(u->cConductor);
      oKmcSal->SetNumber(u->nKmcLleg);
      oEurKm->SetNumber(u->nEurKm);
      oMatCamion->SetValue(Campo(*oEmpresa, "CAMION", "CODIGO", "C" + PadTo(u->cCamion, 4), "MATRICULA"));
      oNomConductor->SetValue(Campo(*oEmpresa, "CONDUC", "CODIGO", PadTo(u->cConductor, 6), "NOMBRE"));
      oStatusBar->setText("Camión, conductor y lecturas tomados del último parte de este remolque");
    }
  }
  if (code.empty()) {
    oPorRem->SetNumber(Decimal(0));
    oPorCam->SetNumber(Decimal(100));
  } else if (Trimmed(remolqueAlEntrar_).empty()) {
    oPorRem->SetNumber(Decimal(25));
    oPorCam->SetNumber(Decimal(75));
  }
  const bool cambiado = code != remolqueAlEntrar_;
  remolqueAlEntrar_ = code;
  if (cambiado) Modificado();
  return true;
}

bool TPartes::ValidCamion(bool segundo) {
  kit::KButtonEdit* c = segundo ? oCamion2 : oCamion;
  const std::string code = c->Value();
  kit::KEdit* mat = segundo ? oMatCamion2 : oMatCamion;
  if (code.empty() && segundo) {
    mat->SetValue("");
    return true;
  }
  if (!Existe(*oEmpresa, "CAMION", "CODIGO", "C" + PadTo(code, 4))) {
    mat->SetValue("");
    oStatusBar->setText(code.empty() ? QString("Escriba el camión del parte (F2 o el botón buscan)")
                                     : QString("El camión %1 no existe").arg(Q(code)));
    return false;
  }
  mat->SetValue(Campo(*oEmpresa, "CAMION", "CODIGO", "C" + PadTo(code, 4), "MATRICULA"));
  std::string& alEntrar = segundo ? camion2AlEntrar_ : camionAlEntrar_;
  const bool cambiado = alEntrar != code;
  alEntrar = code;
  ParteDatos p = Leer();
  if (oStored) {
    p.cNumero = oStored->cNumero;
    p.cPeriodo = oStored->cPeriodo;
  }
  if (auto km = operations::KmSalidaRevisado(*oEmpresa, p, segundo, cambiado)) {
    (segundo ? oKmSal2 : oKmSal)->SetNumber(*km);
    Modificado();
  }
  CalcKm();
  oStatusBar->clear();
  return true;
}

bool TPartes::ValidConductor(bool segundo) {
  const std::string code = (segundo ? oConducto2 : oConductor)->Value();
  kit::KEdit* nom = segundo ? oNomConducto2 : oNomConductor;
  nom->SetValue(Campo(*oEmpresa, "CONDUC", "CODIGO", PadTo(code, 6), "NOMBRE"));
  if (!code.empty() && !Existe(*oEmpresa, "CONDUC", "CODIGO", PadTo(code, 6))) {
    oStatusBar->setText(QString("El conductor %1 no existe").arg(Q(code)));
    return false;
  }
  return true;
}

void TPartes::CalcKm() {
  oTotKm->SetNumber(settlements::CALCULARKMS(oKmSal->Number(), oKmLleg->Number()));
  oTotKm2->SetNumber(settlements::CALCULARKMS(oKmSal2->Number(), oKmLleg2->Number()));
  if (auto k = operations::KmConductor(oKmcSal->Number(), oKmcLleg->Number())) oKmCond->SetNumber(*k);
  if (auto k = operations::KmConductor(oKmcSal2->Number(), oKmcLleg2->Number())) oKmCond2->SetNumber(*k);
}

bool TPartes::Aceptar() {
  if (QWidget* f = QApplication::focusWidget())
    if (auto* k = kit::controlOf(f); k != nullptr && f != oNumero && f != oPeriodo && !k->validate(nullptr)) return false;
  if (!Acceder(oStored ? 'M' : 'A')) return false;
  ParteDatos p = Leer();
  auto refuse = [&](const QString& msg, QWidget* w) {
    ui().alert(Cp(msg));
    w->setFocus();
    return false;
  };
  if (p.dFecha.isEmpty()) return refuse("Escriba la fecha del parte.", oFecha);
  if (!Existe(*oEmpresa, "CAMION", "CODIGO", "C" + PadTo(p.cCamion, 4)))
    return refuse("El parte necesita un camión que exista.", oCamion);
  if (!p.cRemolque.empty() && !Existe(*oEmpresa, "CAMION", "CODIGO", "R" + PadTo(p.cRemolque, 4)))
    return refuse("El remolque no existe.", oRemolque);
  if (!p.cCamion2.empty() && !Existe(*oEmpresa, "CAMION", "CODIGO", "C" + PadTo(p.cCamion2, 4)))
    return refuse("El segundo camión no existe.", oCamion2);
  for (auto [c, w] : {std::pair{p.cConductor, oConductor}, std::pair{p.cConducto2, oConducto2}})
    if (!c.empty() && !Existe(*oEmpresa, "CONDUC", "CODIGO", PadTo(c, 6)))
      return refuse("El conductor no existe.", w);
  if (p.cPeriodo == "  ") p.cPeriodo = PeriodoActual();
  if (IsMarker(p.cNumero) || Trimmed(p.cNumero).empty()) p.cNumero = "??????";
  if (!SoltarPorte()) return false;
  // Edit mode, if the changes came without a keystroke: a sheet another workstation
  // saved meanwhile is shown again instead of being overwritten.
  if (oStored && !oEdit.held() && !EditarParte()) return false;
  if (!operations::GuardarParte(*oEmpresa, p, data::AskGapSearch(), oEdit.cursor())) return false;
  UnlockParte();
  lModificado = false;
  oStored = operations::BuscarParte(*oEmpresa, p.cPeriodo, p.cNumero);
  if (oStored) Mostrar(*oStored);
  const auto nota = oStoredPorte;
  SetPortes(nota ? nota->cNAlbaran : "", nota ? nota->cPAlbaran : "");
  oStatusBar->setText(QString("Parte %1/%2 guardado").arg(Q(Trimmed(p.cNumero)), Q(p.cPeriodo)));
  if (oStoredPorte) oNAlbaran->setFocus();
  else oCodCli->setFocus();
  return true;
}

void TPartes::Cancelar() {
  UnlockParte();
  lModificado = false;
  if (oStored) {
    if (auto p = operations::BuscarParte(*oEmpresa, oStored->cPeriodo, oStored->cNumero)) {
      oStored = *p;
      Mostrar(*p);
      SetPortes();
      return;
    }
  }
  Init();
}

void TPartes::Borrar(bool lPreguntar) {
  if (!oStored || !Acceder('B')) return;
  if (!SoltarPorte() || !SoltarGastos()) return;
  UnlockParte();  // the deletion takes the sheet and every note itself
  const ParteDatos old = *oStored;
  if (!operations::BorrarParte(*oEmpresa, old.cPeriodo, old.cNumero, lPreguntar)) return;
  lModificado = false;
  oStored.reset();
  auto t = oEmpresa->GetPartes();
  t->Seek(old.cPeriodo + old.cNumero, true);
  if (t->Eof()) t->GoBottom();
  if (t->Eof()) {
    Init();
    return;
  }
  oStored = operations::LeerParteDatos(*t);
  Mostrar(*oStored);
  SetPortes();
}

void TPartes::MoverParte(int how) {
  if (!SoltarPorte() || !CheckSave() || !SoltarGastos()) return;
  UnlockParte();
  auto t = oEmpresa->GetPartes();
  if (!MoverCursor(*t, how, oStored ? oStored->cPeriodo + oStored->cNumero : "")) return;
  oStored = operations::LeerParteDatos(*t);
  Mostrar(*oStored);
  SetPortes();
}

void TPartes::Primero() { MoverParte(0); }
void TPartes::Anterior() { MoverParte(1); }
void TPartes::Siguiente() { MoverParte(2); }
void TPartes::Ultimo() { MoverParte(3); }

void TPartes::Gastos() {
  if (!oStored) {
    ui().alert("Guarde el parte antes de anotar sus gastos.");
    return;
  }
  if (gastos_.isNull()) {
    gastos_ = new TGastos(oEmpresa);
    if (!gastos_->Show()) {
      gastos_ = nullptr;  // refused: it closed itself
      return;
    }
  } else if (!gastos_->Soltar()) {  // what it shows is settled under its own sheet
    return;
  }
  gastos_->SetParte(oStored->cNumero, oStored->cPeriodo);
  gastos_->Nuevo();
  gastos_->raise();
  gastos_->activateWindow();
}

bool TPartes::SoltarGastos() { return gastos_.isNull() || gastos_->Soltar(); }

void TPartes::SeguirGastos() {
  if (gastos_.isNull()) return;
  // A new sheet has no expenses until it is saved. The window also closes when what it
  // shows could not be settled (normally done before the sheet moved): it never takes
  // lines for the sheet left behind. Closing asks once more; a refusal keeps it open on
  // its own sheet, as its caption says.
  const bool otro = !oStored || gastos_->NParte != PadTo(oStored->cNumero, 6) ||
                    gastos_->PParte != PadTo(oStored->cPeriodo, 2);
  if (!otro) return;
  if (!oStored || !gastos_->Soltar()) {
    if (gastos_->close()) gastos_ = nullptr;
    return;
  }
  gastos_->SetParte(oStored->cNumero, oStored->cPeriodo);
  gastos_->Nuevo();
}

void TPartes::Observaciones() {
  QWidget* f = QApplication::focusWidget();
  const bool nota = f != nullptr && oAreaPortes->isAncestorOf(f) && oStoredPorte.has_value();
  if (!nota && !oStored) {
    ui().alert("Guarde el parte antes de anotar sus observaciones.");
    return;
  }
  using operations::Anotado;
  const Anotado donde = nota ? Anotado::kPorte : Anotado::kParte;
  const std::string clave = nota ? oStoredPorte->cPAlbaran + oStoredPorte->cNAlbaran : oStored->cPeriodo + oStored->cNumero;
  const auto actual = operations::LeerObservaciones(*oEmpresa, donde, clave);
  if (!actual) return;
  const auto texto = bPedirObservaciones(nota ? "Observaciones del porte" : "Observaciones del parte", *actual);
  if (!texto || *texto == *actual) return;
  EditLock& propio = nota ? oEditPorte : oEdit;
  if (operations::GuardarObservaciones(*oEmpresa, donde, clave, *texto, propio.held() ? propio.cursor() : nullptr))
    oStatusBar->setText(nota ? "Observaciones del porte guardadas" : "Observaciones del parte guardadas");
}

// ---- the notes ----------------------------------------------------------------------

std::vector<PorteDatos> TPartes::PortesDelParte() const {
  std::vector<PorteDatos> out;
  if (!oStored) return out;
  auto t = oEmpresa->GetPortes();
  t->SetScope(oStored->cPeriodo + oStored->cNumero);
  for (t->GoTop(); !t->Eof(); t->Skip()) out.push_back(operations::LeerPorteDatos(*t));
  return out;
}

PorteDatos TPartes::LeerPorte() const {
  PorteDatos n;
  if (oStored) {
    n.cPeriodo = oStored->cPeriodo;
    n.cNumero = oStored->cNumero;
  }
  n.cNAlbaran = oNAlbaran->Value().empty() ? "??????" : oNAlbaran->Value();
  n.cPAlbaran = oPAlbaran->Value();
  n.dFAlbaran = oFPorte->GetDate();
  n.cCmr = oCmr->Value();
  n.cSerieF = oSerieF->Value();
  n.cTipoAlba = oTipo->Value();
  n.cCodCli = oCodCli->Value();
  n.cOrigen = oOrigen->Value();
  n.cNOrigen = oNombreOrigen->Value();
  n.cDestino = oDestino->Value();
  n.cNDestino = oNombreDestino->Value();
  n.cMaterial = oMaterial->Value();
  n.cFPago = oFPago->Value();
  n.nKms = oKmts->Number();
  n.cTarifa = oTarifa->Value();
  n.cNUnd = oNUnd->Value();
  n.nUnds = oUnidades->Number();
  n.nPrecio = oPrecio->Number();
  n.nDto = oDto->Number();
  n.nOtros = oImpOtros->Number();
  n.nTipoIva = oIVA->Number();
  n.nTipoIrpf = oIRPF->Number();
  operations::CalcularPorte(n);
  return n;
}

void TPartes::MostrarPorte(const PorteDatos& n) {
  loading_ = true;
  oNAlbaran->SetValue(n.cNAlbaran);
  oPAlbaran->SetValue(n.cPAlbaran);
  oFPorte->SetDate(n.dFAlbaran);
  oCmr->SetValue(n.cCmr);
  oNFactura->SetValue(Trimmed(n.cNFactura).empty() ? "" : Trimmed(n.cNFactura) + "/" + n.cPFactura);
  oFFactura->SetValue(n.dFFactura.isEmpty() ? "" : n.dFFactura.toText());
  oSerieF->SetValue(n.cSerieF);
  oTipo->SetValue(n.cTipoAlba);
  const bool facturado = !Trimmed(n.cNFactura).empty();
  oSerieF->setEnabled(!facturado);
  oTipo->setEnabled(!facturado);
  oCodCli->SetValue(n.cCodCli);
  oNombreCli->SetValue(Campo(*oEmpresa, "CLIENT", "CODIGO", PadTo(n.cCodCli, 6), "NOMBRE"));
  oOrigen->SetValue(n.cOrigen);
  oNombreOrigen->SetValue(n.cNOrigen);
  oDestino->SetValue(n.cDestino);
  oNombreDestino->SetValue(n.cNDestino);
  oMaterial->SetValue(n.cMaterial);
  oFPago->SetValue(n.cFPago);
  oNombreFPago->SetValue(Campo(*oEmpresa, "TABLAS", "CODIGO", "FP" + PadTo(n.cFPago, 6), "NOMBRE"));
  oKmts->SetNumber(n.nKms);
  oTarifa->SetValue(n.cTarifa);
  oTarifa->setEnabled(!n.nKms.isZero());
  oUnidades->SetNumber(n.nUnds);
  oNUnd->SetValue(n.cNUnd);
  oPrecio->SetNumber(n.nPrecio);
  oDto->SetNumber(n.nDto);
  oImpOtros->SetNumber(n.nOtros);
  oIVA->SetNumber(n.nTipoIva);
  oIRPF->SetNumber(n.nTipoIrpf);
  loading_ = false;
  CalcularPorte(false);
  lModifPorte = false;
  oBtnAceptarPorte->setEnabled(false);
  oBtnCancelarPorte->setEnabled(false);
  oBtnOtros->setEnabled(oStoredPorte.has_value());
}

void TPartes::InitPorte() {
  UnlockPorte();
  oListaPortes->clearSelection();  // a new note is none of the listed ones
  PorteDatos n;
  n.cPAlbaran = PeriodoActual();
  // A note is nearly always of the sheet's day; the user changes it when it is not.
  n.dFAlbaran = oStored && !oStored->dFecha.isEmpty() ? oStored->dFecha : Date::today();
  auto t = oEmpresa->GetTablas();
  if (t->Seek("SF")) n.cSerieF = Trimmed(t->GetText("CODIGO")).substr(0, 3);
  auto c = oEmpresa->GetConfig();
  c->GoTop();
  if (!c->Eof()) {
    n.nTipoIva = c->GetNumber("TIPOIVA");
    n.nTipoIrpf = c->GetNumber("TIPOIRPF");
  }
  oStoredPorte.reset();
  MostrarPorte(n);
}

void TPartes::SetPortes(const std::string& nalbaran, const std::string& palbaran) {
  UnlockPorte();
  lModifPorte = false;
  const auto notas = PortesDelParte();
  listaSource_->aRows.clear();
  listaKeys_.clear();
  int shown = -1;
  for (size_t i = 0; i < notas.size(); ++i) {
    const PorteDatos& n = notas[i];
    listaKeys_.push_back(n.cPAlbaran + n.cNAlbaran);
    listaSource_->aRows.push_back(
        {Q(Trimmed(n.cNAlbaran) + "/" + n.cPAlbaran), Q(n.dFAlbaran.toText()),
         Q(Campo(*oEmpresa, "CLIENT", "CODIGO", PadTo(n.cCodCli, 6), "NOMBRE")), Q(Trimmed(n.cNOrigen)),
         Q(Trimmed(n.cNDestino)), Q(transform(n.nBase, "@E 9,999,999.99")),
         Q(Trimmed(n.cNFactura).empty() ? "" : Trimmed(n.cNFactura) + "/" + n.cPFactura)});
    if (!nalbaran.empty() && n.cNAlbaran == PadTo(nalbaran, 6) && n.cPAlbaran == PadTo(palbaran, 2))
      shown = static_cast<int>(i);
  }
  if (shown < 0 && nalbaran.empty() && !notas.empty()) shown = 0;
  oListaPortes->Refresh();
  if (shown >= 0) {
    oStoredPorte = notas[static_cast<size_t>(shown)];
    MostrarPorte(*oStoredPorte);
    oListaPortes->selectRow(shown);
  } else {
    InitPorte();
  }
  EnableNotas();
  SeguirGastos();
}

void TPartes::EnableNotas() {
  const bool on = oStored.has_value();
  oAreaPortes->setEnabled(on);
  oAreaPortes->setTitle(on ? QString("PORTES") : QString("PORTES  (guarde el parte para anotar sus portes)"));
}

void TPartes::ModificadoPorte() {
  if (loading_ || !oStored) return;
  if (!lModifPorte) {
    if (!AccederPorte(oStoredPorte ? 'M' : 'A')) {
      CancelarPorte();
      return;
    }
    if (oStoredPorte && !EditarPorte()) return;
    lModifPorte = true;
    oBtnAceptarPorte->setEnabled(true);
    oBtnCancelarPorte->setEnabled(true);
    oBtnOtros->setEnabled(false);
  }
}

bool TPartes::NAlbaranExit() {
  std::string numero = oNAlbaran->Value();
  std::string periodo = oPAlbaran->Value();
  if (periodo.empty()) {
    periodo = PeriodoActual();
    oPAlbaran->SetValue(periodo);
  }
  if (numero.empty() || IsMarker(numero)) {
    if (oStoredPorte) {
      if (!CheckSavePorte()) return false;
      InitPorte();
      oPAlbaran->SetValue(periodo);
    }
    oNAlbaran->SetValue("??????");
    return true;
  }
  if (oStoredPorte && PadTo(numero, 6) == oStoredPorte->cNAlbaran && PadTo(periodo, 2) == oStoredPorte->cPAlbaran)
    return true;
  if (!CheckSavePorte()) return false;
  UnlockPorte();
  if (auto n = operations::BuscarPorte(*oEmpresa, PadTo(periodo, 2), PadTo(numero, 6))) {
    if (oStored && (n->cPeriodo != oStored->cPeriodo || n->cNumero != oStored->cNumero)) {
      ui().alert("El albarán ya existe en el parte " + Trimmed(n->cNumero) + "/" + Trimmed(n->cPeriodo));
      return false;
    }
    oStoredPorte = *n;
    MostrarPorte(*n);
    return true;
  }
  InitPorte();
  oNAlbaran->SetValue(numero);
  oPAlbaran->SetValue(periodo);
  return true;
}

void TPartes::NuevoPorte() {
  InitPorte();
  // Accepting a new note saves it even when nothing else was typed.
  ModificadoPorte();
}

bool TPartes::CheckSavePorte() {
  if (!lModifPorte) return true;
  if (ui().yesNo("¿Desea guardar los cambios del porte?")) return AceptarPorte();
  CancelarPorte();
  return true;
}

bool TPartes::EditarPorte() {
  if (!oStoredPorte || oEditPorte.held()) return true;
  const PorteDatos shown = *oStoredPorte;
  PorteDatos now;
  return oEditPorte.Edit(shown.cPAlbaran + shown.cNAlbaran,
                         [&](engine::TDbf& t) {
                           now = operations::LeerPorteDatos(t);
                           return now == shown;
                         },
                         {.gone = "el albarán " + Trimmed(shown.cNAlbaran) + "/" + shown.cPAlbaran,
                          .changed = "este porte",
                          .onRefused = [this] { CancelarPorte(); },
                          .onGone = [this] { SetPortes(); },
                          .onChanged = [&] {
                            oStoredPorte = now;
                            MostrarPorte(now);
                          }});
}

void TPartes::UnlockPorte() { oEditPorte.Release(); }

bool TPartes::AccederPorte(char right, bool message) {
  return forms::formHost().Acceder(oEmpresa, nHelpPorte, right, message);
}

bool TPartes::AceptarPorte() {
  if (!oStored) return false;
  if (QWidget* f = QApplication::focusWidget())
    if (auto* k = kit::controlOf(f); k != nullptr && f != oNAlbaran && f != oPAlbaran && !k->validate(nullptr))
      return false;
  if (!AccederPorte(oStoredPorte ? 'M' : 'A')) return false;
  PorteDatos n = LeerPorte();
  if (!n.cCodCli.empty() && !Existe(*oEmpresa, "CLIENT", "CODIGO", PadTo(n.cCodCli, 6))) {
    ui().alert("El cliente " + n.cCodCli + " no existe.");
    oCodCli->setFocus();
    return false;
  }
  // Settling the sheet first may show the notes again; the note being saved is `n`.
  const auto stored = oStoredPorte;
  if (!SoltarParte()) return false;
  if (stored && !oEditPorte.held()) {
    oStoredPorte = stored;
    if (!EditarPorte()) return false;
  }
  if (!operations::GuardarPorte(*oEmpresa, n, data::AskGapSearch(), oEditPorte.cursor())) return false;
  UnlockPorte();
  lModifPorte = false;
  SetPortes(n.cNAlbaran, n.cPAlbaran);
  oStatusBar->setText(QString("Albarán %1/%2 guardado").arg(Q(Trimmed(n.cNAlbaran)), Q(n.cPAlbaran)));
  if (!stored) {
    // Notes come in runs: after a new one the next is ready, the saved one is in the list.
    InitPorte();
    oCodCli->setFocus();
    return true;
  }
  oNAlbaran->setFocus();
  oNAlbaran->selectAll();
  return true;
}

void TPartes::CancelarPorte() {
  UnlockPorte();
  lModifPorte = false;
  if (oStoredPorte) SetPortes(oStoredPorte->cNAlbaran, oStoredPorte->cPAlbaran);
  else InitPorte();
}

void TPartes::BorrarPorte(bool lPreguntar) {
  if (!oStoredPorte || !AccederPorte('B')) return;
  if (!SoltarParte()) return;
  UnlockPorte();  // the deletion locks the note itself
  const PorteDatos old = *oStoredPorte;
  if (!operations::BorrarPorte(*oEmpresa, old.cPAlbaran, old.cNAlbaran, lPreguntar)) return;
  lModifPorte = false;
  oStoredPorte.reset();
  SetPortes();
  oStatusBar->setText(QString("Albarán %1/%2 eliminado").arg(Q(Trimmed(old.cNAlbaran)), Q(old.cPAlbaran)));
}

void TPartes::MoverPorte(int how) {
  if (!CheckSavePorte()) return;
  if (listaKeys_.empty()) return;
  int i = 0;
  const std::string cur = oStoredPorte ? oStoredPorte->cPAlbaran + oStoredPorte->cNAlbaran : "";
  int at = -1;
  for (size_t k = 0; k < listaKeys_.size(); ++k)
    if (listaKeys_[k] == cur) at = static_cast<int>(k);
  const int last = static_cast<int>(listaKeys_.size()) - 1;
  switch (how) {
    case 0: i = 0; break;
    case 1: i = at < 0 ? last : std::max(0, at - 1); break;
    case 2: i = at < 0 ? last : std::min(last, at + 1); break;
    default: i = last;
  }
  const std::string& k = listaKeys_[static_cast<size_t>(i)];
  SetPortes(k.substr(2), k.substr(0, 2));
}

void TPartes::PrimerPorte() { MoverPorte(0); }
void TPartes::AnteriorPorte() { MoverPorte(1); }
void TPartes::SiguientePorte() { MoverPorte(2); }
void TPartes::UltimoPorte() { MoverPorte(3); }

void TPartes::OtrosConceptos() {
  if (!oStoredPorte) {
    ui().alert("Guarde el porte antes de anotar otros conceptos.");
    return;
  }
  if (!AccederPorte('M')) return;  // the charges change the note
  // The charges re-save their note, which locks the note and its sheet.
  if (!SoltarPorte() || !SoltarParte()) return;
  const PorteDatos n = *oStoredPorte;
  TOtrosConceptos dlg(oEmpresa, n.cPAlbaran, n.cNAlbaran, this);
  dlg.exec();
  SetPortes(n.cNAlbaran, n.cPAlbaran);
}

bool TPartes::CodCliExit(bool porUsuario) {
  const std::string code = oCodCli->Value();
  auto t = oEmpresa->GetClientes();
  const bool found = !code.empty() && t->Seek(PadTo(code, 6));
  oNombreCli->SetValue(found ? Trimmed(t->GetText("NOMBRE")) : "");
  if (!code.empty() && !found) {
    oStatusBar->setText(QString("El cliente %1 no existe").arg(Q(code)));
    return false;
  }
  if (found && porUsuario && code != cliAlEntrar_) {
    oFPago->SetValue(Trimmed(t->GetText("FPAGO")));
    FPagoExit();
    ModificadoPorte();
    if (t->GetText("AVISAR") == "S") ui().alert(Trimmed(t->GetText("OBSERVA")), Trimmed(t->GetText("NOMBRE")));
  }
  cliAlEntrar_ = code;
  CalculaPrecio();
  return true;
}

bool TPartes::OrigenExit(bool destino) {
  kit::KButtonEdit* c = destino ? oDestino : oOrigen;
  kit::KEdit* nom = destino ? oNombreDestino : oNombreOrigen;
  const std::string code = c->Value();
  if (code.empty()) return true;
  const std::string nombre = Campo(*oEmpresa, "TABLAS", "CODIGO", "RU" + PadTo(code, 6), "NOMBRE");
  if (!Existe(*oEmpresa, "TABLAS", "CODIGO", "RU" + PadTo(code, 6))) {
    oStatusBar->setText(QString("El lugar %1 no existe").arg(Q(code)));
    return false;
  }
  const std::string stored = oStoredPorte ? (destino ? oStoredPorte->cDestino : oStoredPorte->cOrigen) : "";
  if (nom->Value().empty() || PadTo(code, 6) != PadTo(stored, 6)) {
    nom->SetValue(nombre);
    ModificadoPorte();
  }
  CalculaPrecio();
  return true;
}

bool TPartes::FPagoExit() {
  const std::string code = oFPago->Value();
  oNombreFPago->SetValue(Campo(*oEmpresa, "TABLAS", "CODIGO", "FP" + PadTo(code, 6), "NOMBRE"));
  return code.empty() || Existe(*oEmpresa, "TABLAS", "CODIGO", "FP" + PadTo(code, 6));
}

void TPartes::CalculaPrecio() {
  const std::string cli = oCodCli->Value(), o = oOrigen->Value(), d = oDestino->Value();
  if (oStoredPorte && PadTo(cli, 6) == PadTo(oStoredPorte->cCodCli, 6) && PadTo(o, 6) == PadTo(oStoredPorte->cOrigen, 6) &&
      PadTo(d, 6) == PadTo(oStoredPorte->cDestino, 6))
    return;  // re-showing a stored note never re-prices it
  Decimal precio = oPrecio->Number(), kms = oKmts->Number();
  if (operations::CalculaPrecio(*oEmpresa, cli, o, d, precio, kms)) {
    oPrecio->SetNumber(precio);
    oKmts->SetNumber(kms);
    oTarifa->setEnabled(!kms.isZero());
    ModificadoPorte();
  }
  CalcularPorte(false);
}

void TPartes::CalcularPorte(bool tarifa) {
  std::string t = oTarifa->Value();
  if (!t.empty() && t != "1" && t != "2" && t != "3") {
    oTarifa->SetValue("");
    t.clear();
    QApplication::beep();
  }
  const Decimal kms = oKmts->Number();
  if (kms.isZero() && !t.empty()) {
    oTarifa->SetValue("");
    t.clear();
  }
  oTarifa->setEnabled(!kms.isZero());
  const bool distinto = !oStoredPorte || kms != oStoredPorte->nKms || PadTo(t, 1) != PadTo(oStoredPorte->cTarifa, 1);
  if (tarifa && distinto && !kms.isZero() && !t.empty())
    if (auto p = operations::PrecioKm(*oEmpresa, kms, t)) {
      oPrecio->SetNumber(*p);
      ModificadoPorte();
    }
  const auto r = operations::CalcularImportes(oUnidades->Number(), oPrecio->Number(), oDto->Number(),
                                              oImpOtros->Number(), oIVA->Number(), oIRPF->Number());
  oImpDescu->SetNumber(r.descuento);
  oImpBase->SetNumber(r.base);
  oImpIVA->SetNumber(r.iva);
  oImpIRPF->SetNumber(r.irpf);
  oImpTotal->SetNumber(r.total);
}

// ---- keys and closing -----------------------------------------------------------------

bool TPartes::WMKeyDown(int key, Qt::KeyboardModifiers mods) {
  QWidget* f = QApplication::focusWidget();
  const bool enNotas = f != nullptr && oAreaPortes->isAncestorOf(f);
  switch (key) {
    case Qt::Key_Escape: Escape(); return true;
    case Qt::Key_F7: Gastos(); return true;
    case Qt::Key_F11: Observaciones(); return true;
    case Qt::Key_F8: OtrosConceptos(); return true;
    case Qt::Key_F9: enNotas ? listados::LSTPORTES(oEmpresa, this) : listados::LSTPARTES(oEmpresa, this); return true;
    case Qt::Key_F10: enNotas ? AceptarPorte() : Aceptar(); return true;
    case Qt::Key_F4:
      if (enNotas) BorrarPorte();
      else if (f == oNumero) Borrar();
      else return false;
      return true;
    case Qt::Key_PageUp:
      if (enNotas) (mods & Qt::ControlModifier) ? PrimerPorte() : AnteriorPorte();
      else (mods & Qt::ControlModifier) ? Primero() : Anterior();
      return true;
    case Qt::Key_PageDown:
      if (enNotas) (mods & Qt::ControlModifier) ? UltimoPorte() : SiguientePorte();
      else (mods & Qt::ControlModifier) ? Ultimo() : Siguiente();
      return true;
    default: return false;
  }
}

void TPartes::Escape() {
  QWidget* f = QApplication::focusWidget();
  const bool enNotas = f != nullptr && oAreaPortes->isAncestorOf(f);
  // The half the focus is in first, then the other one.
  for (const bool nota : {enNotas, !enNotas}) {
    if (nota && lModifPorte) {
      if (ui().noYes("¿Desea descartar los cambios del porte?")) CancelarPorte();
      return;
    }
    if (!nota && lModificado) {
      if (ui().noYes("¿Desea descartar los cambios del parte?")) Cancelar();
      return;
    }
  }
  close();
}

bool TPartes::CanClose() {
  if (!SoltarPorte() || !CheckSave()) return false;
  UnlockParte();
  if (!gastos_.isNull() && gastos_->close()) gastos_ = nullptr;
  return true;
}

}  // namespace korvex::opwindows
