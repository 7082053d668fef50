// TPartes: the trip sheet with its freight notes.
//
// The upper area is the sheet: number and period, date, trailer, one or two trucks
// with their odometer readings, one or two drivers with theirs, and how the freight
// income is split between trailer and truck. The lower area ("PORTES") is the notes
// of the shown sheet, each with its own edit cycle (Nuevo / Aceptar / Cancelar /
// Eliminar and navigation), and their other charges (F8).
//
// Every save and delete goes through the document rules (partes_rules.h,
// portes_rules.h): they lock, number and post the settlement; the window only shows,
// checks codes, fills defaults and computes what the user sees while typing.
//
// Two edit cycles share the screen. The first change to a stored sheet locks it (and
// shows it afresh when another workstation changed it since it was shown); the lock is
// held until the sheet is saved, undone or left. A note is locked the same way. The
// window never holds both: moving the focus between sheet and notes offers to save the
// half being left and releases its lock, so the rules can lock both when they save.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "forms/tform.h"
#include "kit/browse.h"
#include "opwindows/opcommon.h"
#include "operations/partes_rules.h"
#include "operations/portes_rules.h"

class QGroupBox;
class QToolBar;

namespace korvex::opwindows {

class TGastos;

class TPartes : public forms::TForm {
  Q_OBJECT
 public:
  explicit TPartes(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~TPartes() override;

  // ---- the sheet -------------------------------------------------------------------
  kit::KButtonEdit* oNumero = nullptr;
  kit::KEdit* oPeriodo = nullptr;
  kit::KDateEdit* oFecha = nullptr;
  kit::KButtonEdit* oRemolque = nullptr;
  kit::KEdit* oMatRemolque = nullptr;
  kit::KNumEdit *oPorRem = nullptr, *oPorCam = nullptr, *oHoras = nullptr;
  kit::KButtonEdit *oCamion = nullptr, *oCamion2 = nullptr;
  kit::KEdit *oMatCamion = nullptr, *oMatCamion2 = nullptr;
  kit::KNumEdit *oKmSal = nullptr, *oKmLleg = nullptr, *oTotKm = nullptr;
  kit::KNumEdit *oKmSal2 = nullptr, *oKmLleg2 = nullptr, *oTotKm2 = nullptr;
  kit::KButtonEdit *oConductor = nullptr, *oConducto2 = nullptr;
  kit::KEdit *oNomConductor = nullptr, *oNomConducto2 = nullptr;
  kit::KNumEdit *oKmcSal = nullptr, *oKmcLleg = nullptr, *oKmCond = nullptr, *oEurKm = nullptr;
  kit::KNumEdit *oKmcSal2 = nullptr, *oKmcLleg2 = nullptr, *oKmCond2 = nullptr, *oEurKm2 = nullptr;

  std::optional<operations::ParteDatos> oStored;  // the sheet as stored, when shown
  bool lModificado = false;
  EditLock oEdit;  // PARTES: the shown sheet, locked while edited

  operations::ParteDatos Leer() const;  // the sheet as the controls show it
  void Mostrar(const operations::ParteDatos& p);
  void Init();  // a blank new sheet ("??????")
  bool Buscar();  // leaving number or period: show that sheet, or a new one with that key
  void Nuevo();
  bool Aceptar();
  void Cancelar();
  void Borrar(bool lPreguntar = true);
  void Primero();
  void Anterior();
  void Siguiente();
  void Ultimo();
  void Gastos();
  // The expenses window opened from this sheet (F7), while it is open.
  TGastos* VentanaGastos() const { return gastos_.data(); }
  // F11: the observations of the sheet, or of the note when the focus is among the
  // notes; written at once on the stored record, whatever the edit cycle.
  void Observaciones();
  // Asks the text (replaceable by tests); nullopt when cancelled.
  std::function<std::optional<std::string>(const QString& titulo, const std::string& texto)> bPedirObservaciones;
  // Offers to save a modified sheet. False when the user wanted it saved and the save
  // failed: the caller stays where it is. No shows the sheet as stored again.
  bool CheckSave();
  // Enters edit mode on the shown stored sheet: locks it. False when it cannot be
  // edited now (lock refused, or the sheet changed or vanished elsewhere: the form then
  // shows what is stored).
  bool EditarParte();
  void UnlockParte();

  bool ValidRemolque();
  bool ValidCamion(bool segundo);
  bool ValidConductor(bool segundo);
  void CalcKm();

  // ---- the freight notes ------------------------------------------------------------
  QGroupBox* oAreaPortes = nullptr;
  QToolBar* oBarPortes = nullptr;
  kit::KButtonEdit* oNAlbaran = nullptr;
  kit::KEdit* oPAlbaran = nullptr;
  kit::KDateEdit* oFPorte = nullptr;
  kit::KEdit *oCmr = nullptr, *oNFactura = nullptr, *oFFactura = nullptr;
  kit::KButtonEdit* oSerieF = nullptr;
  kit::KEdit* oTipo = nullptr;
  kit::KButtonEdit *oCodCli = nullptr, *oOrigen = nullptr, *oDestino = nullptr, *oFPago = nullptr;
  kit::KEdit *oNombreCli = nullptr, *oNombreOrigen = nullptr, *oNombreDestino = nullptr, *oNombreFPago = nullptr;
  kit::KEdit *oMaterial = nullptr, *oTarifa = nullptr, *oNUnd = nullptr;
  kit::KNumEdit *oKmts = nullptr, *oUnidades = nullptr, *oPrecio = nullptr, *oDto = nullptr, *oIVA = nullptr,
                *oIRPF = nullptr;
  kit::KNumEdit *oImpDescu = nullptr, *oImpOtros = nullptr, *oImpBase = nullptr, *oImpIVA = nullptr,
                *oImpIRPF = nullptr, *oImpTotal = nullptr;
  kit::KBrowse* oListaPortes = nullptr;
  QAction *oBtnAceptarPorte = nullptr, *oBtnCancelarPorte = nullptr, *oBtnOtros = nullptr;

  std::optional<operations::PorteDatos> oStoredPorte;
  int nHelpPorte = 311;  // the notes' own access option, apart from the sheet's
  bool lModifPorte = false;
  EditLock oEditPorte;  // PORTES: the shown note, locked while edited

  operations::PorteDatos LeerPorte() const;
  void MostrarPorte(const operations::PorteDatos& n);
  void InitPorte();
  // Shows the notes of the shown sheet, on the given note or the first.
  void SetPortes(const std::string& nalbaran = "", const std::string& palbaran = "");
  bool NAlbaranExit();
  void NuevoPorte();
  bool AceptarPorte();
  void CancelarPorte();
  void BorrarPorte(bool lPreguntar = true);
  void PrimerPorte();
  void AnteriorPorte();
  void SiguientePorte();
  void UltimoPorte();
  void OtrosConceptos();
  bool CheckSavePorte();
  // ACCEDER for the notes' option.
  bool AccederPorte(char right, bool message = true);
  bool EditarPorte();
  void UnlockPorte();
  // The focus moving between sheet and notes (also called before saving either half).
  bool SoltarParte();
  bool SoltarPorte();
  bool CodCliExit(bool porUsuario);
  bool OrigenExit(bool destino);
  bool FPagoExit();
  void CalculaPrecio();
  // The amounts; `tarifa` applies the per-kilometre tariff (leaving kms or tariff).
  void CalcularPorte(bool tarifa);

 protected:
  void Initialize() override;
  bool WMKeyDown(int key, Qt::KeyboardModifiers mods) override;
  bool CanClose() override;

 private:
  void Modificado();
  void ModificadoPorte();
  void EnableNotas();
  void MoverParte(int how);  // 0 first, 1 previous, 2 next, 3 last
  void MoverPorte(int how);
  std::vector<operations::PorteDatos> PortesDelParte() const;
  void FormChangeFocus(QWidget* old, QWidget* now);
  // The expenses window settles its pending line and header while it still shows the
  // sheet they belong to (false: it could not, and the sheet stays); once another
  // sheet is shown it follows, or closes when no stored sheet is shown.
  bool SoltarGastos();
  void SeguirGastos();
  // Esc: a modified sheet or note is undone after asking; otherwise the window closes.
  void Escape();
  bool crossing_ = false;  // inside SoltarParte / SoltarPorte
  std::unique_ptr<kit::ArraySource> listaSource_;
  std::vector<std::string> listaKeys_;
  std::string remolqueAlEntrar_, camionAlEntrar_, camion2AlEntrar_, cliAlEntrar_;
  bool loading_ = false;
  QPointer<TGastos> gastos_;
};

}  // namespace korvex::opwindows
