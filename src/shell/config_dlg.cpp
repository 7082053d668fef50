#include "shell/config_dlg.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "core/ini.h"
#include "core/safe_url.h"
#include "core/ui.h"
#include "data/catalogue.h"
#include "data/empresa.h"
#include "engine/tdbf.h"
#include "invoicing/verifactu_config.h"
#include "kit/controls.h"
#include "shell/accesos.h"
#include "shell/icons.h"
#include "shell/principal.h"

namespace korvex::shell {

namespace {

ConfigMailHooks& mailHooks() {
  static ConfigMailHooks h;
  return h;
}

constexpr int kCodigo = 14;  // the access code of the company configuration

QString q(std::string_view cp1252) { return QString::fromStdString(cp1252::toUtf8(cp1252)); }

int widthOf(const std::string& field) {
  static const data::TableDef* config = data::findTable("CONFIG");
  const engine::FieldDesc* f = config->findField(field);
  return f ? f->width : 0;
}

const char* const kPaginas[13] = {"Empresa",          "Contabilidad",        "Grupos de gastos",
                                  "Tipos de vehículo", "Cuentas de ventas",  "Documentos",
                                  "Listados",          "Correo electrónico", "Documentos adjuntos",
                                  "Valores por defecto", "Actualizaciones",   "Informes de errores",
                                  "VERI*FACTU"};

// The 0 % treatments of the invoicing records, as stored and as shown.
const char* const kCausas[9][2] = {{"", "Sin indicar (no se emiten facturas al 0 %)"},
                                   {"E1", "E1 - Exenta por el artículo 20"},
                                   {"E2", "E2 - Exenta por el artículo 21"},
                                   {"E3", "E3 - Exenta por el artículo 22"},
                                   {"E4", "E4 - Exenta por los artículos 23 y 24"},
                                   {"E5", "E5 - Exenta por el artículo 25"},
                                   {"E6", "E6 - Exenta por otros motivos"},
                                   {"N1", "N1 - No sujeta (artículos 7, 14 y otros)"},
                                   {"N2", "N2 - No sujeta por reglas de localización"}};

QString u(const std::string& cp1252Text) { return QString::fromStdString(cp1252::toUtf8(cp1252Text)); }
std::string w(const QString& text) { return cp1252::fromUtf8(text.trimmed().toStdString()); }

// The captions of the format lists, in kTiposFormato order.
const char* const kFormatos[4] = {"Facturas", "Remesas", "Recibos", "Cheques"};

QWidget* newPage(QStackedWidget* pages, const QString& title, QLayout* body) {
  auto* box = new QGroupBox(title, pages);
  box->setLayout(body);
  pages->addWidget(box);
  return box;
}

// A button on a row of its own; one whose work has not arrived yet is disabled, with
// the reason beside it and as its tool tip.
void buttonRow(QPushButton* b, QFormLayout* f, const QString& hint = {}) {
  auto* row = new QHBoxLayout;
  row->addWidget(b);
  if (!hint.isEmpty()) {
    b->setEnabled(false);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    auto* l = new QLabel(hint, b->parentWidget());
    l->setWordWrap(true);
    l->setStyleSheet("color: #606060;");
    row->addWidget(l, 1);
  } else {
    row->addStretch(1);
  }
  f->addRow(row);
}

}  // namespace

void setConfigMailHooks(ConfigMailHooks hooks) { mailHooks() = std::move(hooks); }
const ConfigMailHooks& configMailHooks() { return mailHooks(); }

TConfig::TConfig(data::TEmpresa& empresa, QWidget* parent) : QDialog(parent), empresa_(empresa) {
  setWindowTitle(QString::fromUtf8("Configuración de la empresa ") + q(empresa.cCodigo));
  setObjectName("TConfig");
  setWindowIcon(shellIcon("Config"));
  setProperty("helpId", "EMPCONFIG");
  build();
  oOk->setEnabled(ACCEDER(kCodigo, 'M', false, &empresa_));
  oSoloConsulta->setVisible(!oOk->isEnabled());
  Load();
}

TConfig::~TConfig() = default;

QWidget* TConfig::control(const std::string& field) const {
  auto it = controls_.find(field);
  return it == controls_.end() ? nullptr : it->second;
}

kit::KEdit* TConfig::edit(QWidget* page, const std::string& field) {
  auto* e = new kit::KEdit(page, widthOf(field));
  controls_[field] = e;
  return e;
}

kit::KNumEdit* TConfig::number(QWidget* page, const std::string& field, const char* picture) {
  auto* e = new kit::KNumEdit(page, picture);
  e->setMaximumWidth(80);
  controls_[field] = e;
  return e;
}

kit::KCheck* TConfig::check(QWidget* page, const std::string& field, const QString& caption) {
  auto* c = new kit::KCheck(caption, page);
  controls_[field] = c;
  return c;
}

void TConfig::build() {
  auto* outer = new QVBoxLayout(this);
  auto* lay = new QHBoxLayout;
  oTreeView1 = new QTreeWidget(this);
  oTreeView1->setHeaderHidden(true);
  oTreeView1->setRootIsDecorated(false);
  oTreeView1->setFixedWidth(170);
  for (int i = 0; i < 13; ++i) {
    auto* it = new QTreeWidgetItem(oTreeView1, {QString::fromUtf8(kPaginas[i])});
    it->setData(0, Qt::UserRole, i + 1);
  }
  lay->addWidget(oTreeView1);
  oPages1 = new QStackedWidget(this);
  lay->addWidget(oPages1, 1);
  outer->addLayout(lay);

  // 1: the company.
  {
    auto* f = new QFormLayout;
    QWidget* p = newPage(oPages1, "Datos de la empresa", f);
    f->addRow("Nombre:", edit(p, "EMPRESA"));
    f->addRow("Razón social:", edit(p, "RAZON"));
    f->addRow("NIF:", edit(p, "NIF"));
    f->addRow("Domicilio:", edit(p, "DOMICILIO"));
    f->addRow("Población:", edit(p, "POBLACION"));
    f->addRow("Provincia:", edit(p, "PROVINCIA"));
    f->addRow("Código postal:", edit(p, "CPOSTAL"));
    f->addRow("Teléfono:", edit(p, "TELEFONO"));
    f->addRow("Datos registrales:", edit(p, "DATOSREG"));
    oEmail = edit(p, "EMAIL");
    f->addRow("E-mail:", oEmail);
    oEmail->onExit = [this](QWidget* next) {
      // Cancelling discards the address anyway: no reason to hold the user in it.
      if (next != nullptr && next == oCancel) return true;
      Status s = VALIDEMAIL(cp1252::toUtf8(oEmail->Value()));
      if (s) return true;
      ui().alert("La dirección de e-mail parece ser incorrecta a causa de:\r\n\r\n" + s.message());
      return false;
    };
  }
  // 2: accounting.
  {
    auto* f = new QFormLayout;
    QWidget* p = newPage(oPages1, "Contabilidad", f);
    oConta = new kit::KCombo(p);
    oConta->SetItems(data::ExportadoresConta());
    controls_["CONTA"] = oConta;
    f->addRow("Programa de contabilidad:", oConta);
    const char* const cuentas[12][2] = {
        {"CLIENTES", "Clientes:"},          {"VENTAS", "Ventas:"},
        {"EFECTOS", "Efectos a cobrar:"},   {"EFECTOSP", "Efectos a pagar:"},
        {"IVAREPER", "IVA repercutido:"},   {"IVASOP", "IVA soportado:"},
        {"PROVEED", "Proveedores:"},        {"COMPRAS", "Compras:"},
        {"BANCOS", "Bancos:"},              {"CAJA", "Caja:"},
        {"CAJADIV", "Caja en divisas:"},    {"CONDUCTOR", "Conductores:"}};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 12; ++i) {
      grid->addWidget(new QLabel(QString::fromUtf8(cuentas[i][1]), p), i / 2, (i % 2) * 2);
      grid->addWidget(edit(p, cuentas[i][0]), i / 2, (i % 2) * 2 + 1);
    }
    f->addRow(grid);
    f->addRow("Fichero de apuntes:", edit(p, "FICHERO"));
    f->addRow("Fichero de cuentas:", edit(p, "CUENTAS"));
  }
  // 3: expense groups; 1, 10 and 11 (fuel, payroll, allowances) are fixed by the
  // settlement and its listings.
  {
    auto* grid = new QGridLayout;
    QWidget* p = newPage(oPages1, "Grupos de gastos", grid);
    for (int i = 1; i <= 20; ++i) {
      const std::string field = std::string("GASTOS") + (i < 10 ? "0" : "") + std::to_string(i);
      kit::KEdit* e = edit(p, field);
      if (i == 1 || i == 10 || i == 11) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setStyleSheet("background: palette(window);");
        e->setToolTip("El nombre de este grupo no se puede cambiar");
      }
      grid->addWidget(new QLabel(QString("Grupo %1:").arg(i), p), (i - 1) % 10, (i - 1) / 10 * 2);
      grid->addWidget(e, (i - 1) % 10, (i - 1) / 10 * 2 + 1);
    }
  }
  // 4: vehicle types.
  {
    auto* f = new QFormLayout;
    QWidget* p = newPage(oPages1, "Tipos de vehículo", f);
    for (int i = 0; i <= 9; ++i) f->addRow(QString("Tipo %1:").arg(i), edit(p, "TIPOVEHIC" + std::to_string(i)));
  }
  // 5: sales accounts.
  {
    auto* v = new QVBoxLayout;
    QWidget* p = newPage(oPages1, "Cuentas de ventas", v);
    const char* const modos[4] = {"Una sola cuenta de ventas",
                                  "Cuenta de ventas (7 primeros dígitos) + serie de la factura",
                                  "Cuenta de ventas con la serie de la factura intercalada",
                                  "Una cuenta de ventas por tipo de vehículo"};
    oRadios = new QButtonGroup(p);
    for (int i = 0; i < 4; ++i) {
      aRadio_[i] = new QRadioButton(QString::fromUtf8(modos[i]), p);
      oRadios->addButton(aRadio_[i], i + 1);
      v->addWidget(aRadio_[i]);
    }
    auto* grid = new QGridLayout;
    for (int i = 0; i <= 9; ++i) {
      grid->addWidget(new QLabel(QString("Tipo %1:").arg(i), p), i % 5, i / 5 * 2);
      grid->addWidget(edit(p, "VENTAS" + std::to_string(i)), i % 5, i / 5 * 2 + 1);
    }
    v->addLayout(grid);
    v->addStretch();
    connect(oRadios, &QButtonGroup::idToggled, this, [this] { RADIO4CHANGE(); });
  }
  // 6: documents.
  {
    auto* f = new QFormLayout;
    QWidget* p = newPage(oPages1, "Documentos", f);
    auto* box = new QGroupBox("Formatos de impresión", p);
    auto* bf = new QFormLayout(box);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (size_t i = 0; i < data::kTiposFormato.size(); ++i) {
      auto* c = new kit::KCombo(box);
      c->setFont(fixed);
      c->setMinimumWidth(360);
      controls_["FTO_" + std::string(data::kTiposFormato[i])] = c;
      bf->addRow(QString::fromUtf8(kFormatos[i]) + ":", c);
    }
    f->addRow(box);
    oButton1 = new QPushButton("Membrete...", p);
    buttonRow(oButton1, f, "El membrete llegará con el editor de textos");
  }
  // 7: listings.
  {
    auto* f = new QFormLayout;
    QWidget* p = newPage(oPages1, "Listados", f);
    oImpTitulo = check(p, "IMPTITULO", "Imprimir título en los listados");
    f->addRow(oImpTitulo);
    oTitulo = edit(p, "TITULO");
    f->addRow("Título:", oTitulo);
    f->addRow(check(p, "IMPFECHA", "Imprimir la fecha en los listados"));
    connect(oImpTitulo, &QCheckBox::toggled, this, [this] { IMPTITULOCHANGE(); });
  }
  // 8: e-mail.
  {
    auto* f = new QFormLayout;
    QWidget* p = newPage(oPages1, "Correo electrónico", f);
    oSendMail = new QLineEdit(p);
    oSendMail->setReadOnly(true);
    f->addRow("Cuenta de envío:", oSendMail);
    oBtnEmail = new QPushButton("Cuenta de correo...", p);
    oPlantillaEmail = new QPushButton("Plantilla de correo...", p);
    const ConfigMailHooks& h = mailHooks();
    const QString pending = "Llegará con el envío de e-mail; mientras tanto se conserva la configuración guardada.";
    buttonRow(oBtnEmail, f, h.editarCuenta ? QString() : pending);
    buttonRow(oPlantillaEmail, f, h.editarPlantilla ? QString() : pending);
    connect(oBtnEmail, &QPushButton::clicked, this, [this] { BTNEMAILCLICK(); });
    connect(oPlantillaEmail, &QPushButton::clicked, this, [this] { PLANTILLAEMAILCLICK(); });
  }
  // 9: attachments.
  {
    auto* f = new QFormLayout;
    QWidget* p = newPage(oPages1, "Documentos adjuntos", f);
    f->addRow("Tamaño máximo de las imágenes (MB, 0 sin límite):", number(p, "LIMITEIMG", "99"));
    f->addRow(check(p, "REDUCIRIMG", "Reducir las imágenes al adjuntarlas"));
    f->addRow("Tamaño máximo de los documentos (MB, 0 sin límite):", number(p, "LIMITEDOC", "99"));
  }
  // 10: invoicing defaults.
  {
    auto* f = new QFormLayout;
    QWidget* p = newPage(oPages1, "Valores por defecto", f);
    f->addRow("Tipo de IVA (%):", number(p, "TIPOIVA", "@E 99.99"));
    f->addRow("Tipo de IRPF (%):", number(p, "TIPOIRPF", "@E 99.99"));
    f->addRow(check(p, "MARCARALB", "Marcar los albaranes al facturar por cliente"));
    f->addRow(check(p, "REVISARKM", "Revisar los kilómetros en los partes de ruta"));
  }
  // 11: the update check (installation settings).
  {
    auto* f = new QFormLayout;
    QWidget* p = newPage(oPages1, "Actualizaciones", f);
    oActualizar = new QRadioButton("Buscar actualizaciones automáticamente", p);
    oNoActualizar = new QRadioButton("No buscar actualizaciones", p);
    auto* group = new QButtonGroup(p);
    group->addButton(oActualizar);
    group->addButton(oNoActualizar);
    f->addRow(oActualizar);
    f->addRow(oNoActualizar);
    oPeriodoActualizar = new kit::KCombo(p);
    oPeriodoActualizar->SetItems({"Cada d\xed" "a", "Cada semana", "Cada mes"}, {"1", "2", "3"});  // Windows-1252
    f->addRow("Frecuencia:", oPeriodoActualizar);
    oBtnActualizar = new QPushButton("Buscar ahora", p);
    buttonRow(oBtnActualizar, f,
              mailHooks().comprobarActualizaciones ? QString() : "La búsqueda de actualizaciones llegará en una próxima versión");
    connect(oActualizar, &QRadioButton::toggled, this, [this] { ACTUALIZARCHANGE(); });
    connect(oBtnActualizar, &QPushButton::clicked, this, [this] { BTNACTUALIZARCLICK(); });
  }
  // 12: error reports (installation settings).
  {
    auto* f = new QFormLayout;
    QWidget* p = newPage(oPages1, "Informes de errores", f);
    const char* const modos[3] = {"Enviar siempre el informe al servicio técnico", "No enviar nunca el informe",
                                  "Preguntar cada vez"};
    auto* group = new QButtonGroup(p);
    for (int i = 0; i < 3; ++i) {
      aInforme_[i] = new QRadioButton(QString::fromUtf8(modos[i]), p);
      group->addButton(aInforme_[i]);
      f->addRow(aInforme_[i]);
    }
  }

  // 13: the invoicing records (the company SQL data base's Config row).
  {
    auto* f = new QFormLayout;
    QWidget* p = newPage(oPages1, "VERI*FACTU: registros de facturación", f);
    auto* modo = new QComboBox(p);
    modo->addItems({"Pruebas (entorno de pruebas de la Agencia Tributaria)", "Producción"});
    f->addRow("Entorno:", modo);
    auto* causa = new QComboBox(p);
    for (const auto& c : kCausas) causa->addItem(QString::fromUtf8(c[1]), QString::fromUtf8(c[0]));
    f->addRow("Facturas al 0 % de IVA:", causa);
    auto* cert = new QLineEdit(p);
    cert->setPlaceholderText("Fichero .p12 o .pfx del certificado de la empresa");
    f->addRow("Certificado:", cert);
    auto* clave = new QLineEdit(p);
    clave->setEchoMode(QLineEdit::Password);
    f->addRow("Contraseña del certificado:", clave);
    auto* productor = new QLineEdit(p);
    f->addRow("Productor del programa:", productor);
    auto* nifProd = new QLineEdit(p);
    nifProd->setMaxLength(9);
    f->addRow("NIF del productor:", nifProd);
    auto* instalacion = new QLineEdit(p);
    f->addRow("Número de instalación:", instalacion);
    auto* urlProd = new QLineEdit(p);
    f->addRow("Dirección de producción:", urlProd);
    auto* urlPru = new QLineEdit(p);
    f->addRow("Dirección de pruebas:", urlPru);
    vf_ = {{"MODO", modo},         {"CAUSA", causa},         {"CERTIFICADO", cert},
           {"CLAVE", clave},       {"PRODUCTOR", productor}, {"NIFPRODUCTOR", nifProd},
           {"INSTALACION", instalacion}, {"URLPRODUCCION", urlProd}, {"URLPRUEBAS", urlPru}};
  }

  auto* row = new QHBoxLayout;
  oSoloConsulta = new QLabel("Sólo consulta: no tiene permiso para modificar la configuración.", this);
  oSoloConsulta->setStyleSheet("color: #606060;");
  oSoloConsulta->hide();
  row->addWidget(oSoloConsulta);
  oOk = new QPushButton("Aceptar", this);
  oOk->setDefault(true);
  oCancel = new QPushButton("Cancelar", this);
  row->addStretch();
  row->addWidget(oOk);
  row->addWidget(oCancel);
  outer->addLayout(row);

  connect(oTreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* it) {
    if (it) oPages1->setCurrentIndex(oTreeView1->indexOfTopLevelItem(it));
  });
  connect(oOk, &QPushButton::clicked, this, [this] {
    // The field being typed in is checked first, as leaving it would.
    if (auto* c = kit::controlOf(focusWidget()); c && !c->validate(oOk)) return;
    if (Save()) accept();
  });
  connect(oCancel, &QPushButton::clicked, this, &QDialog::reject);
  oTreeView1->setCurrentItem(oTreeView1->topLevelItem(0));
  resize(760, 480);
}

