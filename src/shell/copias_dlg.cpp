#include "shell/copias_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <filesystem>

#include "core/codepage.h"
#include "core/ini.h"
#include "core/ui.h"
#include "data/catalogue.h"
#include "data/empresa.h"
#include "data/instalacion.h"
#include "engine/file.h"
#include "shell/accesos.h"

namespace korvex::shell {

namespace {

namespace stdfs = std::filesystem;

QString fromCp(const std::string& s) { return QString::fromStdString(cp1252::toUtf8(s)); }
QString utf8(const std::string& s) { return QString::fromStdString(s); }
std::string toLocal(const QString& s) { return s.toStdString(); }

// "\r\n" of the messages as the labels show them.
QString multiline(const std::string& s) {
  QString t = utf8(s);
  t.replace("\r\n", "\n");
  return t;
}

constexpr char kZipFilter[] = "Archivos comprimidos|*.zip|Todos los archivos|*.*";

// The bar of a running copy or restore: it lets the window breathe between blocks so
// that "Cancelar" can be pressed.
class BarProgress : public data::ProgressSink {
 public:
  BarProgress(QProgressBar* bar, const bool* cancel) : bar_(bar), cancel_(cancel) {}
  void log(std::string) override {}
  void progress(int done, int total) override {
    if (total > 0) bar_->setValue(done * 100 / total);
    QApplication::processEvents();
  }
  void label(std::string text) override {
    bar_->setFormat(utf8(text) + "  %p%");
    QApplication::processEvents();
  }
  bool cancelled() override {
    QApplication::processEvents();
    return cancel_ && *cancel_;
  }

 private:
  QProgressBar* bar_;
  const bool* cancel_;
};

QPushButton* button(const QString& text, QWidget* parent) { return new QPushButton(text, parent); }

QWidget* buttonRow(QWidget* parent, std::initializer_list<QPushButton*> buttons) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addStretch();
  for (auto* b : buttons) h->addWidget(b);
  return row;
}

}  // namespace

// ---- TCopias ---------------------------------------------------------------------------

std::string TCopias::carpetaRecordada() {
  IniFile ini;
  (void)ini.load(data::installationSettingsFile());
  std::string dir = ini.get("COPIAS", "Dir");
  std::error_code ec;
  if (dir.empty() || !stdfs::is_directory(dir, ec)) dir = stdfs::current_path(ec).string();
  return dir;
}

