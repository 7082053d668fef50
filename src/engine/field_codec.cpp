#include "engine/field_codec.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/dbf_file.h"

namespace korvex::engine {

namespace {

Status wrongType(const FieldDesc& f, const char* wants) {
  return Status::error("El campo " + f.name + " necesita " + wants + ".");
}

int64_t getLe(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  if (bytes < 8 && (v >> (bytes * 8 - 1)) & 1) v |= ~0ull << (bytes * 8);  // sign-extend
  return static_cast<int64_t>(v);
}

}  // namespace

Result<Value> readField(const FieldDesc& f, const char* record) {
  const char* p = record + f.offset;
  const std::string_view raw(p, f.width);
  switch (f.type) {
    case 'C':
      return Value::text(std::string(raw));
    case 'N':
    case 'F': {
      auto d = Decimal::fromField(raw);
      if (!d) return Status::error("El campo " + f.name + " no contiene un número válido.");
      return Value::number(*d);
    }
    case 'D': {
      std::string text(raw);
      for (char& c : text)
        if (c == '\0') c = ' ';
      auto d = Date::fromDtos(text);
      if (!d) return Status::error("El campo " + f.name + " no contiene una fecha válida.");
      return Value::date(*d);
    }
    case 'L':
      return Value::logical(f.width > 0 && (p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y'));
    case 'I':
      if (f.width != 4) break;
      return Value::number(Decimal(getLe(p, 4)));
    case 'Y':
      if (f.width != 8) break;
      return Value::number(Decimal::fromScaled(getLe(p, 8), 4));
    case 'B': {
      if (f.width != 8) break;
      double v;
      std::memcpy(&v, p, 8);
      if (!std::isfinite(v)) return Status::error("El campo " + f.name + " no contiene un número válido.");
      // Through text, so the number is what the digits say at the field's decimals.
      char text[64];
      std::snprintf(text, sizeof text, "%.*f", f.decimals > 18 ? 18 : f.decimals, v);
      auto d = Decimal::parse(text);
      if (!d) return Status::error("El campo " + f.name + " no contiene un número válido.");
      return Value::number(*d);
    }
    case 'T': {
      if (f.width != 8) break;
      const int64_t jd = getLe(p, 4);
      if (jd == 0) return Value::date(Date());
      if (jd < 1721426 || jd > 5373484) return Status::error("El campo " + f.name + " no contiene una fecha válida.");
      return Value::date(Date::fromJulian(static_cast<int32_t>(jd)));
    }
    default:
      break;
  }
  if (f.type == 'M' || f.type == 'G' || f.type == 'P')
    return Status::error("El campo memo " + f.name + " se lee a través de su tabla.");
  return Status::error("El campo " + f.name + " es de un tipo que no se puede leer.");
}

Status writeField(const FieldDesc& f, char* record, const Value& value) {
  char* p = record + f.offset;
  switch (f.type) {
    case 'C': {
      if (!value.isText()) return wrongType(f, "un texto");
      const std::string& s = value.asText();
      if (s.size() > f.width)
        return Status::error("El texto no cabe en el campo " + f.name + " (" + std::to_string(f.width) +
                             " caracteres como máximo).");
      std::memcpy(p, s.data(), s.size());
      std::memset(p + s.size(), ' ', f.width - s.size());
      return Status::ok();
    }
    case 'N':
    case 'F': {
      if (!value.isNumber()) return wrongType(f, "un número");
      auto text = value.asNumber().toField(f.width, f.decimals);
      if (!text || text->size() != f.width)
        return Status::error("El valor " + value.asNumber().toString() + " no cabe en el campo " + f.name + " (" +
                             std::to_string(f.width) + "," + std::to_string(f.decimals) + ").");
      std::memcpy(p, text->data(), f.width);
      return Status::ok();
    }
    case 'D': {
      if (!value.isDate()) return wrongType(f, "una fecha");
      if (f.width != 8) break;
      const std::string text = value.asDate().dtos();
      if (text.size() != 8) return Status::error("La fecha no cabe en el campo " + f.name + ".");
      std::memcpy(p, text.data(), 8);
      return Status::ok();
    }
    case 'L':
      if (!value.isLogical()) return wrongType(f, "un valor lógico");
      p[0] = value.asLogical() ? 'T' : 'F';
      return Status::ok();
    default:
      break;
  }
  if (f.type == 'M') return Status::error("El campo memo " + f.name + " se escribe a través de su tabla.");
  return Status::error("El campo " + f.name + " es de un tipo que solo se puede leer.");
}

Result<Value> readField(DbfFile& table, const char* record, int field) {
  if (field < 0 || static_cast<size_t>(field) >= table.fields().size())
    return Status::error("La tabla \"" + table.path() + "\" no tiene ese campo.");
  const FieldDesc& f = table.fields()[field];
  if (f.type != 'M' && f.type != 'G' && f.type != 'P') return readField(f, record);
  auto text = table.memoText(record, field);
  if (!text) return text.status();
  return Value::text(std::move(*text));
}

Status writeField(DbfFile& table, char* record, int field, const Value& value) {
  if (field < 0 || static_cast<size_t>(field) >= table.fields().size())
    return Status::error("La tabla \"" + table.path() + "\" no tiene ese campo.");
  const FieldDesc& f = table.fields()[field];
  if (f.type != 'M') return writeField(f, record, value);
  if (!value.isText()) return wrongType(f, "un texto");
  return table.setMemoText(record, field, value.asText());
}

}  // namespace korvex::engine
