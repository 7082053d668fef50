/*
 * Builds the print dialog over the shared Printer() settings and runs it from IMPRIMIR. The
 * constructor fills the printer list from the shell and picks the first destination from the
 * printer's lPreview and lEMail flags. Switching destination writes lPreview and lEMail straight
 * into the printer object, and choosing a printer in the list selects it through the shell at
 * once. Copies and collation are written only by Apply after acceptance. IMPRIMIR wraps the
 * exchange in Backup and Restore, so a refused dialog or an empty e-mail address puts the settings
 * and the selected printer back.
 */
#include "reports/print_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "core/codepage.h"
#include "core/ui.h"
#include "reports/printer.h"
#include "shell/parametros.h"

namespace korvex::reports {

namespace {
const char* kNoPrinters = "< No hay impresoras instaladas >";
const char* kNoMailYet = "El envío por correo llegará con el módulo de correo";
}  // namespace

// A function-local static, so every dialog shares one replaceable runner; by default it calls
// exec(), and IMPRIMIR compares its answer with QDialog::Accepted.
std::function<int(TImprimir&)>& TImprimir::ExecHook() {
  static std::function<int(TImprimir&)> hook = [](TImprimir& d) { return d.exec(); };
  return hook;
}

TImprimir::TImprimir(bool lExcelChoice, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Imprimir"));
  TPrinter& p = Printer();

  auto* grpPrinter = new QGroupBox(QStringLiteral("Impresora"), this);
  oImpresora = new QComboBox(grpPrinter);
  oConfigurar = new QPushButton(QStringLiteral("C&onfigurar"), grpPrinter);
  auto* hp = new QHBoxLayout(grpPrinter);
  hp->addWidget(oImpresora, 1);
  hp->addWidget(oConfigurar);
  // hasPrinters_ decided here later disables the printer destination and its controls; the list is
  // sorted before the current name is chosen, so setCurrentText looks among the sorted items.
  std::vector<std::string> printers = shell::installedPrinters();
  hasPrinters_ = !printers.empty();
  if (hasPrinters_) {
    const std::string current = shell::currentPrinterName();
    std::sort(printers.begin(), printers.end());
    for (const auto& n : printers) oImpresora->addItem(QString::fromStdString(n));
    oImpresora->setCurrentText(QString::fromStdString(current));
  } else {
    // With no printers one placeholder item is shown, and ImpresoraChange and ConfigurarClick
    // ignore it through hasPrinters_.
    oImpresora->addItem(QString::fromUtf8(kNoPrinters));
  }

  auto* grpDest = new QGroupBox(QStringLiteral("Destino"), this);
  oDestImpresora = new QRadioButton(QStringLiteral("&Impresora"), grpDest);
  oDestPantalla = new QRadioButton(QStringLiteral("&Pantalla"), grpDest);
  oDestExcel = new QRadioButton(QStringLiteral("&Excel"), grpDest);
  oDestEMail = new QRadioButton(QStringLiteral("Enviar por e&mail"), grpDest);
  auto* vd = new QVBoxLayout(grpDest);
  for (auto* r : {oDestImpresora, oDestPantalla, oDestExcel, oDestEMail}) vd->addWidget(r);
  oDestExcel->setEnabled(lExcelChoice);
  // The e-mail destination needs the mail module and a company that can send; until
  // then it stays in sight, disabled, saying why. Without an address for this document
  // the user is asked for one on accepting.
  const bool mail = TPrinter::CanPrintPdf() && TPrinter::CanEMail();
  oDestEMail->setEnabled(mail);
  if (!TPrinter::HasEMailHook()) oDestEMail->setToolTip(QString::fromUtf8(kNoMailYet));

  auto* grpCopies = new QGroupBox(QStringLiteral("Copias"), this);
  auto* gc = new QGridLayout(grpCopies);
  gc->addWidget(new QLabel(QString::fromUtf8("Nº de copias"), grpCopies), 0, 0);
  oCopias = new QSpinBox(grpCopies);
  // showCopies clamps the stored count into this same range.
  oCopias->setRange(1, 99);
  gc->addWidget(oCopias, 0, 1);
  oIntercaladas = new QCheckBox(QStringLiteral("Intercaladas"), grpCopies);
  gc->addWidget(oIntercaladas, 1, 0, 1, 2);

  oAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
  oCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  oAceptar->setDefault(true);
  auto* hb = new QHBoxLayout;
  hb->addStretch(1);
  hb->addWidget(oAceptar);
  hb->addWidget(oCancelar);

  auto* main = new QVBoxLayout(this);
  main->addWidget(grpPrinter);
  main->addWidget(grpDest);
  main->addWidget(grpCopies);
  main->addLayout(hb);

  // Checking a button here runs no DestinoChange, since toggled is connected below; the explicit
  // call after it syncs the flags, e.g. lEMail set while mailing is unavailable checks screen or
  // printer, and that call clears lEMail.
  if (p.lEMail && mail)
    oDestEMail->setChecked(true);
  else if (p.lPreview || !hasPrinters_)
    oDestPantalla->setChecked(true);
  else
    oDestImpresora->setChecked(true);
  // Runs after the choice above, so with no printers the printer button is never the checked one.
  oDestImpresora->setEnabled(hasPrinters_);
  showCopies();
  DestinoChange();

  // Connected only after the list is filled and selected, so building it calls no SELECTPRINTER.
  connect(oImpresora, &QComboBox::currentIndexChanged, this, &TImprimir::ImpresoraChange);
  connect(oConfigurar, &QPushButton::clicked, this, &TImprimir::ConfigurarClick);
  for (auto* r : {oDestImpresora, oDestPantalla, oDestExcel, oDestEMail})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      // Only the button turning on reacts, so one switch of destination runs DestinoChange once,
      // not twice.
      if (on) DestinoChange();
    });
  connect(oAceptar, &QPushButton::clicked, this, &QDialog::accept);
  connect(oCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TImprimir::showCopies() {
  // A stored count of 0 shows as 1, and 150 shows as 99.
  oCopias->setValue(std::clamp(Printer().nCopies, 1, 99));
  oIntercaladas->setChecked(Printer().lCollate);
}

void TImprimir::ImpresoraChange(int index) {
  // index is -1 when the combo has no current item.
  if (!hasPrinters_ || index < 0) return;
  shell::SELECTPRINTER(oImpresora->itemText(index).toStdString());
  showCopies();
}

void TImprimir::ConfigurarClick() {
  if (!hasPrinters_) return;
  TPrinter& p = Printer();
  // A temporary QPrinter seeded from the current settings carries them into the page-setup dialog;
  // they are copied back only when it is accepted.
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(QString::fromStdString(shell::currentPrinterName()));
  printer.setPageSize(QPageSize(QPageSize::id(p.nPaperType)));
  printer.setPageOrientation(p.lLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setCopyCount(p.nCopies);
  printer.setCollateCopies(p.lCollate);
  QPageSetupDialog dlg(&printer, this);
  if (dlg.exec() == QDialog::Accepted) {
    // The paper goes back as its Windows paper code; a size with no such code gives 0 and leaves
    // nPaperType unchanged.
    const int code = QPageSize::windowsId(printer.pageLayout().pageSize().id());
    if (code > 0) p.nPaperType = code;
    p.lLandscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    p.nCopies = printer.copyCount();
    p.lCollate = printer.collateCopies();
  }
  showCopies();
}

void TImprimir::DestinoChange() {
  TPrinter& p = Printer();
  const bool toPrinter = oDestImpresora->isChecked();
  p.lPreview = oDestPantalla->isChecked();
  p.lEMail = oDestEMail->isChecked();
  // Printer, configure, copies and collation are usable only for the printer destination with
  // printers installed.
  for (QWidget* w : {static_cast<QWidget*>(oImpresora), static_cast<QWidget*>(oConfigurar),
                     static_cast<QWidget*>(oCopias), static_cast<QWidget*>(oIntercaladas)})
    w->setEnabled(toPrinter && hasPrinters_);
}

bool TImprimir::Apply() {
  TPrinter& p = Printer();
  // Copies and collation are stored only for a printer; other destinations keep the earlier
  // values.
  if (oDestImpresora->isChecked()) {
    p.nCopies = oCopias->value();
    p.lCollate = oIntercaladas->isChecked();
  }
  return oDestExcel->isChecked();
}

bool IMPRIMIR(std::optional<bool>* lExcel, const std::string& cPrinter, bool lShow) {
  // Saved because dialogs may change it; restored near the end whatever the result.
  const QString cwd = QDir::currentPath();
  TPrinter& p = Printer();
  // Taken before cPrinter is selected, so Restore can undo that selection as well.
  p.Backup();
  if (!cPrinter.empty()) {
    const auto printers = shell::installedPrinters();
    if (std::find(printers.begin(), printers.end(), cPrinter) != printers.end()) shell::SELECTPRINTER(cPrinter);
  }
  bool result = true;
  if (lShow) {
    // The spreadsheet choice is offered only when the caller passed lExcel; an empty optional
    // allows it, a stored false disables it.
    TImprimir dlg(lExcel != nullptr && lExcel->value_or(true));
    result = TImprimir::ExecHook()(dlg) == QDialog::Accepted;
    if (result) {
      const bool excel = dlg.Apply();
      if (lExcel) *lExcel = excel;
      // The address is asked only for the e-mail destination when none is known yet.
      if (p.lEMail && p.cEMail.empty()) {
        std::optional<std::string> to = ui().input("Dirección de e-mail a la que enviar el documento:", "Imprimir");
        // A dismissed prompt or an answer of only spaces leaves t empty, which cancels as if the
        // dialog were refused; trailing spaces are cut, leading ones kept, and a non-empty address
        // is stored in Windows-1252.
        std::string t = to ? *to : std::string();
        while (!t.empty() && (t.back() == ' ')) t.pop_back();
        if (t.empty()) result = false;
        else p.cEMail = cp1252::fromUtf8(t);
      }
    }
  }
  QDir::setCurrent(cwd);  // printer dialogs may move it
  // Restore also clears cEMail and lEMail, so a cancelled e-mail leaves no address behind.
  if (!result) p.Restore();
  return result;
}

}  // namespace korvex::reports
