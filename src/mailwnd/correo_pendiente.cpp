/*
 * A dialog that lists one company's pending mails, one row each, from mail::listPending. The
 * Reintentar and Borrar buttons act on the selected rows, or on all of them when none is selected.
 * aCorreos_ matches the table row for row, so Elegidos maps selected row numbers straight into it.
 * Every action ends with Refrescar, which reloads the list and rebuilds the table so that the row
 * numbers stay valid.
 */
#include "mailwnd/correo_pendiente.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

#include "core/codepage.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "mailwnd/enviar_email.h"
#include "shell/dispatch.h"

namespace korvex::mailwnd {

namespace {
// Turns stored Windows-1252 text into a QString.
QString q(const std::string& cp) { return QString::fromStdString(cp1252::toUtf8(cp)); }
}  // namespace

TCorreoPendiente::TCorreoPendiente(const std::string& code, QWidget* parent) : QDialog(parent), cCodigo_(code) {
  setObjectName("TCorreoPendiente");
  setWindowTitle(QString::fromUtf8("Correo pendiente"));
  resize(760, 360);
  oLista = new QTableWidget(0, 5, this);
  oLista->setHorizontalHeaderLabels({QStringLiteral("Para"), QStringLiteral("Asunto"), QStringLiteral("Creado"),
                                     QStringLiteral("Intentos"), QString::fromUtf8("Última respuesta")});
  oLista->setSelectionBehavior(QAbstractItemView::SelectRows);
  oLista->setEditTriggers(QAbstractItemView::NoEditTriggers);
  oLista->horizontalHeader()->setStretchLastSection(true);
  oReintentar = new QPushButton(QStringLiteral("&Reintentar"), this);
  oBorrar = new QPushButton(QStringLiteral("&Borrar"), this);
  oCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
  auto* hb = new QHBoxLayout;
  hb->addWidget(oReintentar);
  hb->addWidget(oBorrar);
  hb->addStretch(1);
  hb->addWidget(oCerrar);
  auto* v = new QVBoxLayout(this);
  v->addWidget(oLista);
  v->addLayout(hb);
  connect(oReintentar, &QPushButton::clicked, this, [this] { REINTENTARCLICK(); });
  connect(oBorrar, &QPushButton::clicked, this, [this] { BORRARCLICK(); });
  connect(oCerrar, &QPushButton::clicked, this, &QDialog::reject);
  // Fills the table once, before the dialog is shown.
  Refrescar();
}

void TCorreoPendiente::Refrescar() {
  aCorreos_ = mail::listPending(cCodigo_);
  // The row count is set to the list size, so table rows and aCorreos_ stay aligned. setItem
  // replaces any item left from the previous fill.
  oLista->setRowCount(static_cast<int>(aCorreos_.size()));
  for (int r = 0; r < static_cast<int>(aCorreos_.size()); ++r) {
    const mail::PendingMail& m = aCorreos_[static_cast<size_t>(r)];
    // simplified folds a multi-line server answer, such as "550-...\r\n550 ...", into one line for
    // the cell.
    QString answer = QString::fromStdString(m.lastAnswer).simplified();
    const QString cells[] = {q(m.to), q(m.subject), QString::fromStdString(m.created), QString::number(m.attempts),
                             answer};
    for (int c = 0; c < 5; ++c) oLista->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  oLista->resizeColumnsToContents();
  // With nothing pending, both actions are disabled.
  oReintentar->setEnabled(!aCorreos_.empty());
  oBorrar->setEnabled(!aCorreos_.empty());
}

std::vector<mail::PendingMail> TCorreoPendiente::Elegidos() const {
  std::set<int> rows;
  // The set sorts and removes duplicate row numbers, so the chosen mails come in table order.
  for (const QModelIndex& i : oLista->selectionModel()->selectedRows()) rows.insert(i.row());
  if (rows.empty()) return aCorreos_;
  std::vector<mail::PendingMail> out;
  for (int r : rows) out.push_back(aCorreos_[static_cast<size_t>(r)]);
  return out;
}

void TCorreoPendiente::REINTENTARCLICK() {
  std::vector<mail::PendingMail> mails = Elegidos();
  // The outcome is not used here; Refrescar shows the new state, including attempts and answers.
  if (mails.empty()) return;
  (void)retryPending(cCodigo_, std::move(mails), this);
  Refrescar();
}

void TCorreoPendiente::BORRARCLICK() {
  std::vector<mail::PendingMail> mails = Elegidos();
  if (mails.empty()) return;
  if (!ui().noYes("¿Borrar " + std::to_string(mails.size()) +
                      (mails.size() == 1 ? " correo pendiente" : " correos pendientes") + "? No se enviarán.",
                  "Correo pendiente"))
    return;
  for (const auto& m : mails) {
    // The lock only tests whether another workstation is sending this mail. It is released before
    // removePending, and a failed lock skips that mail but continues with the rest.
    auto lock = mail::SendingLock::acquire(m);
    if (!lock) {
      ui().alert("Otro puesto está enviando el correo para " + cp1252::toUtf8(m.to) + "; no se borra.",
                 "Correo pendiente");
      continue;
    }
    lock.reset();
    if (Status s = mail::removePending(m); !s) ui().alert(s.message(), "Correo pendiente");
  }
  Refrescar();
}

void registerCorreoPendiente() {
  shell::registerWindow("CORREOPEND", [](data::TEmpresa* e) -> QWidget* {
    // The window needs an open company, because its list is per company code.
    if (!e) return nullptr;
    return new TCorreoPendiente(e->cCodigo);
  });
}

}  // namespace korvex::mailwnd