TCopias::TCopias(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Copias de seguridad");
  setModal(true);
  resize(560, 400);
  auto* v = new QVBoxLayout(this);
  oPages1 = new QStackedWidget(this);
  v->addWidget(oPages1);

  // Page 1: what.
  auto* p1 = new QWidget(oPages1);
  auto* l1 = new QVBoxLayout(p1);
  l1->addWidget(new QLabel("Seleccione la(s) empresa(s) para la Copia de Seguridad:", p1));
  oEmpresas = new QListWidget(p1);
  for (const auto& entry : data::GETALLEMPRESAS(true)) {
    auto* item = new QListWidgetItem("  " + fromCp(entry), oEmpresas);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  l1->addWidget(oEmpresas);
  oFormatos = new QCheckBox("Incluir los formatos de documentos y listados", p1);
  oFormatos->setChecked(true);
  l1->addWidget(oFormatos);
  oSelectAll = button("Selecionar todas", p1);
  oContinuar1 = button("Continuar", p1);
  auto* cancel1 = button("Cancelar", p1);
  auto* row1 = new QWidget(p1);
  auto* h1 = new QHBoxLayout(row1);
  h1->setContentsMargins(0, 0, 0, 0);
  h1->addWidget(oSelectAll);
  h1->addStretch();
  h1->addWidget(oContinuar1);
  h1->addWidget(cancel1);
  l1->addWidget(row1);
  oPages1->addWidget(p1);

  // Page 2: where.
  auto* p2 = new QWidget(oPages1);
  auto* l2 = new QVBoxLayout(p2);
  l2->addWidget(new QLabel("Seleccione el destino de la Copia de Seguridad:", p2));
  auto* dest = new QWidget(p2);
  auto* hd = new QHBoxLayout(dest);
  hd->setContentsMargins(0, 0, 0, 0);
  oDestino = new QLineEdit(dest);
  oDestino->setText(QString::fromStdString(carpetaRecordada()));
  oDestinoBtn = button("...", dest);
  oDestinoBtn->setToolTip("Elegir el archivo de la copia");
  oDestinoBtn->setFixedWidth(32);
  hd->addWidget(oDestino);
  hd->addWidget(oDestinoBtn);
  l2->addWidget(dest);
  oEMail = new QCheckBox("Enviar la Copia de Seguridad por eMail", p2);
  l2->addWidget(oEMail);
  l2->addStretch();
  oContinuar2 = button("Continuar", p2);
  auto* cancel2 = button("Cancelar", p2);
  l2->addWidget(buttonRow(p2, {oContinuar2, cancel2}));
  oPages1->addWidget(p2);

  // Page 3: the copy running.
  auto* p3 = new QWidget(oPages1);
  auto* l3 = new QVBoxLayout(p3);
  l3->addWidget(new QLabel("Se está realizando la Copia de Seguridad. Por favor, espere...", p3));
  oProgressBar1 = new QProgressBar(p3);
  oProgressBar1->setRange(0, 100);
  l3->addWidget(oProgressBar1);
  l3->addStretch();
  oCancelar3 = button("Cancelar", p3);
  l3->addWidget(buttonRow(p3, {oCancelar3}));
  oPages1->addWidget(p3);

  // Page 4: result.
  auto* p4 = new QWidget(oPages1);
  auto* l4 = new QVBoxLayout(p4);
  oLabel4 = new QLabel("La Copia de Seguridad ha sido realizada con éxito.", p4);
  oLabel4->setWordWrap(true);
  oLabel4->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l4->addWidget(oLabel4);
  l4->addStretch();
  oTerminar = button("Terminar", p4);
  l4->addWidget(buttonRow(p4, {oTerminar}));
  oPages1->addWidget(p4);

  connect(oSelectAll, &QPushButton::clicked, this, [this] { Button1Click(); });
  for (auto* b : {oContinuar1, oContinuar2, oTerminar}) connect(b, &QPushButton::clicked, this, [this] { Continuar(); });
  for (auto* b : {cancel1, cancel2, oCancelar3}) connect(b, &QPushButton::clicked, this, [this] { Cancelar(); });
  connect(oDestinoBtn, &QPushButton::clicked, this, [this] { DestinoBtnClick(); });
}

std::vector<std::string> TCopias::codigos() const {
  std::vector<std::string> out;
  for (int i = 0; i < oEmpresas->count(); ++i)
    if (oEmpresas->item(i)->checkState() == Qt::Checked)
      out.push_back(oEmpresas->item(i)->text().mid(2, 2).toStdString());
  return out;
}

void TCopias::Button1Click() {
  for (int i = 0; i < oEmpresas->count(); ++i) oEmpresas->item(i)->setCheckState(Qt::Checked);
}

void TCopias::Continuar() {
  switch (oPages1->currentIndex()) {
    case 0: {
      const auto codes = codigos();
      bool any = oFormatos->isChecked() && !data::archivosFormatos().empty();
      for (const auto& c : codes)
        for (const auto& n : data::archivosEmpresa(c))
          any = any || engine::FileSystem::get().exists(data::companyFilePath(engine::FileSystem::get(), "", n));
      if (!any) {
        ui().alert("No ha seleccionado ningún archivo para la Copia de Seguridad.");
        return;
      }
      if (codes.empty() &&
          !ui().yesNo("No ha seleccionado ninguna empresa para la Copia de Seguridad.\r\n\r\n¿Desea hacer la copia de "
                      "los formatos solamente?"))
        return;
      // The proposed name in the folder the field holds.
      std::error_code ec;
      stdfs::path field(toLocal(oDestino->text().trimmed()));
      stdfs::path folder = stdfs::is_directory(field, ec) ? field : field.parent_path();
      if (folder.empty()) folder = stdfs::current_path(ec);
      oDestino->setText(QString::fromStdString((folder / (data::nombreCopia(codes) + ".zip")).string()));
      oPages1->setCurrentIndex(1);
      break;
    }
    case 1: {
      const std::string dest = toLocal(oDestino->text().trimmed());
      if (dest.empty()) {
        ui().alert("Debe indicar el destino de la Copia de Seguridad.");
        return;
      }
      auto checked = data::destinoCopia(dest);
      if (!checked) {
        ui().alert(checked.message());
        return;
      }
      oDestino->setText(QString::fromStdString(*checked));
      oPages1->setCurrentIndex(2);
      repaint();
      HacerCopia();
      break;
    }
    default:
      accept();
  }
}

void TCopias::HacerCopia() {
  lCancelar = false;
  oProgressBar1->setValue(0);
  const std::string dest = toLocal(oDestino->text());
  {
    IniFile ini;
    if (ini.load(data::installationSettingsFile())) {
      std::error_code ec;
      ini.set("COPIAS", "Dir", stdfs::absolute(dest, ec).parent_path().string());
      (void)ini.save(data::installationSettingsFile());
    }
  }
  data::OpcionesCopia o;
  o.empresas = codigos();
  o.formatos = oFormatos->isChecked();
  o.destino = dest;
  o.seguirEsperando = [](const std::string& m) { return ui().yesNo(m, "Copias de seguridad"); };
  BarProgress sink(oProgressBar1, &lCancelar);
  resultado = data::HacerCopia(o, sink);
  std::string text = resultado.mensaje;
  if (resultado.ok) {
    char figures[128];
    std::snprintf(figures, sizeof figures, "%zu archivos, %.1f MB.", resultado.archivos.size(),
                  static_cast<double>(resultado.bytes) / 1e6);
    text += "\r\n\r\n" + resultado.destino + "\r\n" + figures;
  }
  oLabel4->setText(multiline(text));
  oPages1->setCurrentIndex(3);
  if (resultado.ok && oEMail->isChecked()) EnviarEMail();
}

void TCopias::EnviarEMail() {
  const QString program = QStandardPaths::findExecutable("xdg-email");
  if (program.isEmpty()) {
    ui().alert("No hay programa de correo instalado en este ordenador. No se puede enviar el e-mail.");
    return;
  }
  QProcess::startDetached(program, {"--subject", "Copia de seguridad", "--body",
                                    "Adjunto copia de seguridad de los datos", "--attach",
                                    QString::fromStdString(stdfs::absolute(resultado.destino).string())});
}

void TCopias::Cancelar() {
  lCancelar = true;
  const int page = oPages1->currentIndex();
  if (page == 2) return;  // the copy stops at its next block and shows its result
  oLabel4->setText("La Copia de Seguridad ha sido cancelada.");
  if (page < 2) QDialog::reject();
}

void TCopias::DestinoBtnClick() {
  auto chosen = ui().chooseFile("Destino de la Copia de Seguridad", kZipFilter, true);
  if (chosen) oDestino->setText(QString::fromStdString(*chosen));
}

void TCopias::closeEvent(QCloseEvent* e) {
  if (oPages1->currentIndex() == 2) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TCopias::reject() {
  if (oPages1->currentIndex() == 2) return;  // Escape while copying
  QDialog::reject();
}

// ---- TRestaurar ------------------------------------------------------------------------

TRestaurar::TRestaurar(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Restaurar copia de seguridad");
  setModal(true);
  resize(560, 420);
  auto* v = new QVBoxLayout(this);
  oPages = new QStackedWidget(this);
  v->addWidget(oPages);

  auto* p1 = new QWidget(oPages);
  auto* l1 = new QVBoxLayout(p1);
  l1->addWidget(new QLabel("Seleccione la Copia de Seguridad que desea restaurar:", p1));
  auto* row = new QWidget(p1);
  auto* hr = new QHBoxLayout(row);
  hr->setContentsMargins(0, 0, 0, 0);
  oArchivo = new QLineEdit(row);
  oArchivoBtn = button("...", row);
  oArchivoBtn->setToolTip("Elegir el archivo de la copia");
  oArchivoBtn->setFixedWidth(32);
  hr->addWidget(oArchivo);
  hr->addWidget(oArchivoBtn);
  l1->addWidget(row);
  oInfo = new QLabel(p1);
  oInfo->setWordWrap(true);
  l1->addWidget(oInfo);
  l1->addWidget(new QLabel("Empresa de la copia que desea restaurar:", p1));
  oEmpresas = new QListWidget(p1);
  l1->addWidget(oEmpresas);
  auto* codeRow = new QWidget(p1);
  auto* hc = new QHBoxLayout(codeRow);
  hc->setContentsMargins(0, 0, 0, 0);
  hc->addWidget(new QLabel("Restaurarla como empresa:", codeRow));
  oCodigo = new QLineEdit(codeRow);
  oCodigo->setMaxLength(2);
  oCodigo->setFixedWidth(40);
  oCodigo->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,2}"), oCodigo));
  hc->addWidget(oCodigo);
  oDestinoInfo = new QLabel(codeRow);
  hc->addWidget(oDestinoInfo, 1);
  l1->addWidget(codeRow);
  oFormatos = new QCheckBox("Restaurar también los formatos de documentos y listados", p1);
  l1->addWidget(oFormatos);
  oContinuar = button("Continuar", p1);
  auto* cancel = button("Cancelar", p1);
  l1->addWidget(buttonRow(p1, {oContinuar, cancel}));
  oPages->addWidget(p1);

  auto* p2 = new QWidget(oPages);
  auto* l2 = new QVBoxLayout(p2);
  l2->addWidget(new QLabel("Se está restaurando la Copia de Seguridad. Por favor, espere...", p2));
  oProgress = new QProgressBar(p2);
  oProgress->setRange(0, 100);
  l2->addWidget(oProgress);
  l2->addStretch();
  oPages->addWidget(p2);

  auto* p3 = new QWidget(oPages);
  auto* l3 = new QVBoxLayout(p3);
  oResultado = new QLabel(p3);
  oResultado->setWordWrap(true);
  oResultado->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l3->addWidget(oResultado);
  l3->addStretch();
  oTerminar = button("Terminar", p3);
  l3->addWidget(buttonRow(p3, {oTerminar}));
  oPages->addWidget(p3);

  connect(oArchivoBtn, &QPushButton::clicked, this, [this] { ArchivoBtnClick(); });
  connect(oArchivo, &QLineEdit::editingFinished, this, [this] {
    if (!oArchivo->text().trimmed().isEmpty()) LeerArchivo();
  });
  connect(oEmpresas, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row < static_cast<int>(contenido_.empresas.size()))
      oCodigo->setText(QString::fromStdString(contenido_.empresas[row].code));
  });
  // Says at once whether the code names a new company or one that will be replaced.
  connect(oCodigo, &QLineEdit::textChanged, this, [this](const QString& text) {
    const std::string code = toLocal(text);
    QString info;
    if (code.size() == 2) {
      info = "(empresa nueva)";
      for (const auto& entry : data::GETALLEMPRESAS(true))
        if (entry.rfind(code, 0) == 0) info = "Se sustituirá la empresa " + fromCp(entry) + ".";
    }
    oDestinoInfo->setText(info);
  });
  connect(oContinuar, &QPushButton::clicked, this, [this] { Continuar(); });
  connect(cancel, &QPushButton::clicked, this, [this] { QDialog::reject(); });
  connect(oTerminar, &QPushButton::clicked, this, [this] { accept(); });
}