void TConfig::showPage(int page) { oTreeView1->setCurrentItem(oTreeView1->topLevelItem(page - 1)); }

void TConfig::loadFormat(const std::string& field, std::string_view kind, const std::string& stored) {
  auto& list = formatos_[field];
  list = data::ListaFormatos(engine::FileSystem::get(), "", kind);
  std::vector<std::string> captions;
  for (const auto& i : list) captions.push_back(i.cTexto);
  auto* c = static_cast<kit::KCombo*>(controls_[field]);
  c->lQuiet = true;
  c->SetItems(captions);
  // A format whose file this workstation lacks shows no entry, and is kept unless
  // another is chosen.
  c->setCurrentIndex(data::PosicionFormato(list, stored));
  c->lQuiet = false;
}

bool TConfig::Load() {
  oTable = empresa_.GetConfig();
  if (!oTable) return false;
  oTable->GoTop();
  antes_ = data::LeerConfig(*oTable);
  data::ConfigEmpresa& c = antes_;
  // Edits, numbers and check boxes by the field they carry; lists and choices below.
  for (auto& [field, w] : controls_) {
    if (auto* n = dynamic_cast<kit::KNumEdit*>(w)) {
      if (int* i = data::CampoEntero(c, field)) n->SetNumber(Decimal(*i));
      else if (Decimal* d = data::CampoDecimal(c, field)) n->SetNumber(*d);
    } else if (auto* e = dynamic_cast<kit::KEdit*>(w)) {
      if (std::string* t = data::CampoTexto(c, field)) e->SetValue(*t);
    } else if (auto* k = dynamic_cast<kit::KCheck*>(w)) {
      if (bool* b = data::CampoLogico(c, field)) k->SetValue(*b);
    }
  }
  oConta->setCurrentIndex(data::EleccionConta(c.nConta) - 1);
  // A mode no choice stores shows none, and is kept unless one is chosen.
  oRadios->setExclusive(false);
  for (auto* r : aRadio_) r->setChecked(false);
  oRadios->setExclusive(true);
  if (int choice = data::EleccionCtbVentas(c.cCtbVentas)) aRadio_[choice - 1]->setChecked(true);
  for (std::string_view kind : data::kTiposFormato) {
    const std::string field = "FTO_" + std::string(kind);
    loadFormat(field, kind, *data::CampoTexto(c, field));
  }
  hSendMail_ = c.cSendMail;
  showCuenta();

  IniFile ini;
  (void)ini.load(installationSettingsFile());
  prefsAntes_ = data::LeerPreferencias(ini);
  actualizar(prefsAntes_.lActualizar)->setChecked(true);
  oPeriodoActualizar->setCurrentIndex(prefsAntes_.nPeriodo - 1);
  informeErrores(prefsAntes_.cEnviarInforme == 'S' ? 1 : prefsAntes_.cEnviarInforme == 'N' ? 2 : 3)->setChecked(true);

  LoadVerifactu();
  RADIO4CHANGE();
  ACTUALIZARCHANGE();
  IMPTITULOCHANGE();
  return true;
}

