/*
 * Builds and runs the "Generar disquete" dialog. The form offers the bank formats as radio buttons
 * whose ids are the FormatoBanco values, and a path field filled in from the workstation settings.
 * On "Generar", BtnOkClick checks the path and runs the caller's header-saving callback. It then
 * remembers the path and calls the remittance file writer inside a progress window, with
 * ProgresoDisco passing on the progress and the "Cancelar" button. The writer's ResultadoFichero
 * stays in oResultado and decides whether the dialog accepts. DISCOREMESA sets the callback and
 * runs the dialog through the replaceable ExecHook.
 */
#include "portfolio/disco_remesa.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>
#include <filesystem>

#include "core/ini.h"
#include "core/ui.h"
#include "reports/msg_progress.h"
#include "shell/parametros.h"

namespace korvex::portfolio {

namespace {

const char* const kTitulo = "Generar disquete";
// Section and key of the settings entry where the chosen output path is remembered between runs;
// kTitulo is also the caption of every message box shown here.
const char* const kSeccion = "REMESAS";
const char* const kClave = "Fichero";

// The writer's progress on the progress window; its "Cancelar" stops the writer.
class ProgresoDisco : public data::ProgressSink {
 public:
  explicit ProgresoDisco(reports::TMsgProgress& dlg) : dlg_(dlg) {}
  // The writer's log lines are dropped; only its counts reach the window.
  void log(std::string) override {}
  void progress(int done, int total) override {
    // A total of zero or less leaves the previous maximum, so a call without a known total only
    // moves the value.
    if (total > 0) dlg_.SetMaximum(total);
    dlg_.SetValue(done);
  }
  // The writer polls this; it turns true once the progress window's "Cancelar" has been pressed.
  bool cancelled() override { return dlg_.Cancelled(); }

