// Reads back the workbooks the listing engine writes: the archive through minizip, the
// sheets' XML through QXmlStreamReader. Only what the tests look at: each cell's
// reference, type, style number, value, and whether it holds a formula.
#pragma once

#include <unzip.h>

#include <QXmlStreamReader>
#include <map>
#include <string>
#include <vector>

namespace korvex::reports::testing {

// One archive entry as bytes; "" when missing.
inline std::string zipEntry(const std::string& zip, const std::string& name) {
  std::string out;
  unzFile z = unzOpen64(zip.c_str());
  if (!z) return out;
  if (unzLocateFile(z, name.c_str(), 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
    char buf[8192];
    int n;
    while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    unzCloseCurrentFile(z);
  }
  unzClose(z);
  return out;
}

struct Cell {
  std::string type;  // "n", "s", "inlineStr", "str"...
  int style = 0;
  std::string value;  // the number, or the inline string's text
  bool formula = false;
};

// Cells of a sheet by reference ("B5").
inline std::map<std::string, Cell> sheetCells(const std::string& xml) {
  std::map<std::string, Cell> cells;
  QXmlStreamReader r(QByteArray::fromStdString(xml));
  std::string ref;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement() && r.name() == u"c") {
      ref = r.attributes().value("r").toString().toStdString();
      Cell c;
      c.type = r.attributes().value("t").toString().toStdString();
      if (c.type.empty()) c.type = "n";
      c.style = r.attributes().value("s").toInt();
      cells[ref] = c;
    } else if (r.isStartElement() && r.name() == u"f") {
      cells[ref].formula = true;
    } else if (r.isStartElement() && (r.name() == u"v" || r.name() == u"t")) {
      cells[ref].value += r.readElementText().toStdString();
    }
  }
  return cells;
}

// Number formats of the cell styles, in style order ("General" for the built-ins 0,
// "@" for 49, the custom code otherwise).
inline std::vector<std::string> styleFormats(const std::string& stylesXml) {
  std::map<int, std::string> custom;
  std::vector<std::string> out;
  QXmlStreamReader r(QByteArray::fromStdString(stylesXml));
  bool inXfs = false;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement() && r.name() == u"numFmt")
      custom[r.attributes().value("numFmtId").toInt()] = r.attributes().value("formatCode").toString().toStdString();
    if (r.name() == u"cellXfs") inXfs = r.isStartElement();
    if (inXfs && r.isStartElement() && r.name() == u"xf") {
      const int id = r.attributes().value("numFmtId").toInt();
      out.push_back(id == 0 ? "General" : id == 49 ? "@" : custom.count(id) ? custom[id] : std::to_string(id));
    }
  }
  return out;
}

// Sheet names in order.
inline std::vector<std::string> sheetNames(const std::string& workbookXml) {
  std::vector<std::string> out;
  QXmlStreamReader r(QByteArray::fromStdString(workbookXml));
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement() && r.name() == u"sheet") out.push_back(r.attributes().value("name").toString().toStdString());
  }
  return out;
}

}  // namespace korvex::reports::testing