void TConfig::LoadVerifactu() {
  auto* pagina = oPages1->widget(12);
  auto a = empresa_.oDB && empresa_.oDB->Connected() ? invoicing::LeerAjustes(*empresa_.oDB)
                                                     : Result<invoicing::AjustesVerifactu>(Status::error(""));
  pagina->setEnabled(a.isOk());
  if (!a) return;
  vfAntes_ = *a;
  static_cast<QComboBox*>(vf_.at("MODO"))->setCurrentIndex(a->lPruebas ? 0 : 1);
  auto* causa = static_cast<QComboBox*>(vf_.at("CAUSA"));
  causa->setCurrentIndex(std::max(0, causa->findData(QString::fromStdString(a->cCausaTipoCero))));
  static_cast<QLineEdit*>(vf_.at("CERTIFICADO"))->setText(u(a->cCertificado));
  auto* clave = static_cast<QLineEdit*>(vf_.at("CLAVE"));
  clave->clear();
  clave->setPlaceholderText(a->cClaveCifrada.empty() ? "Sin guardar" : "Guardada (escriba otra para cambiarla)");
  static_cast<QLineEdit*>(vf_.at("PRODUCTOR"))->setText(u(a->cNombreProductor));
  static_cast<QLineEdit*>(vf_.at("NIFPRODUCTOR"))->setText(u(a->cNifProductor));
  static_cast<QLineEdit*>(vf_.at("INSTALACION"))->setText(u(a->cNumeroInstalacion));
  static_cast<QLineEdit*>(vf_.at("URLPRODUCCION"))->setText(u(a->cUrlProduccion));
  static_cast<QLineEdit*>(vf_.at("URLPRUEBAS"))->setText(u(a->cUrlPruebas));
}

