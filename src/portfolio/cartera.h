// TCartera: the record window of the portfolio's effects: one effect at a time, keyed
// by number and period, on the page "Cobrar" (receivables) or "Pagar" (payables). The
// page decides the effect's CP: the cursor is scoped to it, new effects are numbered
// within it, and the subject is a client (with the client's account to charge) on
// "Cobrar", a supplier or a driver on "Pagar".
//
// Saving and deleting go through the portfolio rules (operations/cartera_efectos.h):
// the window collects what was typed and shows what they answer. Codes typed in the
// subject and bank edits are checked as they are left: one that does not exist keeps
// the focus and the name beside it says so.
#pragma once

#include <memory>
#include <string>

#include "forms/tdocform.h"
#include "operations/cartera_efectos.h"

class QLabel;
class QTabBar;

namespace korvex::portfolio {

class TRadioMenu;

class TCartera : public forms::TDocForm {
  Q_OBJECT
 public:
  explicit TCartera(data::TEmpresa* empresa, QWidget* parent = nullptr);

  QTabBar* oFolder = nullptr;
  TRadioMenu* oTipo = nullptr;
  kit::KDateEdit *oFecha = nullptr, *oVto = nullptr, *oFFactura = nullptr;
  kit::KEdit *oNFactura = nullptr, *oPFactura = nullptr;
  TRadioMenu* oTipoSujeto = nullptr;
  kit::KButtonEdit* oSujeto = nullptr;
  QLabel* oNombreSujeto = nullptr;
  kit::KButtonEdit* oBancoCli = nullptr;
  QLabel* oNombreBancoCli = nullptr;
  kit::KNumEdit* oImporte = nullptr;
  kit::KEdit* oEstado = nullptr;
  kit::KButtonEdit* oBanco = nullptr;
  QLabel* oNombreBanco = nullptr;
  kit::KMemo* oObserva = nullptr;
  QLabel* oLblSujeto = nullptr;  // "Cliente" / "Librado/r"
  QAction* oBtnDocumentos = nullptr;
  std::unique_ptr<engine::TDbf> oBancos;  // BANCOS on order CODIGO, for the names

  bool Pagar() const { return cPrefix == "P"; }
  // Shows page 0 ("Cobrar") or 1 ("Pagar") as a click on its tab does: pending changes
  // are offered to save, then the page's first effect is shown.
  void SetPage(int index);
  // Looks an effect of the shown page up as if number and period had been typed and
  // the number left.
  void IrA(const std::string& numero, const std::string& periodo);

  // The effect as the controls hold it.
  operations::Efecto Leer() const;

  void Init() override;
  void Load() override;
  bool Save() override;
  void Aceptar() override;
  void Borrar(bool lSilent) override;
  using forms::TDocForm::Borrar;
  bool Buscar(QWidget* next = nullptr) override;
  void Listado() override;  // LSTCARTERA, with the list right

  // Exit checks: true lets the focus go.
  bool SujetoExit();
  bool BancoCliExit();
  bool BancoExit();
  void SujetoBtnClick();
  void BancoCliBtnClick();
  void BancoBtnClick();

 protected:
  void Initialize() override;
  bool WMKeyDown(int key, Qt::KeyboardModifiers mods) override;
  void CloseFiles() override;

 private:
  void FolderChange(int index);
  // Puts the subject and client-account controls where the page wants them.
  void Colocar();
  void MostrarNombres();
  void LeerOpciones();  // the two radio menus from the current record
  std::string TipoSujeto() const;
  QWidget* fila1_ = nullptr;     // "Cliente" line: the subject (Cobrar) or the radio (Pagar)
  QWidget* fila2_ = nullptr;     // next line: the client account (Cobrar) or the subject (Pagar)
  QLabel* lblFila2_ = nullptr;
  QWidget* sujeto_ = nullptr;    // subject edit + name
  QWidget* bancoCli_ = nullptr;  // client account edit + name
  bool paging_ = false;
};

// CARTERA(): the window, shown (not modal).
TCartera* CARTERA(data::TEmpresa* empresa);

}  // namespace korvex::portfolio
