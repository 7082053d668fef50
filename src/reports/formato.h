// TFormato: a print format as the document printers use it (invoices, remittances,
// receipts, cheques). The printer publishes its data (values, lists, tables under
// their aliases), asks for a section whenever the document needs it and handles page
// breaks through bNewLine; the format decides the layout: which lines, which fields, at
// which width, picture, font and spacing, each under an optional condition.
//
// This part is plain C++: loading and saving the file against the section catalogue,
// and laying out the lines as text for the printer's line emulation. The lines go to a
// SalidaFormato; the Qt side (formato_impresion.h) sends them to the printer object and
// draws the letterhead, the background and the alignment grid, and opens the chooser
// and the editor.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "engine/expr.h"
#include "engine/expr_scope.h"
#include "engine/record.h"
#include "reports/fto.h"
#include "reports/impresos_cnf.h"

namespace korvex::reports {

class TFormato;

// Where the laid-out lines go.
class SalidaFormato {
 public:
  virtual ~SalidaFormato() = default;
  // One line of text with its control codes; the line ends after it.
  virtual void PrintLine(std::string_view text) = 0;
  // The first line of each page: draws the letterhead (cMembrete is not empty).
  virtual void Membrete(const TFormato& formato) { (void)formato; }
};

class TFormato {
 public:
  // `cFormato` is the document kind ("FACTURA", "REMESA", "RECIBO", "CHEQUE"); the
  // catalogue and the format files are looked for in `carpeta` (the program folder).
  explicit TFormato(std::string cFormato, std::string carpeta = ".");
  ~TFormato();
  TFormato(const TFormato&) = delete;
  TFormato& operator=(const TFormato&) = delete;

  // --- The document layout ---------------------------------------------------------
  std::string cFormato;
  std::string cMascara;
  std::string cPrefijo = "XXXX";
  std::string cFileName;  // full path of the loaded file
  int nVersion = 130;
  std::string cDescri;
  int nPaperType = 9;
  std::string cOrient = "V";
  int nPaperLen = 66;
  int nMargenSup = 2, nMargenInf = 2, nMargenIzq = 0;
  int nMembrete = 6;
  std::string cMembrete;         // letterhead as rich text, set by the caller
  std::optional<bool> lEsquema;  // nothing: the kind has no scheme
  std::vector<std::string> aEsquema;
  std::vector<TFmtSeccion> aSecciones;
  // Called before each printed line with the lines about to be used; the caller may end
  // the page here, print other sections and begin a new one.
  std::function<bool(int)> bNewLine;
  int nRow = 0, nCol = 0;
  std::string cLastExpr;
  std::string cCarpeta;

  // --- Choosing, loading, saving ---------------------------------------------------
  // A bare name (no folder) without wildcards is loaded when it exists in the folder;
  // a mask opens the chooser (bElegir); anything naming another folder loads nothing.
  // True when a format was loaded.
  bool SelectFile(std::string_view cNameOrMask);
  // The chooser: answers the file name chosen, or nothing. When empty, the process-wide
  // one the program installs (the window "Impresión") is used.
  using Elegir = std::function<std::optional<std::string>(TFormato&)>;
  Elegir bElegir;
  static Elegir& ElegirPorDefecto();

  // Loads a file (a path, or a name in the folder). A failure is told to the user as
  // "No se puede abrir el formato:\r\n\r\n<file>\r\n\r\nError: <reason>" and returns false.
  bool Load(const std::string& file);
  // The same without the message: the reason.
  Status Cargar(const std::string& file);
  // A new format of this kind: the catalogue's sections without lines.
  Status Nuevo();
  // Writes version 1.40 (every section of the kind, the scheme when the kind has one and
  // it is not empty), to a new file renamed over the old one.
  Status Save(const std::string& file);
  // The catalogue read by the last Load/Nuevo.
  const CatalogoImpresos& Catalogo() const { return catalogo_; }
  const CnfSeccion* SeccionCatalogo(std::string_view nombre) const;

  // --- Data the format reads -------------------------------------------------------
  // Published values reach expressions by name; texts lose their control bytes first,
  // because they come from the user's data.
  void Publicar(std::string_view name, engine::Value value);
  void PublicarLista(std::string_view name, engine::ValueType type, std::vector<engine::Value> items);
  // Functions of the printer (PRINT_CH...): their results are printed as they come.
  void Registrar(std::string_view name, engine::ValueType result, std::vector<engine::ValueType> args,
                 int minArgs, std::function<engine::Value(const std::vector<engine::Value>&)> fn);
  // The table whose fields expressions name without an alias; nullptr (the default) is
  // the current table when the first expression is compiled. Fields, of this table and
  // of those reached by ALIAS->, lose their control bytes (memo line breaks kept).
  void SetTabla(const engine::RecordSource* table);
  // Control codes by name ("CO", "co", "EX", "ex", "12", "10"): the printer's PRINT_CH.
  std::function<std::string(std::string_view)> bCodigo;

  // --- Printing --------------------------------------------------------------------
  void SetSalida(SalidaFormato* out) { salida_ = out; }
  void BeginPage() { nRow = 0; nCol = 0; }
  // Prints the section's lines whose condition holds; the lines used. A section the
  // format lacks prints nothing. An expression that fails is told to the user with the
  // last expression evaluated, and comes back as the error (the document is abandoned).
  Result<int> Seccion(std::string_view nombre, bool lNewLine = true);
  int CountLines(std::string_view nombre) const;
  // One line (the letterhead first on a page's first line); the lines used.
  int PrintLine(std::string_view text = {});

  // An expression's value as the format reads it (compiled once, against the same
  // table, aliases and published values), for the editor's defaults.
  Result<engine::Value> Valor(const std::string& expr, engine::ValueType* type, bool* memo) {
    return Evaluar(expr, type, memo);
  }

 private:
  struct Lector;
  Result<engine::Value> Evaluar(const std::string& expr, engine::ValueType* type, bool* memo);
  Result<bool> Condicion(const std::string& cond);
  Result<int> Linea(const TFmtLinea& linea, bool lNewLine);
  std::string Codigo(std::string_view name) const;
  std::string FicheroEnCarpeta(const std::string& name) const;

  CatalogoImpresos catalogo_;
  const CnfSeccion* seccion_ = nullptr;  // the section being printed
  engine::ExprScope scope_;
  const engine::RecordSource* tabla_ = nullptr;
  std::unique_ptr<Lector> lector_;
  std::map<std::string, engine::Expression> compilados_;
  SalidaFormato* salida_ = nullptr;
};

// Whether `name` is a bare file name (no folder, not "." or ".."), as SelectFile and the
// choosers take.
bool NombreSimple(std::string_view name);

// Lines of at most `width` characters: at line breaks, then at the last blank that
// fits, else cut. Width 0 (or less) leaves each paragraph whole.
std::vector<std::string> PartirTexto(std::string_view text, int width);

}  // namespace korvex::reports