invoicing::AjustesVerifactu TConfig::AjustesVerifactu() const {
  invoicing::AjustesVerifactu a = vfAntes_;
  a.lPruebas = static_cast<QComboBox*>(vf_.at("MODO"))->currentIndex() != 1;
  a.cCausaTipoCero = static_cast<QComboBox*>(vf_.at("CAUSA"))->currentData().toString().toStdString();
  a.cCertificado = w(static_cast<QLineEdit*>(vf_.at("CERTIFICADO"))->text());
  a.cNombreProductor = w(static_cast<QLineEdit*>(vf_.at("PRODUCTOR"))->text());
  a.cNifProductor = w(static_cast<QLineEdit*>(vf_.at("NIFPRODUCTOR"))->text().toUpper());
  a.cNumeroInstalacion = w(static_cast<QLineEdit*>(vf_.at("INSTALACION"))->text());
  a.cUrlProduccion = w(static_cast<QLineEdit*>(vf_.at("URLPRODUCCION"))->text());
  a.cUrlPruebas = w(static_cast<QLineEdit*>(vf_.at("URLPRUEBAS"))->text());
  return a;
}

bool TConfig::SaveVerifactu() {
  if (!oPages1->widget(12)->isEnabled()) return true;
  const invoicing::AjustesVerifactu a = AjustesVerifactu();
  const std::string clave = static_cast<QLineEdit*>(vf_.at("CLAVE"))->text().toStdString();
  const bool igual = a.lPruebas == vfAntes_.lPruebas && a.cCausaTipoCero == vfAntes_.cCausaTipoCero &&
                     a.cCertificado == vfAntes_.cCertificado && a.cNombreProductor == vfAntes_.cNombreProductor &&
                     a.cNifProductor == vfAntes_.cNifProductor && a.cNumeroInstalacion == vfAntes_.cNumeroInstalacion &&
                     a.cUrlProduccion == vfAntes_.cUrlProduccion && a.cUrlPruebas == vfAntes_.cUrlPruebas;
  if (igual && clave.empty()) return true;
  if (Status s = invoicing::GuardarAjustes(*empresa_.oDB, a, clave.empty() ? nullptr : &clave); !s) {
    showPage(13);
    ui().stop(s.message(), "Configuración de la empresa");
    return false;
  }
  LoadVerifactu();
  return true;
}

