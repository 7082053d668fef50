#include "listados/dialogos.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analisis/explotacion_dlg.h"
#include "core/codepage.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "forms/busca.h"
#include "kit/controls.h"
#include "shell/accesos.h"
#include "shell/dispatch.h"

namespace korvex::listados {

namespace {
QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string nines(int n) { return std::string(static_cast<size_t>(n), '9'); }
std::string picture(int n) { return "@K " + std::string(static_cast<size_t>(n), '#'); }
const char* const kEfectos[][2] = {{"Contado", "C"}, {"Recibo", "R"}, {"Giro", "G"},    {"Tal\xc3\xb3n", "T"},
                                   {"Pagar\xc3\xa9", "P"}, {"Ingreso", "I"}, {"Letra", "L"}, {"Otro", "O"}};
}  // namespace

std::function<int(TLstDialogo&)>& TLstDialogo::ExecHook() {
  static std::function<int(TLstDialogo&)> hook = [](TLstDialogo& d) { return d.exec(); };
  return hook;
}

TLstDialogo::TLstDialogo(data::TEmpresa* empresa, const std::string& title, QWidget* parent)
    : QDialog(parent), oEmpresa(empresa) {
  setWindowTitle(q(title));
  main_ = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  grid_ = new QGridLayout(box);
  main_->addWidget(box);
}

Rango TLstDialogo::Par::Valor() const { return {desde->Value(), hasta->Value()}; }
Fechas TLstDialogo::ParFechas::Valor() const { return {desde->GetDate(), hasta->GetDate()}; }
Documentos TLstDialogo::ParDocs::Valor() const {
  return {desdeNumero->Value(), desdePeriodo->Value(), hastaNumero->Value(), hastaPeriodo->Value()};
}

TLstDialogo::Par TLstDialogo::Codigos(const std::string& nombre, int width, std::function<bool(kit::KEdit*)> buscar) {
  Par p;
  for (int side = 0; side < 2; ++side) {
    kit::KEdit* edit;
    if (buscar) {
      auto* b = new kit::KButtonEdit(this, width, picture(width));
      b->onButtonClick = [buscar, b] { buscar(b); };
      edit = b;
    } else {
      edit = new kit::KEdit(this, width, picture(width));
    }
    edit->SetZeroFill(true);
    edit->SetValue(side == 0 ? std::string() : nines(width));
    (side == 0 ? p.desde : p.hasta) = edit;
    grid_->addWidget(new QLabel(q((side == 0 ? "Desde " : "Hasta  ") + nombre), this), row_, 0);
    grid_->addWidget(edit, row_++, 1);
  }
  return p;
}

TLstDialogo::ParFechas TLstDialogo::Fechas_(const std::string& nombre, const Date& hasta) {
  ParFechas p;
  p.desde = new kit::KDateEdit(this);
  p.hasta = new kit::KDateEdit(this);
  p.hasta->SetDate(hasta);
  grid_->addWidget(new QLabel(q("Desde " + nombre), this), row_, 0);
  grid_->addWidget(p.desde, row_++, 1);
  grid_->addWidget(new QLabel(q("Hasta  " + nombre), this), row_, 0);
  grid_->addWidget(p.hasta, row_++, 1);
  return p;
}

TLstDialogo::ParDocs TLstDialogo::Documentos_(const std::string& nombre) {
  ParDocs p;
  const std::string yy = PeriodoActual();
  for (int side = 0; side < 2; ++side) {
    auto* numero = new kit::KEdit(this, 6, picture(6));
    auto* periodo = new kit::KEdit(this, 2, picture(2));
    numero->SetZeroFill(true);
    periodo->SetZeroFill(true);
    numero->SetValue(side == 0 ? std::string() : nines(6));
    periodo->SetValue(yy);
    numero->setMaximumWidth(110);
    periodo->setMaximumWidth(50);
    auto* h = new QHBoxLayout;
    h->addWidget(numero);
    h->addWidget(new QLabel(QStringLiteral("/"), this));
    h->addWidget(periodo);
    h->addStretch(1);
    grid_->addWidget(new QLabel(q((side == 0 ? "Desde " : "Hasta  ") + nombre), this), row_, 0);
    grid_->addLayout(h, row_++, 1);
    (side == 0 ? p.desdeNumero : p.hastaNumero) = numero;
    (side == 0 ? p.desdePeriodo : p.hastaPeriodo) = periodo;
  }
  return p;
}

kit::KEdit* TLstDialogo::Texto(const std::string& caption, int width, const std::string& initial) {
  auto* e = new kit::KEdit(this, width);
  e->SetValue(initial);
  grid_->addWidget(new QLabel(q(caption), this), row_, 0);
  grid_->addWidget(e, row_++, 1);
  return e;
}

std::vector<QRadioButton*> TLstDialogo::Radios(const std::string& caption, const std::vector<std::string>& items,
                                               int selected) {
  auto* box = new QGroupBox(q(caption), this);
  auto* h = new QHBoxLayout(box);
  std::vector<QRadioButton*> out;
  for (const auto& i : items) {
    auto* r = new QRadioButton(q(i), box);
    h->addWidget(r);
    out.push_back(r);
  }
  out[static_cast<size_t>(selected)]->setChecked(true);
  main_->addWidget(box);
  return out;
}

kit::KCombo* TLstDialogo::Lista(const std::string& caption, const std::vector<std::string>& items) {
  auto* c = new kit::KCombo(this);
  std::vector<std::string> codes;
  for (size_t i = 0; i < items.size(); ++i) codes.push_back(std::to_string(i));
  c->SetItems(items, codes);
  c->setCurrentIndex(0);
  grid_->addWidget(new QLabel(q(caption), this), row_, 0);
  grid_->addWidget(c, row_++, 1);
  return c;
}

kit::KCheck* TLstDialogo::Marca(const std::string& caption) {
  auto* c = new kit::KCheck(q(caption), this);
  grid_->addWidget(c, row_++, 1);
  return c;
}

kit::KCombo* TLstDialogo::TipoVehiculo() {
  return Lista("Tipo vehiculo", oEmpresa ? oEmpresa->TiposVehiculo(true) : std::vector<std::string>{"< Todos >"});
}

void TLstDialogo::Terminar() {
  auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
  auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  aceptar->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(aceptar);
  buttons->addWidget(cancelar);
  main_->addLayout(buttons);
  connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

int TLstDialogo::Elegido(const std::vector<QRadioButton*>& radios) {
  for (size_t i = 0; i < radios.size(); ++i)
    if (radios[i]->isChecked()) return static_cast<int>(i);
  return 0;
}

namespace {

auto clientes = [](kit::KEdit* e) { return forms::BUSCACLIENTE(e); };
auto conductores = [](kit::KEdit* e) { return forms::BUSCACONDUCTOR(e); };
auto camiones = [](kit::KEdit* e) { return forms::BUSCACAMION(e); };
auto remolques = [](kit::KEdit* e) { return forms::BUSCACAMION(e, nullptr, "R"); };
auto proveedores = [](kit::KEdit* e) { return forms::BUSCAPROVEEDOR(e); };
auto conceptos = [](kit::KEdit* e) { return forms::BUSCACONCEPTO(e); };
auto paises = [](kit::KEdit* e) { return forms::BUSCAPAIS(e); };
auto bancos = [](kit::KEdit* e) { return forms::BUSCABANCO(e); };

Efectos valor(const ControlesEfectos& c) {
  Efectos e;
  e.tipos.clear();
  for (size_t i = 0; i < c.tipos.size(); ++i)
    if (c.tipos[i]->Value()) e.tipos += kEfectos[i][1];
  e.estados = c.estados->Value();
  e.emision = c.emision.Valor();
  e.vto = c.vto.Valor();
  return e;
}

char tipoElegido(kit::KCombo* c) {
  if (c == nullptr || c->currentIndex() <= 0) return 0;
  const std::string text = c->currentText().toStdString();
  return text.empty() ? 0 : text[0];
}

}  // namespace

// A portfolio dialog's shared part; a member of the dialog so it can add rows.
#define KORVEX_EFECTOS(dialog, emisionName)                                             \
  do {                                                                                  \
    (dialog).oEfectos.emision = Fechas_(emisionName);                                   \
    (dialog).oEfectos.vto = Fechas_("vto", Date::today().addDays(30));                  \
    (dialog).oEfectos.estados = Texto("Estados", 8, "*");                               \
    auto* box = new QGroupBox(QStringLiteral("Tipos:"), this);                          \
    auto* g = new QGridLayout(box);                                                     \
    for (int i = 0; i < 8; ++i) {                                                       \
      auto* c = new kit::KCheck(QString::fromUtf8(kEfectos[i][0]), box);                \
      c->SetValue(true);                                                                \
      g->addWidget(c, i / 4, i % 4);                                                    \
      (dialog).oEfectos.tipos.push_back(c);                                             \
    }                                                                                   \
    layout()->addWidget(box);                                                           \
  } while (0)

TLstPartes::TLstPartes(data::TEmpresa* e, QWidget* parent) : TLstDialogo(e, "Listado de partes", parent) {
  oNumeros = Documentos_("N\xc2\xba parte");
  oFechas = Fechas_();
  oCamiones = Codigos("cami\xc3\xb3n", 4, camiones);
  Terminar();
}
ParamsPartes TLstPartes::Params() const { return {oNumeros.Valor(), oFechas.Valor(), oCamiones.Valor()}; }

TLstPortes::TLstPortes(data::TEmpresa* e, QWidget* parent) : TLstDialogo(e, "Listado de albaranes", parent) {
  oSerie = Texto("Serie de facturas", 3, "001");
  oNumeros = Documentos_("n\xc2\xba albaran");
  oFechas = Fechas_();
  oClientes = Codigos("cliente", 6, clientes);
  oConductores = Codigos("conductor", 6, conductores);
  oTipos = Texto("Tipos de albaran", 11, " 1234567890");
  oOrden = Lista("Ordenados por", {"N\xba Albaran", "Cliente", "Conductor", "Ruta"});
  oFacturados = Radios("Facturados:", {"Si", "No", "Todos"}, 2);
  Terminar();
}
ParamsPortes TLstPortes::Params() const {
  ParamsPortes p;
  p.serie = oSerie->Value();
  p.numeros = oNumeros.Valor();
  p.fechas = oFechas.Valor();
  p.clientes = oClientes.Valor();
  p.conductores = oConductores.Valor();
  p.facturados = static_cast<Facturados>(Elegido(oFacturados));
  p.tipos = oTipos->Value();
  p.orden = static_cast<OrdenPortes>(std::max(0, oOrden->currentIndex()));
  return p;
}

TLstFacturas::TLstFacturas(data::TEmpresa* e, QWidget* parent) : TLstDialogo(e, "Listado de facturas", parent) {
  oSerie = Texto("Serie de facturas", 3, "001");
  oNumeros = Documentos_("N\xc2\xba factura");
  oFechas = Fechas_();
  oClientes = Codigos("cliente", 6, clientes);
  oTipos = Texto("Tipos de albaran", 11, " 1234567890");
  oListado = Radios("Listado:", {"Normal", "Resumido"}, 0);
  Terminar();
}
ParamsFacturas TLstFacturas::Params() const {
  ParamsFacturas p;
  p.serie = oSerie->Value();
  p.numeros = oNumeros.Valor();
  p.fechas = oFechas.Valor();
  p.clientes = oClientes.Valor();
  p.tipos = oTipos->Value();
  p.resumido = Elegido(oListado) == 1;
  return p;
}

TLstCompras::TLstCompras(data::TEmpresa* e, bool facturas, QWidget* parent)
    : TLstDialogo(e, facturas ? "List. facturas de compra" : "List. albaranes de compra", parent) {
  oNumeros = Documentos_(facturas ? "n\xc2\xba factura" : "n\xc2\xba docum.");
  oProveedores = Codigos("proveedor", 6, proveedores);
  oConceptos = Codigos("concepto", 6, conceptos);
  oFechas = Fechas_();
  oModo = Radios("", {"Resumido", "Detallado"}, 0);
  // The concept range only narrows the detailed listing.
  auto enable = [this] {
    const bool on = oModo[1]->isChecked();
    oConceptos.desde->setEnabled(on);
    oConceptos.hasta->setEnabled(on);
  };
  connect(oModo[1], &QRadioButton::toggled, this, enable);
  enable();
  Terminar();
}
ParamsCompras TLstCompras::Params() const {
  return {oNumeros.Valor(), oProveedores.Valor(), oConceptos.Valor(), oFechas.Valor(), Elegido(oModo) == 1};
}

TLstGastos::TLstGastos(data::TEmpresa* e, QWidget* parent) : TLstDialogo(e, "Listado de gastos", parent) {
  oConductores = Codigos("conductor", 6, conductores);
  oPaises = Codigos("pais", 3, paises);
  oFechas = Fechas_();
  oCamiones = Codigos("cami\xc3\xb3n", 4, camiones);
  oRemolques = Codigos("remolque", 4, remolques);
  oConceptos = Codigos("concepto", 6, conceptos);
  Terminar();
}
ParamsGastos TLstGastos::Params() const {
  return {oConductores.Valor(), oPaises.Valor(), oFechas.Valor(), oCamiones.Valor(), oRemolques.Valor(),
          oConceptos.Valor()};
}

TLstCartera::TLstCartera(data::TEmpresa* e, QWidget* parent) : TLstDialogo(e, "Listado de cartera", parent) {
  oCartera = Radios("Cartera a:", {"Cobrar", "Pagar"}, 0);
  oBancos = Codigos("banco", 6, bancos);
  oLibrados = Codigos("libr/do", 6, clientes);
  KORVEX_EFECTOS(*this, "fecha");
  Terminar();
}
ParamsCartera TLstCartera::Params() const {
  return {Elegido(oCartera) == 1, oBancos.Valor(), oLibrados.Valor(), valor(oEfectos)};
}

TLstCartBanco::TLstCartBanco(data::TEmpresa* e, QWidget* parent)
    : TLstDialogo(e, "Listado de efectos por banco", parent) {
  oBancos = Codigos("banco", 6, bancos);
  KORVEX_EFECTOS(*this, "emisi\xc3\xb3n");
  Terminar();
}
ParamsCartBanco TLstCartBanco::Params() const { return {oBancos.Valor(), valor(oEfectos)}; }

TLstCartPagar::TLstCartPagar(data::TEmpresa* e, QWidget* parent)
    : TLstDialogo(e, "Listado de efectos a pagar", parent) {
  oProveedores = Codigos("proveedor", 6, proveedores);
  oConductores = Codigos("conductor", 6, conductores);
  KORVEX_EFECTOS(*this, "emisi\xc3\xb3n");
  Terminar();
}
ParamsCartPagar TLstCartPagar::Params() const { return {oProveedores.Valor(), oConductores.Valor(), valor(oEfectos)}; }

TLstCartCobrar::TLstCartCobrar(data::TEmpresa* e, QWidget* parent)
    : TLstDialogo(e, "Listado de efectos a cobrar", parent) {
  oClientes = Codigos("cliente", 6, clientes);
  KORVEX_EFECTOS(*this, "emisi\xc3\xb3n");
  oRemesados = Lista("Remesados", {"Si", "No", "Todos"});
  oRemesados->setCurrentIndex(2);
  Terminar();
}
ParamsCartCobrar TLstCartCobrar::Params() const {
  return {oClientes.Valor(), valor(oEfectos), static_cast<Facturados>(std::max(0, oRemesados->currentIndex()))};
}

TLstRemesas::TLstRemesas(data::TEmpresa* e, QWidget* parent) : TLstDialogo(e, "Listado de remesas", parent) {
  oBancos = Codigos("banco", 6, bancos);
  oEmision = Fechas_("F. emisi\xc3\xb3n");
  oDetallado = Marca("Detallado");
  Terminar();
}
ParamsRemesas TLstRemesas::Params() const { return {oBancos.Valor(), oEmision.Valor(), oDetallado->Value()}; }

TLstConsumosCamion::TLstConsumosCamion(data::TEmpresa* e, QWidget* parent)
    : TLstDialogo(e, "Consumos por cami\xc3\xb3n", parent) {
  oCamiones = Codigos("cami\xc3\xb3n", 4, camiones);
  oFechas = Fechas_();
  oTipo = TipoVehiculo();
  oFormato = Radios("Formato", {"Por viajes", "Por meses", "Totales"}, 2);
  Terminar();
}
ParamsConsumos TLstConsumosCamion::Params() const {
  return {oCamiones.Valor(), oFechas.Valor(), tipoElegido(oTipo), static_cast<FormatoConsumo>(Elegido(oFormato))};
}

TLstRutasCamion::TLstRutasCamion(data::TEmpresa* e, bool viajes, QWidget* parent)
    : TLstDialogo(e, viajes ? "Viajes por cami\xc3\xb3n" : "Rutas por cami\xc3\xb3n", parent) {
  oCamiones = Codigos("cami\xc3\xb3n", 4, camiones);
  oFechas = Fechas_();
  oTipo = TipoVehiculo();
  if (viajes) oViajes = Radios("Tipo", {"Internacionales", "Nacionales", "Todos"}, 2);
  Terminar();
}
ParamsRutas TLstRutasCamion::Params() const { return {oCamiones.Valor(), oFechas.Valor(), tipoElegido(oTipo)}; }
TipoViajes TLstRutasCamion::Tipo() const {
  return oViajes.empty() ? TipoViajes::Todos : static_cast<TipoViajes>(Elegido(oViajes));
}

TLstEntregas::TLstEntregas(data::TEmpresa* e, QWidget* parent) : TLstDialogo(e, "Listado de entregas", parent) {
  oConductores = Codigos("conductor", 6, conductores);
  oPaises = Codigos("pais", 3, paises);
  oFechas = Fechas_();
  oPorPaises = Marca("Por paises");
  Terminar();
}
ParamsEntregas TLstEntregas::Params() const {
  return {oConductores.Valor(), oPaises.Valor(), oFechas.Valor(), oPorPaises->Value()};
}

// ---- Entry functions -------------------------------------------------------------

namespace {

template <class D, class F>
bool lanzar(data::TEmpresa* e, QWidget* parent, int right, char letter, F listar) {
  if (e == nullptr || !e->lOpened) return false;
  if (right != 0 && !shell::ACCEDER(right, letter, true, e)) return false;
  D dlg(e, parent);
  if (TLstDialogo::ExecHook()(dlg) != QDialog::Accepted) return false;
  Resultado r = listar(dlg);
  if (!r.isOk()) {
    ui().stop(r.message(), dlg.windowTitle().toStdString());
    return false;
  }
  return *r;
}

// The fixed listings: a progress window with "Cancelar" while they gather and print.
template <class F>
Resultado conProgreso(TLstDialogo& d, F listar) {
  analisis::ProgresoListado progreso(QStringLiteral("Imprimir listado"), &d);
  Salida s;
  s.progreso = &progreso;
  return listar(s);
}

}  // namespace

bool LSTPARTES(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstPartes>(e, parent, 71, 'C', [](TLstPartes& d) { return ListarPartes(*d.oEmpresa, d.Params(), {}); });
}
bool LSTPORTES(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstPortes>(e, parent, 72, 'C', [](TLstPortes& d) { return ListarPortes(*d.oEmpresa, d.Params(), {}); });
}
bool LSTFACTURAS(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstFacturas>(e, parent, 73, 'C',
                              [](TLstFacturas& d) { return ListarFacturas(*d.oEmpresa, d.Params(), {}); });
}
bool LSTALMACEN(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstAlmacen>(e, parent, 0, 'C', [](TLstAlmacen& d) { return ListarAlmacen(*d.oEmpresa, d.Params(), {}); });
}
bool LSTFACTCOMPRA(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstFactCompra>(e, parent, 22, 'L',
                                [](TLstFactCompra& d) { return ListarFactCompra(*d.oEmpresa, d.Params(), {}); });
}
bool LSTGASTOS(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstGastos>(e, parent, 0, 'C', [](TLstGastos& d) { return ListarGastos(*d.oEmpresa, d.Params(), {}); });
}
bool LSTCARTERA(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstCartera>(e, parent, 0, 'C', [](TLstCartera& d) { return ListarCartera(*d.oEmpresa, d.Params(), {}); });
}
bool LSTCARTBANCO(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstCartBanco>(e, parent, 0, 'C',
                               [](TLstCartBanco& d) { return ListarCartBanco(*d.oEmpresa, d.Params(), {}); });
}
bool LSTCARTPAGAR(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstCartPagar>(e, parent, 0, 'C',
                               [](TLstCartPagar& d) { return ListarCartPagar(*d.oEmpresa, d.Params(), {}); });
}
bool LSTCARTCOBRAR(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstCartCobrar>(e, parent, 0, 'C',
                                [](TLstCartCobrar& d) { return ListarCartCobrar(*d.oEmpresa, d.Params(), {}); });
}
bool LSTREMESAS(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstRemesas>(e, parent, 0, 'C', [](TLstRemesas& d) { return ListarRemesas(*d.oEmpresa, d.Params(), {}); });
}
bool LSTCONSUMOSCAMION(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstConsumosCamion>(e, parent, 77, 'C', [](TLstConsumosCamion& d) {
    return conProgreso(d, [&](const Salida& s) { return ListarConsumos(*d.oEmpresa, d.Params(), s); });
  });
}
bool LSTRUTASCAMION(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstRutasCamion>(e, parent, 78, 'C', [](TLstRutasCamion& d) {
    return conProgreso(d, [&](const Salida& s) { return ListarRutas(*d.oEmpresa, d.Params(), s); });
  });
}
bool LSTVIAJESCAMION(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstViajesCamion>(e, parent, 79, 'C', [](TLstViajesCamion& d) {
    return conProgreso(d, [&](const Salida& s) { return ListarViajes(*d.oEmpresa, d.Params(), d.Tipo(), s); });
  });
}
bool LSTENTREGAS(data::TEmpresa* e, QWidget* parent) {
  return lanzar<TLstEntregas>(e, parent, 33, 'L', [](TLstEntregas& d) {
    return conProgreso(d, [&](const Salida& s) { return ListarEntregas(*d.oEmpresa, d.Params(), s); });
  });
}

void registerListadoWindows() {
  const std::pair<const char*, bool (*)(data::TEmpresa*, QWidget*)> entries[] = {
      {"LSTPARTES", LSTPARTES},         {"LSTPORTES", LSTPORTES},           {"LSTFACTURAS", LSTFACTURAS},
      {"LSTCONSUMOSCAMION", LSTCONSUMOSCAMION}, {"LSTRUTASCAMION", LSTRUTASCAMION}, {"LSTVIAJESCAMION", LSTVIAJESCAMION}};
  for (const auto& [name, fn] : entries) {
    auto f = fn;
    shell::registerAction(name, [f] { f(data::OEMPRE(), nullptr); });
  }
}

}  // namespace korvex::listados
