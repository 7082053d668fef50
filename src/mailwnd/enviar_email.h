// TENVIAREMAIL: the sender the program's windows use. The mails are prepared and
// queued on the GUI thread; the network work runs on a worker thread behind a modal
// progress window ("Enviando 2 de 5: ...") whose "Cancelar" aborts the transfer in
// progress. The closing message lists what was not sent, with the server's answers.
#pragma once

#include <QDialog>

#include <atomic>
#include <string>
#include <vector>

#include "mail/sender.h"

class QLabel;
class QPushButton;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::mailwnd {

// The modal notice of a batch: refuses every close request but its own.
class TEnviando : public QDialog {
  Q_OBJECT
 public:
  explicit TEnviando(QWidget* parent = nullptr);
  void setTexto(const QString& text);
  void finish();
  std::atomic<bool> cancel{false};
  QPushButton* cancelButton() const { return oCancelar; }
  QLabel* label() const { return oLabel; }

 signals:
  // Each step the clerk is shown ("Enviando 2 de 5: ..."), in order.
  void textoCambiado(const QString& text);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QLabel* oLabel = nullptr;
  QPushButton* oCancelar = nullptr;
  bool done_ = false;
};

// Runs a batch on a worker thread behind the notice; returns the results.
// A Gmail refresh token the service replaced is stored back into `empresa`'s settings
// here, on the GUI thread (when `empresa` is given).
std::vector<mail::MailResult> runBatch(QWidget* parent, const mail::SendMailSettings& settings,
                                       std::vector<mail::PendingMail>& mails, data::TEmpresa* empresa = nullptr);
// Stores a new Gmail refresh token into the company's settings (re-read first, so that
// nothing else another workstation saved meanwhile is lost).
void guardarTokenGmail(data::TEmpresa& empresa, const std::string& token);

class TENVIAREMAIL {
 public:
  std::string CEMAIL;  // recipient addresses
  mail::Campos HCAMPOS;
  std::vector<mail::Attachment> AATTACHMENTS;
  bool LHTML = true;
  // The document sent: the subject when the template has none.
  std::string CTITULO;
  mail::SendMailSettings settings;
  std::string cCodigo;  // the company

  // Loads the company's settings (the current company when null).
  void NEW(data::TEmpresa* empresa = nullptr);
  // Sends one mail per address; true when every one was accepted. An empty subject or
  // text takes the template's.
  bool SEND(const std::string& cSubject = {}, const std::string& cText = {}, QWidget* parent = nullptr);
};

// Retries the company's pending mails (the "Correo pendiente" window and its button).
bool retryPending(const std::string& code, std::vector<mail::PendingMail> mails, QWidget* parent);

}  // namespace korvex::mailwnd