void TConfig::RADIO4CHANGE() {
  const bool on = aRadio_[data::kCtbVentasPorTipo - 1]->isChecked();
  for (int i = 0; i <= 9; ++i) controls_["VENTAS" + std::to_string(i)]->setEnabled(on);
}

void TConfig::ACTUALIZARCHANGE() { oPeriodoActualizar->setEnabled(oActualizar->isChecked()); }

// The title edit follows its box, on loading too: an unticked box with an enabled
// title would invite typing a title that is never printed.
void TConfig::IMPTITULOCHANGE() { oTitulo->setEnabled(oImpTitulo->isChecked()); }

void TConfig::showCuenta() {
  const ConfigMailHooks& h = mailHooks();
  oSendMail->setText(h.cuenta ? q(h.cuenta(hSendMail_)) : QString());
  oSendMail->setPlaceholderText(hSendMail_.empty() ? "Sin configurar" : "Configurada");
}

void TConfig::BTNEMAILCLICK() {
  if (auto& f = mailHooks().editarCuenta; f && f(this, hSendMail_)) showCuenta();
}

void TConfig::PLANTILLAEMAILCLICK() {
  if (auto& f = mailHooks().editarPlantilla; f && f(this, hSendMail_)) showCuenta();
}

void TConfig::BTNACTUALIZARCLICK() {
  if (auto& f = mailHooks().comprobarActualizaciones) f(this);
}

