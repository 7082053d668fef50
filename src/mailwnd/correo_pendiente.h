// "Correo pendiente": the company's mails not yet accepted by the server, with their
// attempts and the server's last answer; they can be retried or deleted.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "mail/pending.h"

class QPushButton;
class QTableWidget;

namespace korvex::mailwnd {

class TCorreoPendiente : public QDialog {
  Q_OBJECT
 public:
  explicit TCorreoPendiente(const std::string& code, QWidget* parent = nullptr);
  void Refrescar();
  // The selected mails, or every one when none is selected.
  std::vector<mail::PendingMail> Elegidos() const;
  void REINTENTARCLICK();
  void BORRARCLICK();

  QTableWidget* oLista;
  QPushButton *oReintentar, *oBorrar, *oCerrar;

 private:
  std::string cCodigo_;
  std::vector<mail::PendingMail> aCorreos_;
};

// Registers the window for its menu entry (Archivo, "Correo pendiente").
void registerCorreoPendiente();

}  // namespace korvex::mailwnd
