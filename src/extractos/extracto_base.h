// What the eleven statements share: a subject field (a truck, a driver, a client...)
// with the subject's data beside it, the "from / to" dates, a read-only grid of the
// records of one table on one tag scoped to prefix + subject + dates, a running total,
// the steps from subject to subject, the windows a row opens, and the listing over a
// range of subjects through a listing format.
//
// A statement declares, in its Initialize: the title, access code, table and tag, the
// key prefix before the subject (cClave: "GA" + type for the expense lines of a truck,
// "" for freight notes), the subject's table and the data shown, the grid columns and
// the amount each record adds to the total; then calls Montar().
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/decimal.h"
#include "engine/expr_scope.h"
#include "forms/tdocform.h"
#include "forms/textracto.h"
#include "extractos/seleccion.h"
#include "reports/listado_dlg.h"

class QLabel;

namespace korvex::opwindows {
class TGastos;
class TPartes;
}  // namespace korvex::opwindows

namespace korvex::extractos {

// A datum of the subject shown beside or under its code: the fields (joined by two
// blanks: the two telephones) of the subject's record.
struct DatoSujeto {
  QString cEtiqueta;  // "" on the subject's own row
  std::vector<std::string> aCampos;
  int nAncho = 30;
};

// An extra range of the listing dialog besides subjects and dates ("concepto"...).
struct RangoExtra {
  std::string cNombre;  // "concepto": "Desde concepto" / "Hasta  concepto"
  std::string cPicture;
  int nLen = 6;
  std::string cCampo;  // the field of the listed table it bounds
  std::function<bool(kit::KEdit*)> bBuscar;
};

// The listing of a statement: dialog, order, selection, format mask.
struct DefListadoExtracto {
  std::string cTitulo;  // dialog title, UTF-8
  std::string cSujeto;  // "camión": "Desde camión" / "Hasta  camión"
  bool lSujetoEnBlanco = false;  // the subject range starts blank / all nines
  std::optional<RangoExtra> oExtra;
  std::string cCampoFecha = "FECHA";
  std::string cMascara;  // "GASCAM*.FRN"
  bool lParcial = false;  // the formats may call PARCIAL
  // Relations the formats read: child table, its tag, key of the listed record.
  std::vector<Relacion> aRelaciones;
};

class TExtractoBase : public forms::TExtracto {
  Q_OBJECT
 public:
  using TExtracto::TExtracto;
  ~TExtractoBase() override;

  kit::KButtonEdit* oCodigo = nullptr;  // the subject: oKeyField
  QLabel* oEtiquetaSujeto = nullptr;
  std::vector<kit::KEdit*> aDatos;  // one display per DatoSujeto
  kit::KDateEdit *oDesde = nullptr, *oHasta = nullptr;
  kit::KNumEdit* oTotal = nullptr;

  // The running total; setting it shows it in the total box.
  const Decimal& nTotal() const { return nTotal_; }
  void SetTotal(const Decimal& total);

  // The subject code padded to its length (Windows-1252).
  std::string Codigo() const;
  // Writes a subject code (zero-filled) and shows its records.
  void SetCodigo(const std::string& code);

  void Init() override;
  void Load() override;
  void LineasRefresh() override;
  virtual void GetTotales();
  // Shows the subject's data (blank when missing); whether the subject exists.
  virtual bool BuscaSujeto();
  void SetFilter() {}
  void Primero() override;
  void Anterior() override;
  void Siguiente() override;
  void Ultimo() override;
  void Listado() override;

  // The windows the rows opened, while they are open.
  QPointer<opwindows::TGastos> oGastos;
  QPointer<opwindows::TPartes> oPartes;
  QPointer<forms::TDocForm> oAlmacen;

 protected:
  // ---- declared by each statement before Montar() ----
  std::string cTabla, cTag;          // "LINEAS", "CAMION"
  std::string cClave;                // key prefix before the subject
  int nLen = 6;                      // subject code length
  QString cSujeto;                   // the subject field's label
  std::function<void(kit::KEdit*)> bBuscar;
  std::string cTablaSujeto, cTagSujeto, cPrefijoSujeto;  // "CAMION", "CODIGO", "C"
  std::vector<DatoSujeto> aDatosSujeto;
  std::vector<forms::DbfColumn> aColumnas;
  std::function<Decimal(engine::TDbf&)> bImporte;  // what a record adds to the total
  std::string cPictureTotal = "@E 9,999,999.99";
  DefListadoExtracto oDefListado;

  // Builds the window from the declarations: header, dates, grid, total; then the
  // base Initialize and Init.
  void Montar();
  void CloseFiles() override;

  // Name lookups for the grid's columns, through the window's own cursors (opened on
  // first use). Blank when not found.
  std::string Nombre(const std::string& tabla, const std::string& clave, const char* campo = "NOMBRE");

  // Opening a row's document (the expense, the trip sheet on a note, a store entry, a
  // purchase invoice); the window is reused while open.
  void AbrirGasto(const std::string& numero, const std::string& periodo);
  void AbrirParte(const std::string& numero, const std::string& periodo, const std::string& nalbaran = "",
                  const std::string& palbaran = "");
  void AbrirAlmacen(const std::string& numero, const std::string& periodo);
  void AbrirFacturaCompra(const std::string& codpro, const std::string& numero, const std::string& periodo);
  // The record of the grid's current row: the cursor of the rows on it; null when
  // there is none.
  engine::TDbf* FilaActual();
  // The cursor the grid's rows are records of (the statement's own by default).
  virtual engine::TDbf* CursorFilas() { return oTable.get(); }
  // The expense lines' rows: "GA" expense, "AL" store entry, "FA" purchase invoice.
  void AbrirLinea();

 private:
  void Mover(int how);
  std::unique_ptr<engine::TDbf>& Cursor(const std::string& tabla);
  std::vector<std::pair<std::string, std::unique_ptr<engine::TDbf>>> cursores_;
  std::unique_ptr<engine::TDbf> oSujetos_;
  Decimal nTotal_;
};

// The statements' listing dialog: the ranges of DefListado, refusing a "Desde" after
// its "Hasta".
class TDlgExtracto : public reports::TDlgListado {
  Q_OBJECT
 public:
  using TDlgListado::TDlgListado;
  void accept() override;
};

// The record windows outside this folder's reach: the store entries (registered by the
// master windows) and the purchase invoices (once they have a window).
std::function<forms::TDocForm*(data::TEmpresa*)>& FabricaAlmacen();
std::function<void(data::TEmpresa*, const std::string& codpro, const std::string& numero, const std::string& periodo)>&
AbrirFacturaCompraHook();

}  // namespace korvex::extractos