data::ConfigEmpresa TConfig::Valores() const {
  data::ConfigEmpresa c = antes_;
  for (const auto& [field, w] : controls_) {
    if (auto* n = dynamic_cast<kit::KNumEdit*>(w)) {
      if (int* i = data::CampoEntero(c, field)) *i = static_cast<int>(n->Number().toInt64());
      else if (Decimal* d = data::CampoDecimal(c, field)) *d = n->Number();
    } else if (auto* e = dynamic_cast<kit::KEdit*>(w)) {
      if (std::string* t = data::CampoTexto(c, field)) *t = e->Value();
    } else if (auto* k = dynamic_cast<kit::KCheck*>(w)) {
      if (bool* b = data::CampoLogico(c, field)) *b = k->Value();
    }
  }
  // No item shown (a stored exporter out of range) keeps what is stored.
  if (oConta->currentIndex() >= 0) c.nConta = oConta->currentIndex() + 1;
  if (int choice = oRadios->checkedId(); choice >= 1) {
    // The stored value stays when it already means that choice (a blank field is choice 1).
    if (data::EleccionCtbVentas(antes_.cCtbVentas) != choice) c.cCtbVentas = data::ValorCtbVentas(choice);
  }
  for (std::string_view kind : data::kTiposFormato) {
    const std::string field = "FTO_" + std::string(kind);
    const int i = static_cast<kit::KCombo*>(controls_.at(field))->currentIndex();
    const auto& list = formatos_.at(field);
    // No entry shown (the file is not in this folder) keeps what is stored.
    if (i >= 0 && i < static_cast<int>(list.size())) *data::CampoTexto(c, field) = list[i].cNombre;
  }
  c.cSendMail = hSendMail_;
  return c;
}

