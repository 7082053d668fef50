#include "data/table_io.h"

#include <istream>
#include <map>
#include <ostream>
#include <set>

#include "core/codepage.h"
#include "core/date.h"
#include "core/decimal.h"
#include "data/catalogue.h"
#include "data/csv.h"
#include "engine/dbf_file.h"
#include "engine/expr.h"
#include "engine/file.h"
#include "engine/tdbf.h"

namespace korvex::data {

using engine::TDbf;
using engine::Value;

namespace {

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string showValue(const Value& v) {
  switch (v.type()) {
    case engine::ValueType::Character:
      return cp1252::toUtf8(trimRight(v.asText()));
    case engine::ValueType::Numeric:
      return v.asNumber().toString();
    case engine::ValueType::Date:
      return v.asDate().isEmpty() ? std::string() : v.asDate().toText();
    case engine::ValueType::Logical:
      return v.asLogical() ? "T" : "F";
  }
  return {};
}

// The CSV text of one field as the value to store, or the reason it cannot be stored.
Result<Value> readValue(const engine::FieldDesc& f, const std::string& text) {
  const std::string t = trimmed(text);
  switch (f.type) {
    case 'C':
    case 'M': {
      bool lossy = false;
      std::string cp = cp1252::fromUtf8(text, &lossy);
      if (lossy) return Status::error("el campo " + f.name + " tiene caracteres que no admite la tabla");
      if (f.type == 'C' && trimRight(cp).size() > f.width)
        return Status::error("el texto de " + f.name + " no cabe en " + std::to_string(f.width) + " caracteres");
      return Value::text(f.type == 'C' ? trimRight(cp) : cp);
    }
    case 'N':
    case 'F': {
      if (t.empty()) return Value::number(Decimal());
      auto d = Decimal::parse(t);
      if (!d) return Status::error("el número de " + f.name + " no es válido: \"" + text + "\"");
      if (!d->round(f.decimals).toField(f.width, f.decimals))
        return Status::error("el número de " + f.name + " no cabe en el campo");
      return Value::number(*d);
    }
    case 'D': {
      if (t.empty()) return Value::date(Date());
      Result<Date> d = t.size() == 8 && t.find('/') == std::string::npos ? Date::fromDtos(t)
                                                                          : Date::parse(t, Date::today().year());
      if (!d) return Status::error("la fecha de " + f.name + " no es válida: \"" + text + "\"");
      return Value::date(*d);
    }
    case 'L': {
      if (t.empty() || t == "F" || t == "f" || t == "N" || t == "n") return Value::logical(false);
      if (t == "T" || t == "t" || t == "S" || t == "s") return Value::logical(true);
      return Status::error("el valor lógico de " + f.name + " no es T ni F: \"" + text + "\"");
    }
  }
  return Status::error("el campo " + f.name + " es de un tipo que no se puede importar");
}

}  // namespace

Status exportTable(const std::string& dbfPath, const std::string& tag, std::ostream& out,
                   ProgressSink& progress, int* written) {
  TDbf t;
  t.New(dbfPath, "EXPORTA", false);
  if (!t.Open(false, false))
    return Status::error("No se puede abrir la tabla \"" + dbfPath + "\"." +
                         (t.LastError().empty() ? "" : " " + t.LastError()));
  t.OrdSetFocus(tag);
  if (!tag.empty() && t.OrdSetFocus() != cp1252::upper(tag))
    return Status::error("La tabla no tiene la etiqueta " + tag + ".");
  std::vector<std::string> row;
  std::vector<bool> quote;
  for (int i = 1; i <= t.FCount(); ++i) {
    row.push_back(t.FieldName(i));
    quote.push_back(false);
  }
  writeCsvRow(out, row, quote);
  for (int i = 1; i <= t.FCount(); ++i) {
    char type = t.fieldDescs()[i - 1].type;
    quote[i - 1] = type == 'C' || type == 'M';
  }
  const uint32_t total = t.RecCount();
  int n = 0;
  for (t.GoTop(); !t.Eof(); t.Skip(1)) {
    row.clear();
    for (int i = 1; i <= t.FCount(); ++i) row.push_back(showValue(t.FieldGet(i)));
    writeCsvRow(out, row, quote);
    if (++n % 4096 == 0) progress.progress(n, static_cast<int>(total));
  }
  progress.progress(n, n);
  if (written) *written = n;
  if (!out) return Status::error("No se puede escribir el fichero CSV.");
  return Status::ok();
}

Result<ImportReport> importTable(const std::string& dbfPath, std::istream& in, ProgressSink& progress) {
  TDbf t;
  t.New(dbfPath, "IMPORTA", false);
  // Held exclusively when nobody else has it open: a large import can then load the
  // records and build the tags once at the end.
  const bool exclusive = t.Open(true, false);
  if (!exclusive && !t.Open(false, true))
    return Status::error("No se puede abrir la tabla \"" + dbfPath + "\"." +
                         (t.LastError().empty() ? "" : " " + t.LastError()));
  CsvReader reader(in);
  auto header = reader.next();
  if (!header) return header.status();
  if (!header->has_value()) return Status::error("El fichero CSV está vacío.");
  std::vector<int> columns;  // field position (1-based) per CSV column
  for (const std::string& name : **header) {
    int pos = t.FieldPos(trimmed(name));
    if (pos == 0) return Status::error("Línea 1: la tabla no tiene el campo \"" + name + "\".");
    columns.push_back(pos);
  }
  const auto& fields = t.fieldDescs();
  // The whole file is taken once when nobody else holds a part of it: appends then need
  // no lock of their own, and the index is written once per batch of records. Refused,
  // every row locks its own record as before.
  const bool bulk = t.TryFileLock();
  constexpr int kBatch = 4096;
  bool inBatch = bulk && t.BeginBatch();
  ImportReport report;
  // Inserting keys one record at a time costs more per row as the tags grow, while a
  // build costs the same per record: past a first batch, and once the new rows are as
  // many as half the table held, the rest of the import only appends records.
  const uint32_t before = t.RecCount();
  const auto loadNow = [&] {
    return exclusive && !t.Loading() && report.imported >= kBatch &&
           static_cast<uint32_t>(report.imported) >= before / 2;
  };
  std::vector<std::pair<int, Value>> values;
  for (;;) {
    auto row = reader.next();
    if (!row) {
      report.refused.push_back(row.message());
      break;
    }
    if (!row->has_value()) break;
    const auto& cells = **row;
    const std::string where = "Línea " + std::to_string(reader.rowLine()) + ": ";
    if (cells.size() == 1 && cells[0].empty()) continue;  // blank line
    if (cells.size() > columns.size()) {
      report.refused.push_back(where + "hay más valores que campos en la cabecera.");
      continue;
    }
    // Every value is checked before the record exists, so a refused row writes nothing.
    values.clear();
    std::string reason;
    for (size_t c = 0; c < cells.size() && reason.empty(); ++c) {
      auto v = readValue(fields[columns[c] - 1], cells[c]);
      if (!v) reason = v.message();
      else values.emplace_back(columns[c], std::move(*v));
    }
    if (!reason.empty()) {
      report.refused.push_back(where + reason + ".");
      continue;
    }
    if (!t.Append()) {
      report.refused.push_back(where + "no se puede añadir el registro (fichero bloqueado).");
      continue;
    }
    for (auto& [pos, v] : values) t.FieldPut(pos, v);
    if (!bulk) t.Commit();
    if (++report.imported % kBatch == 0) {
      progress.progress(report.imported, 0);
      if (inBatch) {
        if (Status s = t.EndBatch(); !s) return s;
        inBatch = false;
      }
      if (loadNow()) {
        if (Status s = t.BeginLoad(); !s) return s;
      } else if (!t.Loading()) {
        inBatch = t.BeginBatch();
      }
    }
  }
  if (inBatch)
    if (Status s = t.EndBatch(); !s) return s;
  if (Status s = t.EndLoad(); !s) return s;
  t.Commit();
  if (bulk) t.FileUnlock();
  t.RegUnlock();
  progress.progress(report.imported, report.imported);
  return report;
}

CheckReport checkCompany(const std::string& code, ProgressSink& progress) {
  CheckReport report;
  auto& fs = engine::FileSystem::get();
  auto bad = [&](std::string line) {
    report.lines.push_back("  ERROR: " + std::move(line));
    report.damaged = true;
  };
  if (!companyExists(fs, "", code)) {
    bad("la empresa " + code + " no existe en esta carpeta.");
    return report;
  }
  const bool hidden = engine::DeletedHidden();
  engine::SetDeleted(false);
  int done = 0;
  for (const TableDef& def : catalogue()) {
    progress.progress(done++, static_cast<int>(catalogue().size()));
    const std::string path = companyFilePath(fs, "", tableFileName(def.name, code));
    report.lines.push_back(def.name + code + ":");
    if (!fs.exists(path)) {
      bad("falta el fichero de la tabla.");
      continue;
    }
    // Header against size, and memo references, straight on the file.
    uint32_t visible = 0;
    {
      auto dbf = engine::DbfFile::open(fs, path, false, true);
      if (!dbf) {
        bad(dbf.message());
        continue;
      }
      auto file = fs.open(path, engine::OpenMode::ReadOnly);
      auto size = file ? (*file)->size() : Result<uint64_t>(file.status());
      auto count = (*dbf)->recordCount();
      if (size && count) {
        uint64_t body = *size > (*dbf)->headerLength() ? *size - (*dbf)->headerLength() : 0;
        uint64_t fits = body / (*dbf)->recordLength();
        if (fits != *count)
          bad("la cabecera dice " + std::to_string(*count) + " registros y el fichero tiene " +
              std::to_string(fits) + ".");
      }
      std::string rec((*dbf)->recordLength(), ' ');
      const auto& fields = (*dbf)->fields();
      uint32_t memoErrors = 0;
      for (uint32_t r = 1; count && r <= *count; ++r) {
        if (!(*dbf)->readRecord(r, rec.data())) {
          bad("no se puede leer el registro " + std::to_string(r) + ".");
          break;
        }
        if (rec[0] != '*') ++visible;
        for (size_t f = 0; f < fields.size(); ++f) {
          if (fields[f].type != 'M') continue;
          if (auto m = (*dbf)->memoText(rec.data(), static_cast<int>(f)); !m && ++memoErrors <= 5)
            bad("registro " + std::to_string(r) + ", campo " + fields[f].name + ": " + m.message());
        }
      }
      if (memoErrors > 5) bad(std::to_string(memoErrors - 5) + " referencias de memo dañadas más.");
    }
    if (!def.hasIndex) {
      report.lines.push_back("  " + std::to_string(visible) + " registros visibles; sin índices.");
      continue;
    }
    if (!fs.exists(companyFilePath(fs, "", indexFileName(def.name, code)))) {
      bad("falta el fichero de índices.");
      continue;
    }
    TDbf t;
    t.New(path, "CHECK" + def.name, false);
    if (!t.Open(false, false)) {
      bad("no se puede abrir: " + t.LastError());
      continue;
    }
    // Each tag walked in full: order, one key per visible record, the key its expression gives.
    for (const TagDef& tag : def.tags) {
      t.OrdSetFocus(tag.name);
      if (t.OrdSetFocus() != tag.name) {
        bad("falta la etiqueta " + tag.name + ".");
        continue;
      }
      auto expr = engine::Expression::compile(tag.keyExpr, t);
      if (!expr) {
        bad("etiqueta " + tag.name + ": " + expr.message());
        continue;
      }
      std::set<uint32_t> seen;
      std::string expected, previous;
      uint32_t keys = 0, wrong = 0;
      bool ordered = true, duplicated = false, keyedDeleted = false;
      for (t.GoTop(); !t.Eof(); t.Skip(1)) {
        ++keys;
        std::string key = t.OrdKeyVal();
        expr->evalText(t.recordData(), expected);
        if (key != expected) ++wrong;
        if (keys > 1 && cp1252::collate(previous, key) > 0) ordered = false;
        if (!seen.insert(t.Recno()).second) duplicated = true;
        if (t.Deleted()) keyedDeleted = true;
        previous = std::move(key);
      }
      std::string name = "etiqueta " + tag.name + ": ";
      if (keys != visible)
        bad(name + std::to_string(keys) + " claves para " + std::to_string(visible) + " registros visibles.");
      if (!ordered) bad(name + "claves fuera de orden.");
      if (duplicated) bad(name + "un registro tiene más de una clave.");
      if (keyedDeleted) bad(name + "hay claves de registros borrados.");
      if (wrong) bad(name + std::to_string(wrong) + " claves no corresponden a su registro.");
    }
    t.Close();
    report.lines.push_back("  " + std::to_string(visible) + " registros visibles; " +
                           std::to_string(def.tags.size()) + " etiquetas revisadas.");
  }
  progress.progress(done, done);
  engine::SetDeleted(hidden);
  return report;
}

}  // namespace korvex::data
