/*
 * Runs a listing to the print dialog, a PDF file or a workbook, either from a format over a
 * narrowed table (EjecutarSeleccion) or from code that feeds the listing object (EjecutarFijo).
 * Both stack scoped guards. FicheroTemporal writes to a hidden sibling and is published only after
 * success. SinPantalla silences progress, workbook opening and the file question for file runs.
 * Devolver restores the table's filter, relations and orders, and Impresora restores the printer.
 * The guards inside the try block are destroyed in reverse order before publishing. Engine and
 * standard exceptions become one Spanish error message.
 */
#include "listados/ejecucion.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/codepage.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "engine/table_error.h"
#include "reports/frn_dialogos.h"
#include "reports/listado.h"
#include "reports/printer.h"
#include "reports/reportform.h"
#include "shell/parametros.h"

namespace korvex::listados {

namespace fs = std::filesystem;

// Either date empty skips the check. With desde on the 10th and hasta on the 1st of the same
// month, the message reads: La fecha "Desde" es posterior a la fecha "Hasta".
Status ComprobarFechas(const Date& desde, const Date& hasta, const std::string& nombre) {
  if (!desde.isEmpty() && !hasta.isEmpty() && desde > hasta)
    return Status::error("La " + nombre + " \"Desde\" es posterior a la " + nombre + " \"Hasta\".");
  return Status::ok();
}

// Spaces are trimmed from both ends first. For example, " 42 " with width 4 gives "0042", "A1"
// stays "A1", "12345" with width 4 stays "12345", and a blank code gives "".
std::string Cero(const std::string& code, int width) {
  size_t b = 0, e = code.size();
  while (b < e && code[b] == ' ') ++b;
  while (e > b && code[e - 1] == ' ') --e;
  const std::string t = code.substr(b, e - b);
  if (t.empty()) return std::string();
  // Any non-digit returns the trimmed text unchanged, without zeros.
  for (char c : t)
    if (c < '0' || c > '9') return t;
  if (static_cast<int>(t.size()) >= width) return t;
  return std::string(static_cast<size_t>(width) - t.size(), '0') + t;
}

// The year modulo 100 is split into tens and units characters, so a year ending in 05 still gives
// two characters.
std::string PeriodoActual() {
  const int y = Date::today().year() % 100;
  return std::string(1, static_cast<char>('0' + y / 10)) + static_cast<char>('0' + y % 10);
}

// A name containing '/' is refused, so only the current folder is searched. An exact name is tried
// first, then a case-insensitive match over the folder's files, and the name is returned as
// spelled on disk. Filesystem errors land in ec and simply yield no match.
std::optional<std::string> BuscarFormato(const std::string& nombre) {
  std::error_code ec;
  if (nombre.empty() || nombre.find('/') != std::string::npos) return std::nullopt;
  if (fs::is_regular_file(nombre, ec)) return nombre;
  const std::string wanted = cp1252::upper(nombre);
  for (const auto& entry : fs::directory_iterator(".", ec))
    if (entry.is_regular_file(ec) && cp1252::upper(entry.path().filename().string()) == wanted)
      return entry.path().filename().string();
  return std::nullopt;
}

namespace {

// The questions of a run without a screen: the workbook's name is the one the caller
// gave; everything else goes to the Ui in force.
class UiFichero : public Ui {
 public:
  UiFichero(Ui& previous, std::string file) : prev_(previous), file_(std::move(file)) {}
  void alert(const std::string& m, const std::string& t) override { prev_.alert(m, t); }
  void stop(const std::string& m, const std::string& t) override { prev_.stop(m, t); }
  void info(const std::string& m, const std::string& t) override { prev_.info(m, t); }
  bool yesNo(const std::string& m, const std::string& t) override { return prev_.yesNo(m, t); }
  bool noYes(const std::string& m, const std::string& t) override { return prev_.noYes(m, t); }
  bool retry(const std::string& m, const std::string& t) override { return prev_.retry(m, t); }
  std::optional<std::string> input(const std::string& p, const std::string& t, const std::string& i) override {
    return prev_.input(p, t, i);
  }
  // Every file question in the run is answered with the fixed name, which SinPantalla sets to the
  // temporary path, so the workbook lands where FicheroTemporal later renames from.
  std::optional<std::string> chooseFile(const std::string&, const std::string&, bool) override { return file_; }

