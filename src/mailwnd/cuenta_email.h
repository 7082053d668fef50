// TCUENTAEMAIL, the company's mail account, and TMensajeEMail, its message template.
// Both edit a copy of the settings; the configuration window stores them on saving.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "mail/settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace korvex::mailwnd {

class TCUENTAEMAIL : public QDialog {
  Q_OBJECT
 public:
  explicit TCUENTAEMAIL(const mail::SendMailSettings& s, QWidget* parent = nullptr);
  // The edited settings (valid after OK).
  mail::SendMailSettings settings() const;

  void TIPOCHANGE();
  void SSLCHANGE();
  void VALIDAR();
  void BTNGETCLICK();
  void BTNDELCLICK();
  // Sends a mail to the sender address with the values on screen and shows the answer.
  void PROBARCLICK();

  QLineEdit *oCuenta, *oServer, *oUser, *oPassword, *oPort;
  QRadioButton *oTipoSmtp, *oTipoGmail;
  QStackedWidget* oPages1;
  QCheckBox *oSSL, *oSinCifrar;
  QLabel* oEstado;
  QPushButton *oBtnGet, *oBtnDel, *oProbar, *oBtnOk, *oBtnCancel;

 private:
  void accept() override;
  mail::SendMailSettings base_;
  std::string cToken_;
};

class TMensajeEMail : public QDialog {
  Q_OBJECT
 public:
  // aCampos: the field names offered; one beginning with "*" only in the text.
  TMensajeEMail(const mail::SendMailSettings& s, std::vector<std::string> aCampos, QWidget* parent = nullptr);
  mail::SendMailSettings settings() const;
  // The context menu of the subject (lText false) or the text, built for tests too.
  class QMenu* contextMenu(bool lText);

  QLabel* oCuenta;
  QLineEdit *oCC, *oCCO, *oAsunto;
  QPlainTextEdit* oTexto;
  QPushButton *oBtnOk, *oBtnCancel;

 private:
  void accept() override;
  mail::SendMailSettings base_;
  std::vector<std::string> aCampos_;
};

// The three fields of the invoice mail; lower-cased they are the sender's keys.
std::vector<std::string> camposFactura();

// Installs the windows where the program asks for them: the configuration window's
// account and template buttons, and the print dialog's e-mail destination.
void registerMailWindows();

}  // namespace korvex::mailwnd
