// TConfig: the company configuration window (EMPCONFIG). Thirteen pages chosen from a
// tree: company identity, accounting, expense groups, vehicle types, sales accounts,
// print formats, listings, e-mail, attachments, invoicing defaults, and the
// installation's update check and error-report preference (Korvex.ini), and the
// settings of the invoicing records (the company SQL data base's Config row).
//
// The window holds copies; nothing reaches CONFIG or the settings file before OK, which
// writes only what was changed here (data/config_empresa.h) under a fresh lock. A save
// refused (a field out of bounds, the record locked elsewhere, the settings file not
// writable) says why and keeps the window open with everything typed.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/config_empresa.h"
#include "invoicing/verifactu.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace korvex::data {
class TEmpresa;
}
namespace korvex::kit {
class KCheck;
class KCombo;
class KEdit;
class KNumEdit;
}  // namespace korvex::kit

namespace korvex::shell {

// What the e-mail module lends the window. `sendmail` is the SENDMAIL memo as stored;
// the module reads and writes its own settings in it. Without a hook the matching button
// is disabled with a hint, and SENDMAIL is kept byte for byte.
struct ConfigMailHooks {
  // The account to show for the stored settings.
  std::function<std::string(const std::string& sendmail)> cuenta;
  // The account window and the template window, editing the window's copy; true when
  // the user accepted a change.
  std::function<bool(QWidget* parent, std::string& sendmail)> editarCuenta;
  std::function<bool(QWidget* parent, std::string& sendmail)> editarPlantilla;
  // The update check, run at once.
  std::function<void(QWidget* parent)> comprobarActualizaciones;
  // The update check after start-up (it decides whether it is due).
  std::function<void(QWidget* parent)> actualizacionesAlIniciar;
};
void setConfigMailHooks(ConfigMailHooks hooks);
const ConfigMailHooks& configMailHooks();

class TConfig : public QDialog {
  Q_OBJECT
 public:
  // Loads the company's CONFIG record through a cursor of its own and the installation
  // settings; OK is enabled only with right M of code 14.
  TConfig(data::TEmpresa& empresa, QWidget* parent = nullptr);
  ~TConfig() override;

  // Fills every control from the record and the settings file.
  bool Load();
  // What OK does: checks, writes the changes, reloads the background and the company's
  // name. False (after saying why) keeps the window open.
  bool Save();
  void RADIO4CHANGE();
  void ACTUALIZARCHANGE();
  void IMPTITULOCHANGE();

  // The copies as the controls hold them now.
  data::ConfigEmpresa Valores() const;
  data::PreferenciasInstalacion Preferencias() const;

  // For tests and the screenshots: the tree, the pages, the buttons and the control
  // editing a CONFIG field (by its name, "TITULO", "GASTOS01", "FTO_FACT"...).
  QTreeWidget* tree() const { return oTreeView1; }
  QStackedWidget* pages() const { return oPages1; }
  QPushButton* okButton() const { return oOk; }
  QPushButton* cancelButton() const { return oCancel; }
  QLabel* soloConsulta() const { return oSoloConsulta; }
  QWidget* control(const std::string& field) const;
  QRadioButton* ctbVentas(int choice) const { return aRadio_[choice - 1]; }
  QRadioButton* informeErrores(int choice) const { return aInforme_[choice - 1]; }
  QRadioButton* actualizar(bool on) const { return on ? oActualizar : oNoActualizar; }
  kit::KCombo* periodo() const { return oPeriodoActualizar; }
  QPushButton* membreteButton() const { return oButton1; }
  QPushButton* emailButton() const { return oBtnEmail; }
  QPushButton* plantillaButton() const { return oPlantillaEmail; }
  QPushButton* actualizarButton() const { return oBtnActualizar; }
  QLineEdit* cuentaEmail() const { return oSendMail; }
  void showPage(int page);  // 1..13
  // The settings of the invoicing records as the "VERI*FACTU" page holds them (without
  // the password typed), and its controls by name: MODO, CAUSA, CERTIFICADO, CLAVE,
  // PRODUCTOR, NIFPRODUCTOR, INSTALACION, URLPRODUCCION, URLPRUEBAS.
  invoicing::AjustesVerifactu AjustesVerifactu() const;
  QWidget* controlVerifactu(const std::string& name) const { return vf_.at(name); }

 private:
  void build();
  kit::KEdit* edit(QWidget* page, const std::string& field);
  kit::KNumEdit* number(QWidget* page, const std::string& field, const char* picture);
  kit::KCheck* check(QWidget* page, const std::string& field, const QString& caption);
  void LoadVerifactu();
  bool SaveVerifactu();
  void loadFormat(const std::string& field, std::string_view kind, const std::string& stored);
  void showCuenta();
  void BTNEMAILCLICK();
  void PLANTILLAEMAILCLICK();
  void BTNACTUALIZARCLICK();

  data::TEmpresa& empresa_;
  std::unique_ptr<engine::TDbf> oTable;
  data::ConfigEmpresa antes_;
  data::PreferenciasInstalacion prefsAntes_;
  std::string hSendMail_;  // the window's copy of the mail settings
  std::map<std::string, std::vector<data::FormatoItem>> formatos_;

  QTreeWidget* oTreeView1 = nullptr;
  QStackedWidget* oPages1 = nullptr;
  QPushButton* oOk = nullptr;
  QPushButton* oCancel = nullptr;
  QLabel* oSoloConsulta = nullptr;  // says why OK is disabled
  std::map<std::string, QWidget*> controls_;
  kit::KEdit* oEmail = nullptr;
  kit::KCombo* oConta = nullptr;
  std::array<QRadioButton*, 4> aRadio_{};
  QButtonGroup* oRadios = nullptr;
  QPushButton* oButton1 = nullptr;
  kit::KCheck* oImpTitulo = nullptr;
  kit::KEdit* oTitulo = nullptr;
  QLineEdit* oSendMail = nullptr;
  QPushButton* oBtnEmail = nullptr;
  QPushButton* oPlantillaEmail = nullptr;
  QRadioButton* oActualizar = nullptr;
  QRadioButton* oNoActualizar = nullptr;
  kit::KCombo* oPeriodoActualizar = nullptr;
  QPushButton* oBtnActualizar = nullptr;
  std::array<QRadioButton*, 3> aInforme_{};
  std::map<std::string, QWidget*> vf_;
  invoicing::AjustesVerifactu vfAntes_;
};

// The menu entry and toolbar button: right 14 (with its message), then the window over
// the main window, modal. False without a company or the right.
bool EMPCONFIG();

}  // namespace korvex::shell
