// TOtrosConceptos: the other charges of one freight note (waiting time, loading...),
// one row each, edited in a grid; each row saved re-saves the note with the new total
// (GuardarOtroConcepto), so the note's base and the settlement follow at once.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "data/empresa.h"
#include "kit/browse.h"
#include "operations/portes_rules.h"

class QLabel;

namespace korvex::opwindows {

class TOtrosConceptos : public QDialog {
  Q_OBJECT
 public:
  TOtrosConceptos(data::TEmpresa* empresa, std::string palbaran, std::string nalbaran, QWidget* parent = nullptr);
  ~TOtrosConceptos() override;

  kit::KBrowse* oLineas = nullptr;
  QLabel* oTotal = nullptr;
  std::vector<operations::OtroConcepto> aLineas;

  void Refresh();
  bool SaveLin(kit::KBrowse& grid, int nNewRecord);
  // The line rule, as the clerk leaves quantity, price or amount.
  void ValidLinea(kit::KBrowse& grid, int col);
  bool BorraLin(kit::KBrowse& grid);

 private:
  data::TEmpresa* e_;
  std::string palbaran_, nalbaran_;
  std::unique_ptr<kit::ArraySource> source_;
};

}  // namespace korvex::opwindows
