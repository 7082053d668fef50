// TRemesas: the remittance window. Its header is the REMESA record (number, period,
// bank, sending date); its lines are the receivables that name it, shown by due date.
// Lines are added by the automatic selection (TGenReme) the first time, then by the
// pick list of pending receivables (TAddRemesa); deleting a line releases the
// receivable, deleting the remittance releases them all. The rules are
// operations/remesas.h; printing is remesas_impr.h.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms/tdocform.h"
#include "kit/browse.h"
#include "kit/controls.h"
#include "operations/remesas.h"

class QLabel;
class QPushButton;

namespace korvex::portfolio {

class TRemesas : public forms::TDocForm {
  Q_OBJECT
 public:
  explicit TRemesas(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TRemesas() override;

  kit::KButtonEdit* oBanco = nullptr;
  QLabel* oNombreBanco = nullptr;
  kit::KDateEdit* oFecha = nullptr;
  kit::KDateEdit* oFContab = nullptr;
  QLabel* oTotal = nullptr;
  QAction* oBtnImportar = nullptr;
  QAction* oBtnGenerar = nullptr;  // drop-down: print (F8), bank file (Ctrl+F8)
  QAction* oBtnImprimir = nullptr;
  QAction* oBtnDisquete = nullptr;
  QAction* oBtnRecibos = nullptr;
  QAction* oBtnConta = nullptr;
  Decimal nTotal;

  // The remittance on screen as the rules take it.
  operations::Remesa Cabecera() const;
  // Whether number and period on screen are those of a stored remittance.
  bool Guardada();
  // That remittance as stored: what selections write into their receivables and what
  // is printed, whatever the header controls show (they may not have been read yet,
  // or hold changes not saved).
  std::optional<operations::Remesa> Almacenada();

  bool AddLin();
  // Takes the current line out of the remittance (asked first); true when it went.
  bool QuitarLinea();
  void EditLin();
  void Imprimir();
  void Recibos();
  void Disquete();
  void Contabilizar();

  void Init() override;
  void Load() override;
  void SaveCab() override;
  void UpdateLines() override;
  void GetTotales() override;
  void Reset(bool lFocus = true) override;
  void BorraLin() override;
  void Borrar(bool lSilent) override;
  using forms::TDocForm::Borrar;

 protected:
  void Initialize() override;
  void CloseFiles() override;
  bool WMKeyDown(int key, Qt::KeyboardModifiers mods) override;

 private:
  bool BancoExit();
  bool LineasTecla(int key);
  std::unique_ptr<engine::TDbf> oBancos;
  std::unique_ptr<engine::TDbf> oClientes;
};

// "Importar recibos": the automatic selection's filter.
class TGenReme : public QDialog {
  Q_OBJECT
 public:
  explicit TGenReme(QWidget* parent = nullptr);
  kit::KCheck *oContado, *oIngreso, *oRecibo, *oGiro, *oTalon, *oPagare, *oLetra, *oOtro;
  kit::KEdit* oEstado = nullptr;
  kit::KDateEdit *oDeEmision, *oAEmision, *oDeVto, *oAVto;
  kit::KNumEdit *oMinimo, *oMaximo, *oTotal;
  QPushButton *oOk = nullptr, *oCancel = nullptr;
  operations::FiltroGenReme Filtro() const;
  static std::function<int(TGenReme&)>& ExecHook();
};

// "Efectos pendientes de remesar": the pick list; a click or the space bar marks a row.
class TAddRemesa : public QDialog {
  Q_OBJECT
 public:
  TAddRemesa(std::vector<operations::EfectoPendiente> lista, QWidget* parent = nullptr);
  kit::KBrowse* oLineas = nullptr;
  QPushButton *oOk = nullptr, *oCancel = nullptr;
  void Marcar(int row);
  std::vector<operations::EfectoPendiente> Marcados() const;
  static std::function<int(TAddRemesa&)>& ExecHook();

 private:
  void Mostrar();
  std::vector<operations::EfectoPendiente> aLista;
  std::vector<bool> aMarca;
  std::unique_ptr<kit::ArraySource> oSource;
};

// GENREME / ADDREMESA: the dialogs over the window's remittance; true when lines were
// added.
bool GENREME(TRemesas& w);
bool ADDREMESA(TRemesas& w);

}  // namespace korvex::portfolio
