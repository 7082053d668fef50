#include "data/catalogue.h"

#include <algorithm>
#include <utility>

namespace korvex::data {
namespace {

using engine::FieldDesc;

FieldDesc C(const char* name, uint16_t width) { return {name, 'C', width, 0, 0}; }
FieldDesc N(const char* name, uint16_t width, uint8_t dec) { return {name, 'N', width, dec, 0}; }
FieldDesc D(const char* name) { return {name, 'D', 8, 0, 0}; }
FieldDesc L(const char* name) { return {name, 'L', 1, 0, 0}; }
FieldDesc M(const char* name) { return {name, 'M', 10, 0, 0}; }

// Tags are given as (name, key) pairs; all share the one condition.
using TagList = std::vector<std::pair<const char*, const char*>>;

TableDef table(const char* name, std::vector<FieldDesc> fields, const TagList& tags,
               const char* defaultTag) {
  TableDef t;
  t.name = name;
  uint32_t offset = 1;  // byte 0 is the deletion flag
  for (auto& f : fields) {
    f.offset = offset;
    offset += f.width;
    if (f.type == 'M') t.hasMemo = true;
  }
  t.fields = std::move(fields);
  for (const auto& [tag, key] : tags) t.tags.push_back({tag, key, std::string(kTagCondition)});
  t.hasIndex = !t.tags.empty();
  t.defaultTag = defaultTag;
  return t;
}

// Numbered field families of CONFIG and LIQUID ("GASTOS01".."GASTOS20" ...).
void appendNumbered(std::vector<FieldDesc>& out, const std::string& prefix, int from, int to,
                    int digits, const std::string& suffix, char type, uint16_t width, uint8_t dec) {
  for (int i = from; i <= to; ++i) {
    std::string n = std::to_string(i);
    if (static_cast<int>(n.size()) < digits) n.insert(0, digits - n.size(), '0');
    out.push_back({prefix + n + suffix, type, width, dec, 0});
  }
}

std::vector<FieldDesc> configFields() {
  std::vector<FieldDesc> f = {
      C("EMPRESA", 40),   C("RAZON", 40),     C("DOMICILIO", 40), C("POBLACION", 40),
      C("PROVINCIA", 20), C("CPOSTAL", 5),    C("DATOSREG", 120), C("TELEFONO", 14),
      C("EMAIL", 60),     C("NIF", 14),       C("CHK_KMS", 1),    N("CONTA", 1, 0),
      N("CTALEN", 2, 0),  C("CLIENTES", 10),  C("VENTAS", 10),    C("EFECTOS", 10),
      C("EFECTOSP", 10),  C("BANCOS", 10),    C("CAJA", 10),      C("CAJADIV", 10),
      C("PROVEED", 10),   C("COMPRAS", 10),   C("CONDUCTOR", 10), C("IVASOP", 10),
      C("IVAREPER", 10),  C("FICHERO", 64),   C("CUENTAS", 64),   C("CTBVENTAS", 1),
  };
  appendNumbered(f, "VENTAS", 0, 9, 1, "", 'C', 10, 0);
  appendNumbered(f, "GASTOS", 1, 20, 2, "", 'C', 15, 0);
  appendNumbered(f, "TIPOVEHIC", 0, 9, 1, "", 'C', 20, 0);
  for (FieldDesc x : {N("TIPOIVA", 6, 2),  C("MARCARALB", 1), C("REVISARKM", 1), N("TIPOIRPF", 6, 2),
                      C("FTO_FACT", 12),   C("FTO_REME", 12), C("FTO_RECI", 12), C("FTO_CHEQ", 12),
                      C("FTO_CCOB", 12),   C("FTO_CPAG", 12), M("MEMBRETE"),     C("IMPTITULO", 1),
                      C("IMPFECHA", 1),    C("TITULO", 64),   N("LIMITEIMG", 3, 0), C("REDUCIRIMG", 1),
                      N("LIMITEDOC", 3, 0), M("SENDMAIL"),    M("USUARIOS"),     C("VERSION", 4),
                      N("VERSIONDB", 4, 0)})
    f.push_back(x);
  return f;
}

std::vector<FieldDesc> liquidFields() {
  std::vector<FieldDesc> f = {C("MES", 6), C("C_R", 1), C("CODIGO", 4), N("KMS", 8, 0)};
  appendNumbered(f, "GASTOS", 1, 20, 2, "A", 'N', 13, 2);
  appendNumbered(f, "GASTOS", 1, 20, 2, "B", 'N', 13, 2);
  f.push_back(N("INGRESOS", 13, 2));
  f.push_back(L("RECALCULAR"));
  return f;
}

std::vector<TableDef> build() {
  std::vector<TableDef> t;
  t.push_back(table("AGENDA", {D("FECHA"), C("HORA", 5), C("CONCEPTO", 50), C("PUNTEO", 1)},
                    {{"FECHA", "DTOS(FECHA)+HORA"}}, "FECHA"));

  t.push_back(table("BANCOS",
                    {C("TIPO", 1), C("CODIGO", 6), C("CODCLI", 6), C("NOMBRE", 40), C("DOMICILIO", 40),
                     C("POBLACION", 40), C("CPOSTAL", 5), C("PROVINCIA", 20), C("IBAN", 4),
                     C("ENTIDAD", 4), C("OFICINA", 4), C("CTRDIG", 2), C("CUENTA", 10), C("BIC", 11),
                     C("SUFIJO", 3), C("EMAIL", 60), C("WEB", 60), M("OBSERVA")},
                    {{"CODIGO", "TIPO+CODCLI+CODIGO"}, {"NOMBRE", "TIPO+CODCLI+NOMBRE"}}, "CODIGO"));

  t.push_back(table("CAMION",
                    {C("TIPO", 1), C("CODIGO", 4), C("MATRICULA", 12), C("DESCRI", 30),
                     N("PRECIOKM", 10, 3), N("PRECIOH", 10, 3), C("TARIFA", 2), C("TIPOVEHICU", 1),
                     M("OBSERVA")},
                    {{"CODIGO", "TIPO+CODIGO"}, {"MATRICULA", "TIPO+UPPER(MATRICULA)"}}, "CODIGO"));

  t.push_back(table("CARTER",
                    {C("CP", 1), C("TIPO", 1), C("NUMERO", 6), C("PERIODO", 2), D("FECHA"), D("VTO"),
                     C("SERIEF", 3), C("NFACTURA", 6), C("PFACTURA", 2), D("FFACTURA"), C("BANCO", 6),
                     C("BANCOCLI", 6), N("IMPORTE", 13, 2), N("PENDIENTE", 13, 2), C("TIPOSUJETO", 2),
                     C("SUJETO", 6), C("NREMESA", 6), C("PREMESA", 2), D("FREMESA"), C("ESTADO", 1),
                     C("CONTA", 1), D("FRECLAMA"), M("OBSERVA")},
                    {{"NUMERO", "CP+PERIODO+NUMERO"},
                     {"LIBR_VTO", "CP+TIPOSUJETO+SUJETO+DTOS(VTO)"},
                     {"BANCO", "BANCO+DTOS(VTO)+PERIODO+NUMERO"},
                     {"NREMESA", "CP+PREMESA+NREMESA+DTOS(VTO)"}},
                    "NUMERO"));

  t.push_back(table("CLIENT",
                    {C("CODIGO", 6),    C("NOMBRE", 40),    C("RAZON", 40),     C("NIF", 14),
                     C("DOMICILIO", 40), C("POBLACION", 40), C("PROVINCIA", 20), C("CPOSTAL", 8),
                     C("PAIS", 3),      C("CONTACTO", 40),  C("TELEFONO1", 14), C("TELEFONO2", 14),
                     C("FAX", 14),      C("EMAIL", 60),     C("WEB", 60),       C("FACTURAS", 1),
                     C("FPAGO", 3),     C("AVISAR", 1),     C("DIAPAGO1", 3),   C("DIAPAGO2", 3),
                     C("DIAPAGO3", 3),  C("DIAPAGO4", 3),   C("DIAPAGO5", 3),   C("DIAEXCEP", 6),
                     C("EXCEP11", 5),   C("EXCEP12", 5),    C("EXCEP21", 5),    C("EXCEP22", 5),
                     C("EXCEP31", 5),   C("EXCEP32", 5),    C("FACTMAIL", 1),   M("OBSERVA")},
                    {{"CODIGO", "CODIGO"}, {"NOMBRE", "UPPER(NOMBRE)"}, {"NIF", "Upper(NIF)"}},
                    "CODIGO"));

  t.push_back(table("COMPRA",
                    {C("TIPO", 2), C("NUMERO", 6), C("PERIODO", 2), D("FECHA"), C("NFACTURA", 6),
                     C("PFACTURA", 2), D("FFACTURA"), C("CODPRO", 6), C("FPAGO", 3), N("BASE", 14, 4),
                     N("IVA", 14, 4), N("TOTAL", 14, 2), C("CONTA", 1), M("OBSERVA")},
                    {{"NUMERO", "TIPO+PERIODO+NUMERO"},
                     {"PROVEED", "CODPRO+DTOS(FECHA)"},
                     {"FACTURA", "TIPO+CODPRO+PFACTURA+NFACTURA+PERIODO+NUMERO"}},
                    "NUMERO"));

  t.push_back(table("CONCEP",
                    {C("CODIGO", 6), C("NOMBRE", 40), C("PROVEED", 6), C("CONTADO", 1), C("EXPLOT", 2),
                     C("CTRLSTOCK", 1), C("REPARTIR", 1), C("CONTA", 10), N("STOCK", 12, 2),
                     N("COSTO", 14, 4), N("EXISTENC", 16, 4), D("FULMOV"), N("CANCOM", 12, 2),
                     N("IMPCOM", 15, 2), D("FULCOM"), N("PREULCOM", 14, 4), N("CANVEN", 12, 2),
                     N("IMPVEN", 15, 2), D("FULVEN"), N("PREULVEN", 14, 4), M("OBSERVA")},
                    {{"CODIGO", "CODIGO"}, {"NOMBRE", "UPPER(NOMBRE)"}}, "CODIGO"));

  t.push_back(table("CONDUC",
                    {C("CODIGO", 6), C("NOMBRE", 40), C("DOMICILIO", 40), C("POBLACION", 40),
                     C("CPOSTAL", 5), C("CONTACTO", 40), C("PROVINCIA", 20), C("NIF", 14),
                     C("TELEFONO1", 14), C("TELEFONO2", 14), C("FAX", 14), C("EMAIL", 60),
                     C("WEB", 60), M("OBSERVA")},
                    {{"CODIGO", "CODIGO"}, {"NOMBRE", "UPPER(NOMBRE)"}}, "CODIGO"));

  t.push_back(table("CONFIG", configFields(), {}, ""));

  t.push_back(table("GASTOS",
                    {C("NUMERO", 6), C("PERIODO", 2), C("NPARTE", 6), C("PPARTE", 2), C("PAIS", 3),
                     N("CAMBIO", 11, 6), N("EUROS", 12, 6), D("FECHA"), C("CAMION", 4),
                     C("REMOLQUE", 4), C("CONDUCTOR", 6)},
                    {{"NUMERO", "PERIODO+NUMERO"},
                     {"NPARTE", "PPARTE+NPARTE+PERIODO+NUMERO"},
                     {"CAMION", "CAMION+DTOS(FECHA)"},
                     {"REMOLQUE", "REMOLQUE+DTOS(FECHA)"},
                     {"CONDUCTOR", "CONDUCTOR+DTOS(FECHA)"},
                     {"PAIS", "PAIS+DTOS(FECHA)"}},
                    "NUMERO"));

  t.push_back(table("LINEAS",
                    {C("TIPO", 2),       C("NUMERO", 6),      C("PERIODO", 2),    C("NLINEA", 6),
                     C("NPARTE", 6),     C("PPARTE", 2),      C("PAIS", 3),       N("CAMBIO", 11, 6),
                     N("EUROS", 12, 6),  D("FECHA"),          C("C_R", 1),        C("CAMION", 4),
                     C("CONDUCTOR", 6),  C("NFACTURA", 6),    C("PFACTURA", 2),   D("FFACTURA"),
                     C("FLINEA", 6),     C("FPAGO", 3),       C("CONCEPTO", 6),   C("CONTADO", 1),
                     C("DESCRI", 35),    C("CODPRO", 6),      N("CANTIDAD", 14, 4), N("PRECIO", 14, 4),
                     N("DTO", 6, 2),     N("IMPORTE", 13, 2), N("TIPOIVA", 6, 2), C("RECIBO", 9),
                     N("KMTS", 8, 0),    D("DEFECHA"),        D("AFECHA"),        N("ANTICIPO", 12, 2),
                     N("NOMINA", 12, 2), N("SSOCIAL", 12, 2), N("PRIMAS", 12, 2), N("DIAS", 6, 2),
                     N("EURDIA", 10, 2), N("IRPF", 12, 2),    C("CONTA", 1),      C("CARTERA", 1)},
                    {{"NUMERO", "TIPO+PERIODO+NUMERO+NLINEA"},
                     {"NPARTE", "TIPO+PPARTE+NPARTE+C_R+CAMION+DTOS(FECHA)+CONDUCTOR"},
                     {"NPARTE2", "TIPO+PPARTE+NPARTE+PAIS+CONCEPTO"},
                     {"NPARTE3", "TIPO+PPARTE+NPARTE+PAIS+CONDUCTOR"},
                     {"CAMION", "TIPO+C_R+CAMION+DTOS(FECHA)"},
                     {"ENTREGAS", "LEFT(TIPO,1)+CONTADO+CONDUCTOR+DTOS(FECHA)"},
                     {"ENTREGAS2", "LEFT(TIPO,1)+CONTADO+CONDUCTOR+PAIS+DTOS(FECHA)"},
                     {"ENTREGAS3", "LEFT(TIPO,1)+CONTADO+PPARTE+NPARTE+DTOS(FECHA)"},
                     {"PAIS", "TIPO+PAIS+DTOS(FECHA)+CONCEPTO+CONDUCTOR"},
                     {"CONDUCTOR", "TIPO+CONDUCTOR+DTOS(FECHA)"},
                     {"PROVEEDOR", "CODPRO+DTOS(FECHA)"},
                     {"FACTPROV", "CODPRO+PFACTURA+NFACTURA+FLINEA+DTOS(FECHA)"},
                     {"CONCEPTO", "CONCEPTO+DTOS(FECHA)"},
                     {"FFACTURA", "DTOS(FFACTURA)+PFACTURA+NFACTURA+CODPRO"}},
                    "NUMERO"));

  t.push_back(table("LIQUID", liquidFields(), {{"MES", "C_R+CODIGO+MES"}}, "MES"));

  t.push_back(table("PARTES",
                    {C("NUMERO", 6),     C("PERIODO", 2),    D("FECHA"),           C("REMOLQUE", 4),
                     N("HORAS", 6, 0),   N("PORREM", 3, 0),  N("PORCAM", 3, 0),    C("CAMION", 4),
                     N("KM_SAL", 8, 0),  N("KM_LLEG", 8, 0), C("CAMION2", 4),      N("KM_SAL2", 8, 0),
                     N("KM_LLEG2", 8, 0), C("CONDUCTOR", 6), N("KMCSAL", 8, 0),    N("KMCLLEG", 8, 0),
                     N("KMCOND", 8, 0),  N("EURKM", 9, 3),   C("CONDUCTO2", 6),    N("KMCSAL2", 8, 0),
                     N("KMCLLEG2", 8, 0), N("KMCOND2", 8, 0), N("EURKM2", 9, 3),   M("OBSERVA")},
                    {{"NUMERO", "PERIODO+NUMERO"},
                     {"CAMION", "CAMION+DTOS(FECHA)"},
                     {"CAMION2", "CAMION2+DTOS(FECHA)"},
                     {"REMOLQUE", "REMOLQUE+DTOS(FECHA)"},
                     {"CONDUCTOR", "CONDUCTOR+DTOS(FECHA)"},
                     {"CONDUCTO2", "CONDUCTO2+DTOS(FECHA)"}},
                    "NUMERO"));

  t.push_back(table("PORTES",
                    {C("NUMERO", 6),     C("PERIODO", 2),   C("NALBARAN", 6),  C("PALBARAN", 2),
                     C("CMR", 10),       D("FALBARAN"),     C("SERIEF", 3),    C("NFACTURA", 6),
                     C("PFACTURA", 2),   D("FFACTURA"),     C("REMOLQUE", 4),  C("CAMION", 4),
                     C("CAMION2", 4),    C("CONDUCTOR", 6), C("CONDUCTO2", 6), C("CODCLI", 6),
                     C("ORIGEN", 6),     C("DESTINO", 6),   C("MATERIAL", 50), C("FPAGO", 3),
                     N("KMS", 9, 2),     C("TARIFA", 1),    C("NUND", 5),      N("UNDS", 14, 4),
                     N("PRECIO", 14, 4), N("DTO", 6, 2),    N("OTROS", 14, 4), N("BASE", 14, 4),
                     N("TIPOIVA", 6, 2), N("IVA", 14, 4),   N("TIPOIRPF", 6, 2), N("IRPF", 14, 4),
                     N("TOTAL", 14, 2),  N("CAMBIO", 14, 6), C("MONEDA", 3),   C("FMONEDA", 3),
                     C("CONTA", 1),      C("CARTERA", 1),   C("TIPOALBA", 1),  C("NORIGEN", 40),
                     C("NDESTINO", 40),  M("OBSERVA")},
                    {{"NUMERO", "PERIODO+NUMERO+PALBARAN+NALBARAN"},
                     {"NALBARAN", "PALBARAN+NALBARAN"},
                     {"SERIENALBA", "SERIEF+PALBARAN+NALBARAN"},
                     {"NFACTURA", "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+DTOS(FALBARAN)"},
                     {"NFACTRUTA",
                      "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+ORIGEN+DESTINO+MATERIAL+DTOS(FALBARAN)"},
                     {"NFACTCAMI", "SERIEF+PFACTURA+NFACTURA+CODCLI+TIPOALBA+CAMION+REMOLQUE+DTOS(FALBARAN)"},
                     {"CAMION", "CAMION+DTOS(FALBARAN)"},
                     {"REMOLQUE", "REMOLQUE+DTOS(FALBARAN)"},
                     {"CLIENTE", "CODCLI+DTOS(FALBARAN)"},
                     {"CONDUCTOR", "CONDUCTOR+DTOS(FALBARAN)"},
                     {"RUTA", "ORIGEN+DESTINO+DTOS(FALBARAN)"},
                     {"DESTINO", "DESTINO+DTOS(FALBARAN)"}},
                    "NUMERO"));

  t.push_back(table("PROVEE",
                    {C("CODIGO", 6), C("NOMBRE", 40), C("NIF", 14), C("RAZON", 40), C("DOMICILIO", 40),
                     C("POBLACION", 40), C("PROVINCIA", 20), C("CPOSTAL", 8), C("PAIS", 3),
                     C("FPAGO", 3), C("CUENTA", 10), C("CONTACTO", 40), C("FAX", 14),
                     C("TELEFONO1", 14), C("TELEFONO2", 14), C("EMAIL", 60), C("WEB", 60),
                     M("OBSERVA")},
                    {{"CODIGO", "CODIGO"}, {"NOMBRE", "UPPER(NOMBRE)"}}, "CODIGO"));

  t.push_back(table("REMESA",
                    {C("NUMERO", 6), C("PERIODO", 2), D("FECHA"), C("BANCO", 6), D("FCONTAB")},
                    {{"NUMERO", "PERIODO+NUMERO"}}, "NUMERO"));

  t.push_back(table("TABLAS",
                    {C("TIPO", 2), C("CODIGO", 6), C("CODCLI", 6), C("DESTINO", 6), C("NFACTURA", 6),
                     C("PFACTURA", 2), C("NALBARAN", 6), C("PALBARAN", 2), C("NOMBRE", 40),
                     C("MONEDA", 3), N("PRECIO", 16, 6), C("PAIS", 3), C("TIPOEFEC", 1),
                     N("NENVIOS", 2, 0), N("D1VEN", 3, 0), N("DENTRE", 3, 0), N("KMS", 6, 0),
                     M("OBSERVA")},
                    {{"CODIGO", "TIPO+CODIGO+CODCLI"},
                     {"NOMBRE", "TIPO+UPPER(NOMBRE)"},
                     {"CODCLI", "TIPO+CODCLI"},
                     {"PRECIO", "TIPO+CODCLI+CODIGO+DESTINO"}},
                    "CODIGO"));

  t.push_back(table("PRECKM",
                    {C("HASTAKM", 8), N("PRECIO1", 10, 4), N("PRECIO2", 10, 4), N("PRECIO3", 10, 4)},
                    {{"HASTAKM", "HASTAKM"}}, "HASTAKM"));
  return t;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string fileName(std::string_view table, std::string_view code, const char* ext) {
  std::string s;
  for (char c : table) s += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  s += code;
  s += ext;
  return s;
}

}  // namespace

uint32_t TableDef::recordLength() const {
  uint32_t n = 1;
  for (const auto& f : fields) n += f.width;
  return n;
}

const engine::FieldDesc* TableDef::findField(std::string_view field) const {
  for (const auto& f : fields)
    if (equalsNoCase(f.name, field)) return &f;
  return nullptr;
}

const TagDef* TableDef::findTag(std::string_view tag) const {
  for (const auto& t : tags)
    if (equalsNoCase(t.name, tag)) return &t;
  return nullptr;
}

const std::vector<TableDef>& catalogue() {
  static const std::vector<TableDef> tables = build();
  return tables;
}

const TableDef* findTable(std::string_view name) {
  for (const auto& t : catalogue())
    if (equalsNoCase(t.name, name)) return &t;
  return nullptr;
}

int tagCount() {
  int n = 0;
  for (const auto& t : catalogue()) n += static_cast<int>(t.tags.size());
  return n;
}

const std::vector<std::string>& dataFileTables() {
  static const std::vector<std::string> names = {
      "CONFIG", "CLIENT", "BANCOS", "CONDUC", "CAMION", "PARTES", "PORTES", "GASTOS", "COMPRA",
      "LINEAS", "LIQUID", "TABLAS", "CONCEP", "PROVEE", "CARTER", "REMESA", "AGENDA", "PRECKM"};
  return names;
}

const std::vector<std::string>& memoFileTables() {
  static const std::vector<std::string> names = {"CONFIG", "CLIENT", "BANCOS", "CONDUC", "CAMION",
                                                 "PARTES", "PORTES", "GASTOS", "COMPRA", "TABLAS",
                                                 "CONCEP", "PROVEE", "CARTER"};
  return names;
}

const std::vector<std::string>& indexFileTables() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& n : dataFileTables())
      if (n != "CONFIG") v.push_back(n);
    return v;
  }();
  return names;
}