 private:
  // This refers to the Ui in force at construction; it must outlive this object, and SinPantalla
  // puts it back before destroying it.
  Ui& prev_;
  std::string file_;
};

// A destination file given by the caller: written as a hidden sibling, renamed over
// the target only when the run completed, removed otherwise.
class FicheroTemporal {
 public:
  // The path is made absolute at construction. For example, "/x/ventas.pdf" is written first as
  // "/x/.ventas.parcial.pdf".
  explicit FicheroTemporal(const std::string& target) : target_(fs::absolute(target)) {
    temp_ = target_.parent_path() / ("." + target_.stem().string() + ".parcial" + target_.extension().string());
  }
  // Unless published, the partial file is removed; a missing file or a failed removal is ignored.
  ~FicheroTemporal() {
    std::error_code ec;
    if (!done_) fs::remove(temp_, ec);
  }
  std::string Temporal() const { return temp_.string(); }
  // A missing temporary file means the writer produced nothing. done_ is set only after a
  // successful rename, so a failed rename still lets the destructor remove the partial file.
  Status Publicar() {
    std::error_code ec;
    if (!fs::exists(temp_, ec)) return Status::error("No se ha escrito el fichero " + target_.string() + ".");
    fs::rename(temp_, target_, ec);
    if (ec) return Status::error("No se puede escribir " + target_.string() + ": " + ec.message());
    done_ = true;
    return Status::ok();
  }

 private:
  fs::path target_, temp_;
  bool done_ = false;
};

// Runs without a screen for a run into a file: no progress window, no workbook opened
// on the desktop, the workbook's name given. Everything comes back on leaving.
class SinPantalla {
 public:
  // At the screen nothing changes. A progress hook that always continues is installed only when
  // none is set. The open hook and the Ui are swapped only for workbooks, so a PDF run gets just
  // the quiet progress.
  SinPantalla(const Salida& s, const std::string& temp) {
    if (s.destino == Salida::Destino::Preguntar) return;
    if (!reports::ProgresoListadoHook()) {
      reports::ProgresoListadoHook() = [](int, int) { return true; };
      progressSet_ = true;
    }
    if (s.destino == Salida::Destino::Xlsx) {
      previousOpen_ = reports::TListado::OpenHook();
      reports::TListado::SetOpenHook([](const std::string&) {});
      openSet_ = true;
      ui_ = std::make_unique<UiFichero>(ui(), temp);
      previousUi_ = &ui();
      setUi(ui_.get());
    }
  }
  // The progress hook is cleared rather than restored, because it was empty when installed; the
  // open hook and the Ui get their saved values back.
  ~SinPantalla() {
    if (progressSet_) reports::ProgresoListadoHook() = nullptr;
    if (openSet_) reports::TListado::SetOpenHook(previousOpen_);
    if (ui_) setUi(previousUi_);
  }

 private:
  bool progressSet_ = false, openSet_ = false;
  std::function<void(const std::string&)> previousOpen_;
  std::unique_ptr<UiFichero> ui_;
  Ui* previousUi_ = nullptr;
};

// The company's tables as the listing found them, whatever happens in between.
class Devolver {
 public:
  // The current orders are recorded before any change is made. s is held by reference and must
  // outlive this guard.
  explicit Devolver(const Seleccion& s) : s_(s) {
    if (s.tabla) orders_.emplace_back(s.tabla, s.tabla->OrdSetFocus());
    for (const Relacion& r : s.relaciones)
      if (r.hijo) orders_.emplace_back(r.hijo, r.hijo->OrdSetFocus());
  }
  // The orders are restored in reverse, so if a table was recorded twice its first-recorded order
  // is the one left in force.
  ~Devolver() {
    if (s_.tabla) s_.tabla->ClearFilter();
    for (const Relacion& r : s_.relaciones)
      if (r.padre) r.padre->ClearRelation();
    for (auto it = orders_.rbegin(); it != orders_.rend(); ++it) it->first->OrdSetFocus(it->second);
  }

