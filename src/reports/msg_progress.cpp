/*
 * Runs a block of work inside a modal progress dialog. MSGPROGRESS queues the block to start once
 * the dialog's event loop runs; the block drives the bar through SetMaximum, SetValue and Step and
 * polls Cancelled; and the dialog closes when the block returns.
 */
#include "reports/msg_progress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace korvex::reports {

TMsgProgress::TMsgProgress(const std::string& title, const std::string& text, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(title));
  setModal(true);
  oLabel = new QLabel(QString::fromStdString(text), this);
  oBar = new QProgressBar(this);
  oBar->setRange(0, 100);
  oBar->setValue(0);
  oCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  auto* v = new QVBoxLayout(this);
  v->addWidget(oLabel);
  v->addWidget(oBar);
  v->addWidget(oCancelar, 0, Qt::AlignHCenter);
  connect(oCancelar, &QPushButton::clicked, this, &TMsgProgress::Cancel);
  resize(420, height());
}

// A floor of 1 keeps the range non-empty, since Qt shows a range of 0 to 0 as a busy indicator.
void TMsgProgress::SetMaximum(int n) { oBar->setRange(0, std::max(n, 1)); }

void TMsgProgress::SetValue(int n) {
  value_ = n;
  oBar->setValue(std::min(n, oBar->maximum()));
  QCoreApplication::processEvents();
}

void TMsgProgress::Cancel() {
  cancelled_ = true;
  hide();
}

bool MSGPROGRESS(const std::function<void(TMsgProgress&)>& block, const std::string& title, const std::string& text) {
  TMsgProgress dlg(title, text);
  std::exception_ptr error;
  // The zero-delay timer fires from inside exec, so the window is shown before the block runs. An
  // exception is held rather than let out through the event loop, and is rethrown after exec
  // returns.
  QTimer::singleShot(0, &dlg, [&] {
    try {
      block(dlg);
    } catch (...) {
      error = std::current_exception();
    }
    dlg.done(QDialog::Accepted);
  });
  dlg.exec();
  if (error) std::rethrow_exception(error);
  return !dlg.Cancelled();
}

}  // namespace korvex::reports