 private:
  reports::TMsgProgress& dlg_;
};

}  // namespace

std::function<int(TDiscoRemesa&)>& TDiscoRemesa::ExecHook() {
  // The static lives for the whole program, so replacing the returned function redirects every
  // later DISCOREMESA call; by default the dialog runs modally.
  static std::function<int(TDiscoRemesa&)> hook = [](TDiscoRemesa& d) { return d.exec(); };
  return hook;
}

TDiscoRemesa::TDiscoRemesa(QWidget* parent, data::TEmpresa& empresa, std::string periodo, std::string numero)
    : QDialog(parent), oEmpresa(empresa), cPeriodo(std::move(periodo)), cNumero(std::move(numero)) {
  CreateForm();
}

void TDiscoRemesa::CreateForm() {
  setWindowTitle(QString::fromUtf8(kTitulo));
  auto* main = new QVBoxLayout(this);
  main->addWidget(new QLabel(QString::fromStdString("Remesa " + cNumero + "/" + cPeriodo), this));
  auto* modalidad = new QGroupBox(QStringLiteral("Modalidad"), this);
  auto* radios = new QVBoxLayout(modalidad);
  oTipo = new QButtonGroup(this);
  auto radio = [&](const char* texto, operations::FormatoBanco f) {
    auto* b = new QRadioButton(QString::fromUtf8(texto), modalidad);
    radios->addWidget(b);
    // The button id is the enum's integer, so Formato and SetFormato convert between ids and
    // formats with a plain cast.
    oTipo->addButton(b, static_cast<int>(f));
    return b;
  };
  oSepa = radio("SEPA Plano", operations::FormatoBanco::kSepaPlano);
  oNorma19 = radio("Norma 19:  Recibos al cobro", operations::FormatoBanco::kNorma19);
  oNorma58 = radio("Norma 58:  Efectos para negociar", operations::FormatoBanco::kNorma58);
  oSepaXml = radio("SEPA XML (pain.008)", operations::FormatoBanco::kSepaXml);
  // One button is checked from the start, so the exclusive group always has a checked id for
  // Formato to convert.
  oSepa->setChecked(true);
  main->addWidget(modalidad);

  main->addWidget(new QLabel(QStringLiteral("Fichero de salida"), this));
  oFichero = new QLineEdit(this);
  // Filled in with the remembered path, or the default remesa.txt in the documents folder.
  oFichero->setText(QString::fromStdString(FicheroGuardado()));
  oFichero->setMinimumWidth(360);
  QAction* examinar = oFichero->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QLineEdit::TrailingPosition);
  examinar->setToolTip(QStringLiteral("Elegir el fichero"));
  connect(examinar, &QAction::triggered, this, [this] { FicheroBtnClick(); });
  main->addWidget(oFichero);
  // The file's extension follows the format, so that an XML message is not saved as
  // a .txt (nor a flat file as .xml) by oversight.
  connect(oTipo, &QButtonGroup::idClicked, this, [this](int id) {
    const bool xml = id == static_cast<int>(operations::FormatoBanco::kSepaXml);
    QString f = oFichero->text();
    // Example: "C:/x/remesa.TXT" with SEPA XML clicked becomes "C:/x/remesa.xml"; the match
    // ignores case, the last four characters are replaced, and any other extension is left alone.
    if (xml && f.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
      oFichero->setText(f.left(f.size() - 4) + QStringLiteral(".xml"));
    else if (!xml && f.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
      oFichero->setText(f.left(f.size() - 4) + QStringLiteral(".txt"));
  });

  auto* botones = new QHBoxLayout;
  botones->addStretch();
  oBtnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Generar"), this);
  oBtnOk->setDefault(true);
  oBtnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancelar"), this);
  botones->addWidget(oBtnOk);
  botones->addWidget(oBtnCancel);
  main->addLayout(botones);
  connect(oBtnOk, &QPushButton::clicked, this, [this] {
    // The dialog closes only when the file was written; on any failure it stays open for another
    // try.
    if (BtnOkClick()) accept();
  });
  connect(oBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

operations::FormatoBanco TDiscoRemesa::Formato() const {
  return static_cast<operations::FormatoBanco>(oTipo->checkedId());
}

void TDiscoRemesa::SetFormato(operations::FormatoBanco f) { oTipo->button(static_cast<int>(f))->setChecked(true); }

void TDiscoRemesa::FicheroBtnClick() {
  // The chooser's filter follows the format checked at the moment of the click.
  const bool xml = Formato() == operations::FormatoBanco::kSepaXml;
  const auto elegido = ui().chooseFile(kTitulo,
                                       xml ? "Ficheros XML|*.xml|Todos los ficheros|*.*"
                                           : "Ficheros de texto|*.txt|Todos los ficheros|*.*",
                                       true);
  // A cancelled or empty choice leaves the typed path as it was.
  if (elegido && !elegido->empty()) oFichero->setText(QString::fromStdString(*elegido));
}

bool TDiscoRemesa::BtnOkClick() {
  // Cleared first, so that after an early return Resultado never shows an earlier attempt.
  oResultado = {};
  const std::string path = oFichero->text().trimmed().toStdString();
  if (path.empty()) {
    ui().alert("Indique el fichero de salida.", kTitulo);
    return false;
  }
  // Runs before the path is remembered and before anything is written; on false it returns without
  // a message of its own, leaving any message to the callback.
  if (bGuardarCabecera && !bGuardarCabecera()) return false;
  // The path is remembered even when the writing then fails.
  GuardarFichero(path);
  const operations::FormatoBanco f = Formato();
  bool corrido = false;
  reports::MSGPROGRESS(
      [&](reports::TMsgProgress& dlg) {
        ProgresoDisco progreso(dlg);
        // The lambda writes the result and the flag by reference; the dialog's clock is passed so
        // that tests can fix the file's stamp.
        oResultado = operations::FicheroRemesa(oEmpresa, f, cPeriodo, cNumero, path, oReloj, &progreso);
        corrido = true;
      },
      "Remesa", "Generando el disquete de la remesa. Por favor, espere...");
  // "Cancelar" before the writer started closes the window without running it.
  if (!corrido) oResultado.cError = "El proceso ha sido cancelado!";
  // Covers a writer error and a cancellation alike; cError is appended below the fixed heading.
  if (!oResultado.lHecho) {
    ui().stop("Se ha producido un error al grabar el disquete!\r\n\r\n" + oResultado.cError, kTitulo);
    return false;
  }
  ui().info(oResultado.Resumen(), kTitulo);
  return true;
}

std::string TDiscoRemesa::FicheroGuardado() {
  IniFile ini;
  // A settings file that does not load, or an empty entry, falls through to the default.
  if (ini.load(shell::TParametros::settingsFile()).isOk()) {
    const std::string v = ini.get(kSeccion, kClave);
    if (!v.empty()) return v;
  }
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Without a documents location the home folder is used.
  if (docs.isEmpty()) docs = QDir::homePath();
  return (std::filesystem::path(docs.toStdString()) / "remesa.txt").string();
}

void TDiscoRemesa::GuardarFichero(const std::string& path) {
  const std::string file = shell::TParametros::settingsFile();
  std::error_code ec;
  // Creates the settings file's folder first; an error goes into ec and is not checked, and the
  // save below then simply fails.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  IniFile ini;
  (void)ini.load(file);
  ini.set(kSeccion, kClave, path);
  (void)ini.save(file);  // without the rights to write it the name is simply not remembered
}

void DISCOREMESA(QWidget* parent, data::TEmpresa& empresa, const std::string& periodo, const std::string& numero,
                 std::function<bool()> guardarCabecera) {
  TDiscoRemesa dlg(parent, empresa, periodo, numero);
  dlg.bGuardarCabecera = std::move(guardarCabecera);
  // The dialog's result is not used: BtnOkClick has already reported the outcome.
  TDiscoRemesa::ExecHook()(dlg);
}

}  // namespace korvex::portfolio