std::string tableFileName(std::string_view table, std::string_view code) {
  return fileName(table, code, ".DBF");
}
std::string indexFileName(std::string_view table, std::string_view code) {
  return fileName(table, code, ".CDX");
}
std::string memoFileName(std::string_view table, std::string_view code) {
  return fileName(table, code, ".FPT");
}
std::string sqlFileName(std::string_view code) {
  return "Korvex" + std::string(code) + ".db";
}
std::string pendingMailFolder(std::string_view code) { return "CORREO" + std::string(code); }

std::string pendingMarksFileName(std::string_view code) {
  return fileName("LIQUID", code, ".PEN");
}

std::vector<std::string> companyFileNames(std::string_view code, bool withIndexes) {
  std::vector<std::string> out;
  for (const auto& t : dataFileTables()) out.push_back(tableFileName(t, code));
  for (const auto& t : memoFileTables()) out.push_back(memoFileName(t, code));
  out.push_back(sqlFileName(code));
  if (withIndexes)
    for (const auto& t : indexFileTables()) out.push_back(indexFileName(t, code));
  return out;
}

std::string companyFilePath(engine::FileSystem& fs, const std::string& dir, std::string_view name) {
  std::string path = dir.empty() ? std::string(name) : dir + "/" + std::string(name);
  return engine::findFileAnyCase(fs, path);
}

bool companyExists(engine::FileSystem& fs, const std::string& dir, std::string_view code) {
  return fs.exists(companyFilePath(fs, dir, tableFileName("CONFIG", code)));
}

}  // namespace korvex::data
