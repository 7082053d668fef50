// TBuscar: the search dialog of code fields. The user browses a table in one of its
// orders, types the beginning of a key to jump there, and the chosen record's code
// (and, for documents, its period) goes into the edit that asked, whose exit handler
// then runs as if the code had been typed and the field left.
//
// The dialog borrows the table it is given (normally the company's shared cursor) and
// must leave it exactly as it found it: tag, scopes, filter, record and the selected
// alias. It does so by never moving it: it browses through a private cursor opened on
// the same file and given the borrowed cursor's scopes and filter (so it offers only
// the records the caller lets through), and puts the selected alias back.
#pragma once

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tdbf.h"
#include "forms/dbf_source.h"
#include "kit/browse.h"
#include "kit/controls.h"

class QComboBox;
class QLineEdit;

namespace korvex::forms {

struct SearchArgs {
  kit::KEdit* oEdit = nullptr;
  kit::KEdit* oEdit2 = nullptr;
  std::string cField, cField2;
  std::string cScope1, cScope2;
  std::vector<std::string> aFields;
  std::vector<QString> aHeaders;
  std::vector<std::string> aTags;  // empty: every tag of the table
};

class TBuscar : public QDialog {
  Q_OBJECT
 public:
  TBuscar(engine::TDbf& table, SearchArgs args, QWidget* parent = nullptr);
  ~TBuscar() override;

  // Modal run; true when a record was chosen (cReturn set).
  bool Run();

  std::string cReturn, cReturn2;
  std::string cPrefix;
  QString SearchText() const;
  engine::TDbf& Cursor() { return *oTable; }
  kit::KBrowse* Grid() const { return oGrid; }
  QComboBox* Orders() const { return oOrden; }

  void SetTag(const std::string& tag);
  void GoTop();
  void Seek(const std::string& text, bool soft);
  void OkOnClick();

 private:
  bool gridKey(int key, const QString& text);
  void refreshGrid();

  engine::TDbf& borrowed_;
  std::unique_ptr<engine::TDbf> oTable;  // private cursor on the same file
  SearchArgs a_;
  std::string search_;  // Windows-1252
  std::unique_ptr<DbfSource> source_;
  kit::KBrowse* oGrid = nullptr;
  QLineEdit* oTexto = nullptr;
  QComboBox* oOrden = nullptr;
};

// The lookups of a code field. `oEdit` gets the chosen value; its exit handler runs.
// Without a table given they search the current company's shared cursor.
bool Search(engine::TDbf& table, kit::KEdit* oEdit, std::string cField, std::string cScope1 = {},
            std::string cScope2 = {}, std::vector<std::string> aFields = {},
            std::vector<QString> aHeaders = {}, std::vector<std::string> aTags = {});
// Two edits (number and period); only the table's first tag unless tags are given.
bool Search2(engine::TDbf& table, kit::KEdit* oEdit, kit::KEdit* oEdit2, std::string cField,
             std::string cField2, std::string cScope1 = {}, std::string cScope2 = {},
             std::vector<std::string> aFields = {}, std::vector<QString> aHeaders = {},
             std::optional<std::vector<std::string>> aTags = std::nullopt);

}  // namespace korvex::forms
