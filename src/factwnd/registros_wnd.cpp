#include "factwnd/registros_wnd.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include "core/ui.h"
#include "data/empresa.h"
#include "forms/form_host.h"
#include "invoicing/verifactu_config.h"
#include "kit/controls.h"
#include "operations/verifactu_facturas.h"

namespace korvex::factwnd {
namespace {

constexpr int kDerecho = 321;  // the invoicing run's
const char kTitulo[] = "Registros VERI*FACTU";

// The states as stored and as shown.
const char* const kEstados[][2] = {{"", "Todos"},
                                   {"Pendiente", "Pendientes de enviar"},
                                   {"Correcto", "Aceptados"},
                                   {"AceptadoConErrores", "Aceptados con errores"},
                                   {"Incorrecto", "Rechazados"}};

QString u(const std::string& utf8) { return QString::fromStdString(utf8); }

// What a run of the sending says, for the user.
std::string Informe(const Result<invoicing::ResultadoEnvio>& r) {
  if (!r) return r.message();
  std::string t = "Aceptados: " + std::to_string(r->nCorrectos + r->nAceptadosConErrores);
  if (r->nAceptadosConErrores) t += " (" + std::to_string(r->nAceptadosConErrores) + " con errores)";
  t += ". Rechazados: " + std::to_string(r->nIncorrectos) + ". Pendientes: " + std::to_string(r->nPendientes) + ".";
  if (!r->cError.empty()) t += "\r\n\r\n" + r->cError;
  else if (r->nPendientes > 0 && r->nPeticiones == 0)
    t += "\r\n\r\nLa Agencia Tributaria ha pedido esperar antes del próximo envío: se enviarán más tarde.";
  return t;
}

struct Envio {
  std::string cFichero, cNif, cNombre;
};
Envio datosEnvio(data::TEmpresa& e) {
  return {e.oDB ? e.oDB->cConnect : std::string(), operations::NifEmpresa(e), operations::NombreEmpresa(e)};
}

}  // namespace

std::function<int(TRegistrosVf&)>& TRegistrosVf::ExecHook() {
  static std::function<int(TRegistrosVf&)> hook = [](TRegistrosVf& d) { return d.exec(); };
  return hook;
}

invoicing::OpcionesEnvio& TRegistrosVf::OpcionesHook() {
  static invoicing::OpcionesEnvio o;
  return o;
}

TRegistrosVf::TRegistrosVf(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) {
  setWindowTitle(kTitulo);
  auto* v = new QVBoxLayout(this);
  auto* filtros = new QHBoxLayout;
  oEstado = new QComboBox(this);
  for (const auto& e : kEstados) oEstado->addItem(QString::fromUtf8(e[1]), QString::fromUtf8(e[0]));
  oDesde = new kit::KDateEdit(this);
  oHasta = new kit::KDateEdit(this);
  oBuscar = new QPushButton("Buscar", this);
  filtros->addWidget(new QLabel("Estado:", this));
  filtros->addWidget(oEstado);
  filtros->addWidget(new QLabel("Facturas desde:", this));
  filtros->addWidget(oDesde);
  filtros->addWidget(new QLabel("hasta:", this));
  filtros->addWidget(oHasta);
  filtros->addWidget(oBuscar);
  filtros->addStretch();
  v->addLayout(filtros);
  modelo_ = new QStandardItemModel(this);
  modelo_->setHorizontalHeaderLabels({"N\u00BA", "Registro", "Factura", "Fecha", "Importe", "Estado", "C\u00F3digo",
                                      "Descripci\u00F3n", "CSV", "Enviado"});
  oLista = new QTableView(this);
  oLista->setModel(modelo_);
  oLista->setSelectionBehavior(QAbstractItemView::SelectRows);
  oLista->setSelectionMode(QAbstractItemView::SingleSelection);
  oLista->setEditTriggers(QAbstractItemView::NoEditTriggers);
  oLista->verticalHeader()->hide();
  oLista->horizontalHeader()->setStretchLastSection(true);
  v->addWidget(oLista, 3);
  oXml = new QPlainTextEdit(this);
  oXml->setReadOnly(true);
  oXml->setPlaceholderText("XML del registro");
  v->addWidget(oXml, 1);
  auto* botones = new QHBoxLayout;
  oResumen = new QLabel(this);
  oEnviar = new QPushButton("Enviar pendientes", this);
  const bool modificar = empresa && forms::formHost().Acceder(empresa, kDerecho, 'M', false);
  oEnviar->setEnabled(modificar);
  oSubsanar = new QPushButton("Subsanar", this);
  oSubsanar->setToolTip("Registra de nuevo la factura de un alta rechazada, una vez corregidos sus datos");
  oSubsanar->setEnabled(false);
  oSubsanar->setProperty("permitido", modificar);
  auto* cerrar = new QPushButton("Cerrar", this);
  botones->addWidget(oResumen, 1);
  botones->addWidget(oSubsanar);
  botones->addWidget(oEnviar);
  botones->addWidget(cerrar);
  v->addLayout(botones);
  connect(oBuscar, &QPushButton::clicked, this, [this] { Cargar(); });
  connect(oEstado, &QComboBox::currentIndexChanged, this, [this] { Cargar(); });
  connect(oEnviar, &QPushButton::clicked, this, [this] { Enviar(); });
  connect(oSubsanar, &QPushButton::clicked, this, [this] { Subsanar(); });
  connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
  connect(oLista->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { MostrarXml(); });
  resize(900, 560);
  Cargar();
}

TRegistrosVf::~TRegistrosVf() = default;

void TRegistrosVf::Cargar() {
  filas_.clear();
  modelo_->removeRows(0, modelo_->rowCount());
  if (!oEmpresa || !oEmpresa->oDB) return;
  auto r = invoicing::ListarRegistros(*oEmpresa->oDB, oEstado->currentData().toString().toStdString(),
                                      oDesde->GetDate(), oHasta->GetDate());
  if (!r) {
    ui().stop(r.message(), kTitulo);
    return;
  }
  filas_ = std::move(*r);
  for (const auto& f : filas_) {
    QList<QStandardItem*> fila;
    for (const std::string& t : {std::to_string(f.nOrden), f.cTipo == "Alta" ? std::string("Alta") : std::string("Anulación"),
                                 f.cNumSerie, f.cFecha, f.cImporte, f.cEstado, f.cCodigo, f.cDescripcion, f.cCsv, f.cEnvio})
      fila.push_back(new QStandardItem(u(t)));
    if (f.cEstado == "Incorrecto")
      for (auto* i : fila) i->setForeground(QColor(0xB0, 0, 0));
    modelo_->appendRow(fila);
  }
  oLista->resizeColumnsToContents();
  auto pendientes = invoicing::ContarPendientes(*oEmpresa->oDB);
  oResumen->setText(QString("%1 registros. Pendientes de enviar: %2")
                        .arg(static_cast<int>(filas_.size()))
                        .arg(pendientes ? static_cast<qlonglong>(*pendientes) : 0));
  if (!filas_.empty()) oLista->selectRow(0);
  MostrarXml();
}

void TRegistrosVf::MostrarXml() {
  const int row = oLista->currentIndex().row();
  const bool hay = row >= 0 && row < static_cast<int>(filas_.size());
  oXml->setPlainText(hay ? u(filas_[row].cXml) : QString());
  oSubsanar->setEnabled(hay && oSubsanar->property("permitido").toBool() && filas_[row].cTipo == invoicing::kTipoAlta &&
                        filas_[row].cEstado == "Incorrecto");
}

void TRegistrosVf::Subsanar() {
  const int row = oLista->currentIndex().row();
  if (!oEmpresa || row < 0 || row >= static_cast<int>(filas_.size())) return;
  const invoicing::FilaRegistro f = filas_[row];
  if (Status s = operations::SubsanarRegistro(*oEmpresa, f.nOrden); !s) {
    ui().stop(s.message(), kTitulo);
    return;
  }
  ui().info("La factura " + f.cNumSerie + " tiene un registro nuevo que subsana el rechazado: se enviará con los "
            "pendientes.",
            kTitulo);
  Cargar();
}

void TRegistrosVf::Enviar() {
  if (enviando_ || !oEmpresa) return;
  const Envio d = datosEnvio(*oEmpresa);
  const invoicing::OpcionesEnvio o = OpcionesHook();
  enviando_ = true;
  oEnviar->setEnabled(false);
  oResumen->setText("Enviando a la Agencia Tributaria...");
  auto resultado = std::make_shared<Result<invoicing::ResultadoEnvio>>(Status::error(""));
  QThread* t = QThread::create([d, o, resultado] {
    *resultado = invoicing::EnviarPendientesDe(d.cFichero, d.cNif, d.cNombre, o);
  });
  connect(t, &QThread::finished, this, [this, t, resultado] {
    t->deleteLater();
    enviando_ = false;
    oEnviar->setEnabled(true);
    Cargar();
    const std::string informe = Informe(*resultado);
    if (!*resultado || !(*resultado)->cError.empty())
      ui().stop(informe, kTitulo);
    else
      ui().info(informe, kTitulo);
  });
  t->start();
}

bool REGISTROSVF(data::TEmpresa* empresa) {
  if (empresa == nullptr || empresa->oDB == nullptr || !forms::formHost().Acceder(empresa, kDerecho, 'C', true))
    return false;
  TRegistrosVf dlg(empresa);
  TRegistrosVf::ExecHook()(dlg);
  return true;
}

void EnviarEnSegundoPlano(data::TEmpresa& empresa) {
  if (!empresa.oDB || !empresa.oDB->Connected()) return;
  auto a = invoicing::LeerAjustes(*empresa.oDB);
  if (!a || a->cCertificado.empty() || a->cClaveCifrada.empty()) return;
  auto n = invoicing::ContarPendientes(*empresa.oDB);
  if (!n || *n == 0) return;
  const Envio d = datosEnvio(empresa);
  // Owned by the application: it ends on its own, whatever window started it.
  QThread* t = QThread::create([d] { (void)invoicing::EnviarPendientesDe(d.cFichero, d.cNif, d.cNombre); });
  QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
  t->start();
}

}  // namespace korvex::factwnd