void TRestaurar::ArchivoBtnClick() {
  auto chosen = ui().chooseFile("Copia de Seguridad que desea restaurar", kZipFilter, false);
  if (!chosen) return;
  oArchivo->setText(QString::fromStdString(*chosen));
  LeerArchivo();
}

bool TRestaurar::LeerArchivo() {
  oEmpresas->clear();
  oInfo->clear();
  contenido_ = {};
  auto read = data::leerCopia(toLocal(oArchivo->text().trimmed()));
  if (!read) {
    ui().alert(read.message(), "Restaurar copia de seguridad");
    return false;
  }
  contenido_ = *read;
  for (const auto& e : contenido_.empresas) oEmpresas->addItem(utf8(e.code) + " - " + fromCp(e.nombre));
  oInfo->setText(QString::fromStdString("Copia del " + contenido_.fecha + " (versión " + contenido_.version + "): " +
                                        std::to_string(contenido_.empresas.size()) + " empresa(s), " +
                                        std::to_string(contenido_.formatos.size()) + " formato(s)."));
  oFormatos->setEnabled(!contenido_.formatos.empty());
  if (!contenido_.empresas.empty()) oEmpresas->setCurrentRow(0);
  return true;
}

void TRestaurar::Continuar() {
  if (contenido_.entradas.empty() && !LeerArchivo()) return;
  const int row = oEmpresas->currentRow();
  const bool formats = oFormatos->isEnabled() && oFormatos->isChecked();
  if (row < 0 && !formats) {
    ui().alert("Seleccione la empresa de la copia que desea restaurar.");
    return;
  }
  const std::string code = toLocal(oCodigo->text().trimmed());
  if (row >= 0 && code.size() != 2) {
    ui().alert("El código de empresa debe tener dos cifras.");
    oCodigo->setFocus();
    return;
  }
  // A new company needs the right to create one; replacing one, also the right to delete.
  const bool exists = row >= 0 && data::companyExists(engine::FileSystem::get(), "", code);
  if (row >= 0 && (!ACCEDER(11) || (exists && !ACCEDER(12)))) return;
  data::OpcionesRestaurar o;
  o.archivo = toLocal(oArchivo->text().trimmed());
  o.desde = row >= 0 ? contenido_.empresas[row].code : std::string();
  o.codigo = row >= 0 ? code : std::string("00");
  o.formatos = formats;
  o.admin = admin;
  oPages->setCurrentIndex(1);
  repaint();
  running_ = true;
  BarProgress sink(oProgress, nullptr);
  resultado = data::Restaurar(o, sink);
  running_ = false;
  // Nothing was changed: back to the choices, to pick another code or archive.
  if (!resultado.ok) {
    oPages->setCurrentIndex(0);
    if (!resultado.cancelado) ui().stop(resultado.mensaje, "Restaurar copia de seguridad");
    return;
  }
  std::string text = resultado.mensaje;
  for (const auto& a : resultado.avisos) text += "\r\n\r\n" + a;
  oResultado->setText(multiline(text));
  oPages->setCurrentIndex(2);
}

void TRestaurar::closeEvent(QCloseEvent* e) {
  if (running_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TRestaurar::reject() {
  if (running_) return;
  QDialog::reject();
}

void COPIAS() {
  TCopias dlg(QApplication::activeWindow());
  dlg.exec();
}

void RESTAURAR() {
  TRestaurar dlg(QApplication::activeWindow());
  dlg.exec();
}

}  // namespace korvex::shell