data::PreferenciasInstalacion TConfig::Preferencias() const {
  data::PreferenciasInstalacion p;
  p.lActualizar = oActualizar->isChecked();
  p.nPeriodo = oPeriodoActualizar->currentIndex() + 1;
  if (p.nPeriodo < 1) p.nPeriodo = prefsAntes_.nPeriodo;
  p.cEnviarInforme = aInforme_[0]->isChecked() ? 'S' : aInforme_[1]->isChecked() ? 'N' : 'P';
  return p;
}

bool TConfig::Save() {
  if (!oOk->isEnabled()) return false;
  const data::ConfigEmpresa ahora = Valores();
  if (ahora.cEmail != antes_.cEmail) {
    if (Status s = VALIDEMAIL(cp1252::toUtf8(ahora.cEmail)); !s) {
      showPage(1);
      oEmail->setFocus();
      ui().alert("La dirección de e-mail parece ser incorrecta a causa de:\r\n\r\n" + s.message());
      return false;
    }
  }
  std::vector<std::string> escritos;
  if (Status s = data::GuardarConfig(*oTable, antes_, ahora, &escritos); !s) {
    ui().stop(s.message(), "Configuración de la empresa");
    return false;
  }
  // From here on a second OK must not write the same changes again.
  antes_ = ahora;
  if (!SaveVerifactu()) return false;

  const data::PreferenciasInstalacion prefs = Preferencias();
  if (prefs != prefsAntes_) {
    IniFile ini;
    Status s = ini.load(installationSettingsFile());
    if (s) {
      data::PonerPreferencias(ini, prefsAntes_, prefs);
      s = ini.save(installationSettingsFile());
    }
    if (!s) {
      ui().stop("No se han guardado las preferencias del programa: " + s.message(), "Configuración de la empresa");
      return false;
    }
    prefsAntes_ = prefs;
  }

  // The new name goes to the status bar and the company list at once.
  if (std::find(escritos.begin(), escritos.end(), "EMPRESA") != escritos.end()) {
    std::string name = ahora.cEmpresa;
    name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
    empresa_.cNombre = name;
    data::SETEMPRESA();
  }
  if (TPrincipal* p = oPrincipal()) p->LOADFONDO();
  return true;
}

bool EMPCONFIG() {
  data::TEmpresa* e = data::OEMPRE();
  if (!e) return false;
  if (!ACCEDER(kCodigo, 'C', true, e)) return false;
  TConfig dlg(*e, oPrincipal());
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace korvex::shell
