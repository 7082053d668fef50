/*
 * Runs a listing format over a table: TFrn loads the format, a TListado gets one column per format
 * column, and then each record of the table adds group headings, a row and group totals, with a
 * grand total and End at the close. Each format group has one Nivel that holds the value whose
 * heading was last printed, its row count and its column sums. Progress goes to
 * ProgresoListadoHook when one is set, else to a modal QProgressDialog, and either one can cancel.
 * A cancelled run adds no closing totals but still calls End.
 */
#include "reports/reportform.h"

#include <QApplication>
#include <QProgressDialog>
#include <memory>

#include "core/picture.h"
#include "engine/aliases.h"
#include "engine/tdbf.h"
#include "reports/frn.h"
#include "reports/frn_dialogos.h"
#include "reports/listar.h"
#include "reports/listado.h"

namespace korvex::reports {

using engine::Value;

namespace {

// Group values as heading text: numbers and dates in their own text form, logicals as "S" or "N",
// anything else as its text.
std::string asText(const Value& v) {
  switch (v.type()) {
    case engine::ValueType::Numeric: return v.asNumber().toString();
    case engine::ValueType::Date: return v.asDate().toText();
    case engine::ValueType::Logical: return v.asLogical() ? "S" : "N";
    default: return v.asText();
  }
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Running state of one grouping level: an empty valor means no heading has printed yet, and suma
// has one entry per column.
struct Nivel {
  const TFrnGroup* grupo = nullptr;
  std::optional<std::string> valor;
  int filas = 0;
  std::vector<Decimal> suma;
};

}  // namespace

void InstalarListadosFormato() {
  // An empty file name from ELIGEFRN means nothing was chosen, so nothing is listed; excel starts
  // false and ELIGEFRN may change it.
  SetListarFrn([](engine::TDbf& table, const std::string& mask, const std::string& heading, bool date) {
    std::optional<bool> excel = false;
    const std::string file = ELIGEFRN(mask, &excel);
    if (file.empty()) return;
    OpcionesListado o;
    o.table = &table;
    o.cHeading = heading;
    o.lDate = date;
    REPORTFORM(file, excel.value_or(false), o);
  });
}

// An empty hook means the progress dialog is used instead.
std::function<bool(int, int)>& ProgresoListadoHook() {
  static std::function<bool(int, int)> hook;
  return hook;
}

bool REPORTFORM(const std::string& file, bool lExcel, const OpcionesListado& o) {
  engine::TDbf* t = o.table ? o.table : engine::CurrentTable();
  TFrn f;
  f.Load(file, o.scope, t);

  std::optional<bool> excel = lExcel;
  // The title is the format's first header line without trailing blanks; lOk is checked after the
  // margins are copied, and false returns before any record is read.
  TListado l(trimRight(f.aHeader[0]), excel, {}, true);
  l.cHeading = o.cHeading;
  l.lFecha = o.lDate;
  l.nLMargin = f.nLMargin;
  l.nRMargin = f.nRMargin;
  if (!l.lOk) return false;

  const size_t n = f.aColumns.size();
  bool anyTotal = false;
  for (const TFrnColumn& c : f.aColumns) {
    std::string pic = c.cPicture;
    // A picture that starts with '=' is an expression, evaluated once on the current record before
    // the loop and used only when it gives text; without a table the column gets no picture.
    if (!pic.empty() && pic[0] == '=') {
      pic.clear();
      if (t) {
        auto e = engine::Expression::compile(c.cPicture.substr(1), *t, &engine::Aliases(), o.scope);
        if (e && e->type() == engine::ValueType::Character) pic = e->eval(t->recordData()).asText();
      }
    }
    // Type 'U' lists as character; numeric columns align right, all others left.
    const char type = c.cType == 'U' ? 'C' : c.cType;
    l.AddColumn(trimRight(c.aHeader[0]), type, c.nWidth, c.nDecimals, pic, type == 'N' ? "R" : "L");
    // Without any column that both totals and has a summing expression, no subtotal or total line
    // is ever added.
    anyTotal = anyTotal || (c.lTotal && c.bSuma);
  }

  std::vector<Nivel> niveles;
  for (const TFrnGroup* g : f.aGroups) niveles.push_back(Nivel{g, std::nullopt, 0, std::vector<Decimal>(n)});
  std::vector<Decimal> gran(n);
  int filas = 0;

  // Totalled columns start from their sums, the others from zero, and only totalled cells are
  // filled. A column with a total expression sees "suma" (its own sum) and "columna" (the line so
  // far, earlier results included) and takes the expression's result.
  auto totalLine = [&](const std::vector<Decimal>& sums) {
    std::vector<Value> line;
    for (size_t i = 0; i < n; ++i) line.push_back(Value::number(f.aColumns[i].lTotal ? sums[i] : Decimal()));
    std::vector<Celda> cells(n);
    // Left to right, so that a total may read the totals to its left.
    for (size_t i = 0; i < n; ++i) {
      const TFrnColumn& c = f.aColumns[i];
      if (!c.lTotal) continue;
      if (c.bTotal) {
        f.oScope.set("suma", Value::number(sums[i]));
        f.oScope.setList("columna", engine::ValueType::Numeric, line);
        // Without a table the expression runs on a single blank as record data.
        line[i] = c.bTotal->eval(t ? t->recordData() : " ");
      }
      cells[i] = line[i];
    }
    return cells;
  };
  // A level that covered one row or none gets no total line, but its count and sums are reset
  // either way.
  auto closeLevel = [&](size_t k, const char* label) {
    Nivel& lv = niveles[k];
    if (anyTotal && lv.filas > 1) l.AddTotal(std::vector<std::string>{label}, totalLine(lv.suma));
    lv.filas = 0;
    std::fill(lv.suma.begin(), lv.suma.end(), Decimal());
  };
  // Only called inside the table loop, so t is set; an index past the group's expressions gives
  // empty text.
  auto valueOf = [&](const TFrnGroup& g, size_t k) {
    // Trailing blanks of a field would only pad the heading (and a spreadsheet cell).
    return k < g.aExp.size() ? trimRight(asText(g.aExp[k].eval(t->recordData()))) : std::string();
  };

  std::unique_ptr<QProgressDialog> progress;
  // max(total, 1) keeps the dialog's range non-empty for an empty table.
  const int total = t ? static_cast<int>(t->OrdKeyCount()) : 0;
  if (!ProgresoListadoHook()) {
    progress = std::make_unique<QProgressDialog>(QStringLiteral("Se está imprimiendo el listado. Por favor, espere..."),
                                                 QStringLiteral("Cancelar"), 0, std::max(total, 1));
    progress->setWindowTitle(QStringLiteral("Imprimir listado"));
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setMinimumDuration(0);
    progress->show();
  }
  bool cancelled = false;
  int read = 0;
  if (t) {
    // A caller that passes a condition has positioned the table itself.
    if (!o.bFor && !o.bWhile) t->GoTop();
    for (; !t->Eof(); t->Skip()) {
      // bWhile ends the run, while bFor below only skips a record, and a skipped record still
      // counts as read for progress.
      if (o.bWhile && !o.bWhile()) break;
      ++read;
      if (ProgresoListadoHook()) {
        if (!ProgresoListadoHook()(read, total)) cancelled = true;
      } else {
        // read can pass the key count, so the value is held to the maximum.
        progress->setValue(std::min(read, std::max(total, 1)));
        QApplication::processEvents();
        if (progress->wasCanceled()) cancelled = true;
      }
      if (cancelled) break;
      if (o.bFor && !o.bFor()) continue;
      // Group and subgroup: a change closes the levels below it first (their totals),
      // then each changed level prints its heading again. Skipped records decide nothing.
      std::vector<std::string> values;
      // With a group and a subgroup, going from (X, 1) to (X, 2) gives changedFrom 1: only level 1
      // closes and prints its heading again. Going to (Y, 1) gives 0: level 1 closes, then level
      // 0, and both headings print. Unchanged values leave changedFrom at the level count.
      for (const Nivel& lv : niveles) values.push_back(valueOf(*lv.grupo, 0));
      size_t changedFrom = niveles.size();
      for (size_t k = 0; k < niveles.size(); ++k)
        if (!niveles[k].valor || *niveles[k].valor != values[k]) {
          changedFrom = k;
          break;
        }
      for (size_t k = niveles.size(); k-- > changedFrom;)
        if (niveles[k].valor) closeLevel(k, k == 0 ? "* Subtotal" : "* Subsubtotal");
      for (size_t k = changedFrom; k < niveles.size(); ++k) {
        const TFrnGroup& g = *niveles[k].grupo;
        // Further group expressions each take their own line, indented by the header's length plus
        // one.
        std::vector<std::string> lines{g.cHeader + " " + values[k]};
        for (size_t e = 1; e < g.aExp.size(); ++e) lines.push_back(std::string(g.cHeader.size() + 1, ' ') + valueOf(g, e));
        l.AddGroup(lines);
        niveles[k].valor = values[k];
        niveles[k].filas = 0;
        std::fill(niveles[k].suma.begin(), niveles[k].suma.end(), Decimal());
      }
      std::vector<Celda> row(n);
      for (size_t i = 0; i < n; ++i) {
        const TFrnColumn& c = f.aColumns[i];
        if (!c.uExp) continue;
        Value v = c.uExp->eval(t->recordData());
        // Only character columns with a plain picture (not an '=' expression) go through
        // transform.
        if (v.isText() && c.cType == 'C' && !c.cPicture.empty() && c.cPicture[0] != '=')
          v = Value::text(transform(std::string_view(v.asText()), c.cPicture));
        row[i] = std::move(v);
        // The summed value goes into the grand total and into every level at once.
        if (c.lTotal && c.bSuma) {
          const Decimal s = c.bSuma->eval(t->recordData()).asNumber();
          gran[i] += s;
          for (Nivel& lv : niveles) lv.suma[i] += s;
        }
      }
      l.AddRow(row);
      ++filas;
      for (Nivel& lv : niveles) ++lv.filas;
    }
  }
  if (!cancelled) {
    // Levels close from the deepest up; the grand total puts its label in the second cell and
    // needs more than one row.
    for (size_t k = niveles.size(); k-- > 0;) closeLevel(k, k == 0 ? "* Subtotal" : "* Subsubtotal");
    if (filas > 1 && anyTotal) l.AddTotal(std::vector<std::string>{"", "* Total"}, totalLine(gran));
  }
  // The dialog is filled and destroyed before End runs.
  if (progress) progress->setValue(std::max(total, 1));
  progress.reset();
  return l.End();
}

}  // namespace korvex::reports
