// The listing action (F9) of the master windows: a modal dialog of ranges ("Desde" /
// "Hasta"), an order and options; on "Aceptar" the window's table is filtered by a
// record condition over the stored texts (never an expression built from what was
// typed), ordered, listed through a listing format matching the window's mask
// (LISTARFRN), then returned to its order and unfiltered, on the record it
// showed.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "engine/tdbf.h"
#include "forms/tstdform.h"
#include "kit/controls.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace korvex::reports {

struct RangoListado {
  std::string cNombre;                // "código": labels "Desde código", "Hasta  código"
  std::string cPicture;               // "@K ######"
  int nWidth = 0;
  std::string cHasta;                 // initial "Hasta" ("999999"); "Desde" starts blank
  std::vector<std::string> aCampos;   // the stored fields compared, joined
  std::string cPrefijo;               // put before both bounds ("RU", "C")
  std::function<bool(kit::KEdit*)> bBuscar;  // the code's search, when it has one
  bool lZeroFill = true;              // codes are kept zero-filled; postal codes are not
  std::string cDesde;                 // initial "Desde" (blank for most)
  // A date range: date edits, compared as YYYYMMDD; an empty date sets no bound.
  bool lFecha = false;
  Date dHasta;
};

struct OpcionListado {
  std::string cCaption;
  engine::RecordPredicate bCond;  // nothing: every record
};

// A check box per letter ("Contado" C ...), all ticked: the ticked letters form the
// set a one-letter field must belong to; all of them ticked set no condition.
struct MarcasListado {
  std::string cGrupo;  // "Tipos"
  std::string cCampo;  // "TIPOEFEC"
  std::vector<std::pair<std::string, char>> aMarcas;
};

// A drop-down whose first entry "< Todos >" sets no condition; entry n (from 1) asks
// the field to hold n as two zero-filled digits (the expense groups of concepts).
struct ListaListado {
  std::string cCaption;  // "Tipo"
  std::string cCampo;    // "EXPLOT"
  std::vector<std::string> aItems;  // Windows-1252, without "< Todos >"
};

struct DefListado {
  std::string cTitle;
  std::vector<RangoListado> aRangos;
  std::vector<std::pair<std::string, std::string>> aOrdenes;  // caption, tag
  std::vector<OpcionListado> aOpciones;                       // radios of "Opciones"
  std::optional<MarcasListado> oMarcas;
  std::optional<ListaListado> oLista;
  std::string cMask;                  // "CLIE*.FRN"
  std::string cOrdenFinal = "CODIGO";
  // Fixed parts of the selection besides the dialog's: the order taken first ("" keeps
  // the table's), a condition, and relations to the tables the formats read (child,
  // key expression), all undone afterwards.
  std::string cOrden;
  engine::RecordPredicate bFiltro;
  std::vector<std::pair<engine::TDbf*, std::string>> aRelaciones;
};

class TDlgListado : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgListado(const DefListado& def, QWidget* parent = nullptr);

  std::vector<kit::KEdit*> oDesde, oHasta;
  QComboBox* oOrden = nullptr;
  QComboBox* oLista = nullptr;
  std::vector<QRadioButton*> oOpciones;
  std::vector<QCheckBox*> oMarcas;

  // The record condition of what the dialog holds.
  engine::RecordPredicate Filtro() const;
  // The tag of the chosen order ("" when the dialog has none).
  std::string Orden() const;

  // Where the dialog is run (tests replace it to fill it in).
  static std::function<int(TDlgListado&)>& ExecHook();

 private:
  const DefListado& def_;
};

// Lists `table` through a listing format: the list right, the dialog (none when the
// definition asks nothing), the selection, LISTARFRN, then the table back in
// cOrdenFinal, unfiltered and unrelated. False when nothing was listed.
bool ListarTabla(QWidget* parent, data::TEmpresa& empresa, int right, engine::TDbf& table, const DefListado& def);

// The whole action over the window's table: the list right of the window's access
// code, the dialog, the filter and order, LISTARFRN, the clean-up. False when nothing
// was listed.
bool ListarConDialogo(forms::TStdForm& form, const DefListado& def);


}  // namespace korvex::reports