 private:
  const Seleccion& s_;
  std::vector<std::pair<engine::TDbf*, std::string>> orders_;
};

// The printer is selected only when the print dialog will be shown, and the earlier one is
// restored on any exit.
struct Impresora {
  bool on;
  explicit Impresora(bool select) : on(select) {
    if (on) shell::SELECTPRINTER();
  }
  ~Impresora() {
    if (on) shell::RESTOREPRINTER();
  }
};

Status errorDeListado(const std::string& what) {
  return Status::error("El listado se ha interrumpido por un error:\r\n\r\n" + what);
}

}  // namespace

// The table must be open. A given format name that is not found fails before anything is touched.
Resultado EjecutarSeleccion(data::TEmpresa& empresa, const Seleccion& s, const Salida& salida) {
  if (s.tabla == nullptr || !s.tabla->lOpened) return Status::error("La empresa no está abierta.");
  std::string formato = salida.formato;
  if (!formato.empty()) {
    auto found = BuscarFormato(formato);
    if (!found) {
      // Name the ones there are, so the next try can be right.
      std::string hay;
      // The prefix is the mask up to '*', for example "PARTES" from "PARTES*.FRN". Files starting
      // with it and ending in .FRN, in any case, are listed sorted in the message.
      const std::string prefijo = cp1252::upper(s.mascara.substr(0, s.mascara.find('*')));
      std::error_code ec;
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(".", ec)) {
        const std::string n = entry.path().filename().string(), u = cp1252::upper(n);
        if (u.rfind(prefijo, 0) == 0 && u.size() > 4 && u.substr(u.size() - 4) == ".FRN") names.push_back(n);
      }
      std::sort(names.begin(), names.end());
      for (const auto& n : names) hay += (hay.empty() ? "" : ", ") + n;
      return Status::error("No existe el formato de listado \"" + formato + "\"." +
                           (hay.empty() ? std::string(" No hay ninguno para este listado.")
                                        : " Formatos de este listado: " + hay + "."));
    }
    formato = *found;
  }
  const bool preguntar = salida.destino == Salida::Destino::Preguntar;
  // Into a file nobody is there to choose a format.
  if (!preguntar && formato.empty()) return Status::error("Indique el formato de listado (" + s.mascara + ").");
  // The temporary file is declared outside the try block, so it outlives every guard and is
  // removed on any early return.
  std::optional<FicheroTemporal> fichero;
  if (!preguntar) fichero.emplace(salida.fichero);
  try {
    empresa.SetAliases();
    // This guard must come before the order, relation and filter changes so that every exit,
    // including exceptions, undoes them.
    Devolver devolver(s);
    if (!s.orden.empty()) s.tabla->OrdSetFocus(s.orden);
    for (const Relacion& r : s.relaciones) {
      if (!r.padre || !r.hijo) continue;
      if (!r.ordenHijo.empty()) r.hijo->OrdSetFocus(r.ordenHijo);
      r.padre->SetRelation(*r.hijo, r.clave);
    }
    if (s.filtro) s.tabla->SetFilter(s.filtro);
    Impresora impresora(preguntar);
    SinPantalla sinPantalla(salida, fichero ? fichero->Temporal() : std::string());

    // This starts true only for Xlsx. It is passed to the chooser by address, so REPORTFORM later
    // gets whatever the chooser leaves in it.
    std::optional<bool> excel = salida.destino == Salida::Destino::Xlsx;
    if (formato.empty()) {
      formato = reports::ELIGEFRN(s.mascara, &excel);
      // An empty choice means the chooser was cancelled: nothing was listed, and the guards
      // restore the tables.
      if (formato.empty()) return false;
    }
    if (s.alEmpezar) s.alEmpezar();
    reports::OpcionesListado o;
    o.table = s.tabla;
    o.cHeading = empresa.LstHeading().value_or(std::string());
    o.lDate = empresa.LstDate();
    o.scope = s.scope.get();
    engine::TDbf& t = *s.tabla;
    // With a start key, the run begins at a soft seek and bWhile is always set (always true
    // without mientras). Otherwise it runs from the top, and bWhile is set only when mientras is.
    // The lambdas capture t and s by reference; both outlive REPORTFORM.
    if (!s.inicio.empty()) {
      t.Seek(s.inicio, true);
      o.bWhile = s.mientras ? std::function<bool()>([&] { return s.mientras(t); }) : [] { return true; };
    } else {
      t.GoTop();
      if (s.mientras) o.bWhile = [&] { return s.mientras(t); };
    }
    if (s.condicion) o.bFor = [&] { return s.condicion(t); };
    if (salida.destino == Salida::Destino::Pdf) {
      reports::TPrinter& p = reports::Printer();
      if (!p.StartDoc(formato, fichero->Temporal())) return Status::error("No se puede escribir " + salida.fichero + ".");
      bool ok = false;
      // If the format throws, the PDF document is closed before the exception reaches the outer
      // handlers.
      try {
        ok = reports::REPORTFORM(formato, false, o);
      } catch (...) {
        p.EndDoc();
        throw;
      }
      if (!p.EndDoc() || !ok) return Status::error("No se ha podido escribir " + salida.fichero + ".");
    } else if (!reports::REPORTFORM(formato, excel.value_or(false), o)) {
      if (!preguntar) return Status::error("No se ha podido escribir " + salida.fichero + ".");
      return false;
    }
  } catch (const engine::EngineError& e) {
    return errorDeListado(e.what());
  } catch (const std::exception& e) {
    return errorDeListado(e.what());
  }
  // Publishing happens only here, after the inner guards have restored tables, printer and Ui. A
  // failed rename returns its error and the partial file is removed.
  if (fichero)
    if (Status st = fichero->Publicar(); !st.isOk()) return st;
  return true;
}

