/*
 * Small builders shared by the invoicing dialogs: zero-filled code edits, labelled grid rows and
 * the row of OK and Cancel buttons.
 */
#include "factwnd/dialogo.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvex::factwnd {

kit::KEdit* Codigo(kit::KEdit* e, const std::string& inicial) {
  e->SetZeroFill(true);
  e->SetValue(inicial);
  return e;
}

std::string CodigoTecleado(const kit::KEdit* e) {
  // Example: "12" in an edit of width 6 gives "000012".
  return e->Value().empty() ? std::string() : kit::KEdit::zeroFill(e->Value(), e->Width());
}

void Fila(QGridLayout* grid, int& row, const char* label, QWidget* a, QWidget* b) {
  // The label is parented to the grid's widget, which owns it from then on.
  grid->addWidget(new QLabel(QString::fromUtf8(label), grid->parentWidget()), row, 0);
  grid->addWidget(a, row, 1);
  if (b) grid->addWidget(b, row, 2);
  ++row;
}

QPushButton* Botones(QDialog* dialog, QVBoxLayout* main, const QString& ok, QPushButton** cancel) {
  auto* oOk = new QPushButton(ok, dialog);
  auto* oCancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
  oOk->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(oOk);
  buttons->addWidget(oCancel);
  main->addLayout(buttons);
  QObject::connect(oCancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // The Cancel button is handed back only when asked for; the OK button is left for the caller to
  // connect.
  if (cancel) *cancel = oCancel;
  return oOk;
}

}  // namespace korvex::factwnd
