// THistorialFact: the invoicing history ("Historial de facturación"). One row per
// invoicing, deletion, undo or redo; the user undoes the processes from a row to the
// newest, or redoes the undone ones up to a row, and sees the notes a process touched.
// What undo and redo write is the rules' (DeshacerDesde, RehacerHasta).
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/sql_historial.h"
#include "kit/browse.h"

namespace korvex::data {
class TEmpresa;
}

namespace korvex::factwnd {

// The rows of the history: undone processes and marker rows are drawn apart.
class HistorialSource : public kit::ArraySource {
 public:
  HistorialSource();
  void Cargar(const std::vector<data::ProcesoHistorial>& procesos);
  QColor rowForeground(int row) const override;
  QColor rowBackground(int row) const override;
  bool rightAligned(int col) const override { return col == 0 || col == 2; }
  std::vector<data::ProcesoHistorial> aProcesos;
};

class THistorialFact : public QDialog {
  Q_OBJECT
 public:
  explicit THistorialFact(data::TEmpresa* empresa, QWidget* parent = nullptr);
  ~THistorialFact() override;

  data::TEmpresa* oEmpresa = nullptr;
  kit::KBrowse* oLineas = nullptr;
  static constexpr int nHelp = 325;

  // Reads every row again and stands on the newest.
  void LoadData();
  // The process of the current row; nullptr when there is none.
  const data::ProcesoHistorial* Actual() const;
  // What the context menu offers over a row, in order ("-" a separator); nothing over
  // a marker row or outside the rows.
  std::vector<std::string> Opciones(int row) const;
  // Runs one of the options of the current row.
  void Ejecutar(const std::string& opcion);

  void Detalles();
  void Deshacer(int64_t id);
  void Rehacer(int64_t id);

  // Where the dialogs are run (tests replace them to read and close them).
  static std::function<int(THistorialFact&)>& ExecHook();
  static std::function<void(const std::vector<std::array<std::string, 4>>&)>& DetallesHook();

 private:
  void CreateForm();
  void LineasContextMenu(const QPoint& pos);
  std::unique_ptr<HistorialSource> source_;
};

// The details of one process: series, number/period, issue date and note, each
// invoice's first three cells shown once.
class THistorialDetalles : public QDialog {
  Q_OBJECT
 public:
  THistorialDetalles(const std::vector<std::array<std::string, 4>>& filas, QWidget* parent = nullptr);
  ~THistorialDetalles() override;
  kit::KBrowse* oLineas = nullptr;

 private:
  std::unique_ptr<kit::ArraySource> source_;
};

// HISTORIALFACT: the right, then the history of the company.
void HISTORIALFACT(data::TEmpresa* empresa, QWidget* parent = nullptr);

}  // namespace korvex::factwnd