// Unlike EjecutarSeleccion there is no format or table narrowing. The PDF document is opened
// before the listing object, and CerrarPdf closes it on any early return or exception.
Resultado EjecutarFijo(data::TEmpresa& empresa, const std::string& titulo, bool conCabecera, const Salida& salida,
                       const std::function<void(reports::TListado&)>& cuerpo) {
  const bool preguntar = salida.destino == Salida::Destino::Preguntar;
  std::optional<FicheroTemporal> fichero;
  if (!preguntar) fichero.emplace(salida.fichero);
  try {
    empresa.SetAliases();
    SinPantalla sinPantalla(salida, fichero ? fichero->Temporal() : std::string());
    reports::TPrinter& p = reports::Printer();
    const bool pdf = salida.destino == Salida::Destino::Pdf;
    if (pdf && !p.StartDoc(titulo, fichero->Temporal())) return Status::error("No se puede escribir " + salida.fichero + ".");
    struct CerrarPdf {
      reports::TPrinter& p;
      bool on;
      bool ok = true;
      ~CerrarPdf() {
        if (on) p.EndDoc();
      }
    } cerrar{p, pdf};
    // When asking, this is left empty, so the listing object's own dialog offers the choice.
    std::optional<bool> excel;
    if (!preguntar) excel = salida.destino == Salida::Destino::Xlsx;
    // The print dialog proposes the workstation's printer.
    reports::TListado l(titulo, excel, preguntar ? shell::oParametros().Impresora : std::string(), preguntar);
    // At the screen a failed open is treated as a cancel; for a file it is an error.
    if (!l.lOk) return preguntar ? Resultado(false) : Resultado(Status::error("No se puede escribir " + salida.fichero + "."));
    if (conCabecera) {
      l.cHeading = empresa.LstHeading().value_or(std::string());
      l.lFecha = empresa.LstDate();
    }
    try {
      cuerpo(l);
    } catch (...) {
      l.End();  // the listing object is finished whatever stopped the body
      throw;
    }
    // A failed end at the screen still counts as listed.
    if (!l.End() && !preguntar) return Status::error("No se ha podido escribir " + salida.fichero + ".");
    if (pdf) {
      // The guard is switched off so that the explicit EndDoc, whose result is checked, is the
      // only one.
      cerrar.on = false;
      if (!p.EndDoc()) return Status::error("No se ha podido escribir " + salida.fichero + ".");
    }
  } catch (const engine::EngineError& e) {
    return errorDeListado(e.what());
  } catch (const std::exception& e) {
    return errorDeListado(e.what());
  }
  if (fichero)
    if (Status st = fichero->Publicar(); !st.isOk()) return st;
  return true;
}

}  // namespace korvex::listados
