// Error reports: SETMAILERROR wraps the error handler so that, after the user was told
// of an error, the error log's tail can go to the technical service. The workstation's
// preference ([ERRORES] EnviarInforme in Korvex.ini) sends it always ("S"), never
// ("N") or asks with TMailError, which also offers to save it to a file. Without a
// report address only saving is offered. What leaves the workstation is the log's
// last 64 KB with anything that looks like a password, key or token masked; it is
// posted on a worker thread, and a report that cannot be delivered is lost quietly.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace korvex::shell {

class TMailError : public QDialog {
  Q_OBJECT
 public:
  // `cInforme`: what would be sent; `lEnviar`: a report address is set.
  TMailError(std::string cInforme, bool lEnviar, QWidget* parent = nullptr);

  void HyperLink1Click();
  void SendClick();
  void GuardarClick();

  QLabel *oLabel1, *oLabel2;
  QPushButton *oHyperLink1, *oSend, *oGuardar, *oButton2;
  bool lEnviado = false;

  // Where the dialog is run (tests answer it).
  static std::function<int(TMailError&)>& ExecHook();
  // The file "Guardar..." writes to (empty: cancelled).
  static std::function<QString(QWidget*)>& GuardarHook();

 private:
  std::string cInforme_;
};

// Installs the report step after the error handler; lAuto sends every report without
// asking, whatever the preference says.
void SETMAILERROR(bool lAuto = false);
// The report as it would leave: the last 64 KB of Error.log, secrets masked.
std::string InformeDeError();
// The report step (what the error handler runs after telling the user).
void ReportarError();
// Waits for the report being posted, if any.
void EsperarInforme();

}  // namespace korvex::shell
