/*
 * Declares the five expense statements over LINEAS. Each Initialize fills the base's declarations:
 * tag, key prefix, subject table and prefix, data, columns, amount and listing; then it calls
 * Montar, which builds from them. The vehicle statement switches between trucks and trailers
 * through SetTipo and AplicarTipo. These rewrite the key prefix, the subject prefix, the search,
 * the title and the listing. The total and the Euros column both come from euros(), so the column
 * adds up to the total. Names in computed columns come from the base's Nombre lookups.
 */
#include "extractos/gastos.h"

#include <QLabel>

#include "core/picture.h"
#include "data/empresa.h"
#include "forms/busca.h"
#include "opwindows/opcommon.h"
#include "settlements/liquidac.h"

namespace korvex::extractos {

using opwindows::Trimmed;

// With a value function the column's text is computed per record; such columns pass an empty field
// name.
forms::DbfColumn Columna(const char* header, std::string field, std::string picture, int width,
                         std::function<std::string(engine::TDbf&)> value) {
  forms::DbfColumn c(QString::fromUtf8(header), std::move(field), std::move(picture), false, width);
  c.value = std::move(value);
  return c;
}

namespace {

const char* const kImporte = "@EZ 9,999,999.99";

// Converts one line through settlements::ImporteCaja from IMPORTE and CAMBIO; it serves both as
// bImporte and as the Euros column.
Decimal euros(engine::TDbf& t) { return settlements::ImporteCaja(t.GetNumber("IMPORTE"), t.GetNumber("CAMBIO")); }

forms::DbfColumn columnaEuros(const char* picture = kImporte) {
  // The lambda keeps the picture pointer, which points at a string literal, so it stays valid.
  return Columna("Euros", "", picture, 12, [picture](engine::TDbf& t) { return transform(euros(t), picture); });
}

// Shared by the truck/trailer and driver statements, the ones whose listings may call PARCIAL.
std::vector<forms::DbfColumn> columnasVehiculo() {
  return {Columna("Fecha", "FECHA"),
          Columna("Concepto", "", "", 40,
                  [](engine::TDbf& t) { return t.GetText("CONCEPTO") + " " + Trimmed(t.GetText("DESCRI")); }),
          Columna("Kmts.", "KMTS", "@EZ 999,999,999"),
          Columna("Cantidad", "CANTIDAD", "@EZ 9,999,999.99"),
          Columna("Precio", "PRECIO", "@EZ 9,999,999.999"),
          Columna("Importe", "IMPORTE", kImporte),
          columnaEuros()};
}

RangoExtra rangoConceptos() {
  // The listing dialog's extra range bounds CONCEPTO with a six-character code and the concept
  // search.
  return RangoExtra{"concepto", "@K ######", 6, "CONCEPTO", [](kit::KEdit* e) { return forms::BUSCACONCEPTO(e); }};
}

// Gives the document number as NUMERO/PERIODO.
std::string numeroDoc(engine::TDbf& t) { return t.GetText("NUMERO") + "/" + t.GetText("PERIODO"); }

}  // namespace

// ---- trucks and trailers ------------------------------------------------------------------

void TExtGastosCam::SetTipo(char tipo) {
  // Any value other than 'R' means truck.
  cTipo = tipo == 'R' ? 'R' : 'C';
  lTipo_ = true;
  // Before Initialize the kind is only recorded, since Initialize runs AplicarTipo itself.
  // Afterwards the scope is rebuilt with the new prefix and the grid is refreshed.
  if (!lInitialized) return;
  AplicarTipo();
  LineasRefresh();
}

void TExtGastosCam::AplicarTipo() {
  const bool r = cTipo == 'R';
  // The title is replaced only after an explicit SetTipo, so NuevoExtracto with tipo 0 keeps the
  // title set in Initialize.
  if (lTipo_) setWindowTitle(QString::fromUtf8(r ? "Extracto de gastos por remolque" : "Extracto de gastos por camión"));
  cSujeto = QString::fromUtf8(r ? "Remolque" : "Camión");
  if (oEtiquetaSujeto != nullptr) oEtiquetaSujeto->setText(cSujeto);
  nHelp = r ? 612 : 611;
  // The scope prefix becomes "GAC" or "GAR", so a truck's and a trailer's expense lines under the
  // same CAMION code are kept apart.
  cClave = std::string("GA") + cTipo;
  cPrefijoSujeto = std::string(1, cTipo);
  // The search reads cTipo when it runs, so a later SetTipo changes which vehicles it offers.
  bBuscar = [this](kit::KEdit* e) { forms::BUSCACAMION(e, nullptr, std::string(1, cTipo)); };
  oDefListado.cTitulo = r ? "Gastos por remolque" : "Gastos por camión";
  oDefListado.cSujeto = r ? "remolque" : "camión";
  oDefListado.cMascara = r ? "GASREM*.FRN" : "GASCAM*.FRN";
}

void TExtGastosCam::Initialize() {
  setWindowTitle(QString::fromUtf8("Extracto de gastos por camión"));
  setObjectName("TExtGastosCam");
  cTabla = "LINEAS";
  cTag = "CAMION";
  nLen = 4;
  cTablaSujeto = "CAMION";
  cTagSujeto = "CODIGO";
  // The first datum has an empty label, so the number plate sits beside the code.
  aDatosSujeto = {{"", {"MATRICULA"}, 12}, {QString::fromUtf8("Descripción"), {"DESCRI"}, 30}};
  aColumnas = columnasVehiculo();
  bImporte = euros;
  oDefListado.oExtra = rangoConceptos();
  // Only the vehicle and driver statements set this; the country, supplier and concept listings
  // cannot use PARCIAL.
  oDefListado.lParcial = true;
  // Must come before Montar, which builds the window from the prefix, label and listing that this
  // sets.
  AplicarTipo();
  Montar();
}

// ---- drivers, countries -----------------------------------------------------------------

void TExtGastosCond::Initialize() {
  nHelp = 613;
  setWindowTitle("Extracto de gastos por conductor");
  setObjectName("TExtGastosCond");
  cTabla = "LINEAS";
  cTag = "CONDUCTOR";
  cClave = "GA";
  nLen = 6;
  cSujeto = "Conductor";
  bBuscar = [](kit::KEdit* e) { forms::BUSCACONDUCTOR(e); };
  cTablaSujeto = "CONDUC";
  cTagSujeto = "CODIGO";
  aDatosSujeto = {{"", {"NOMBRE"}, 40},
                  {QString::fromUtf8("Teléfonos"), {"TELEFONO1", "TELEFONO2"}, 30},
                  {"Fax", {"FAX"}, 14}};
  aColumnas = columnasVehiculo();
  bImporte = euros;
  oDefListado.cTitulo = "Gastos por conductor";
  oDefListado.cSujeto = "conductor";
  oDefListado.oExtra = rangoConceptos();
  oDefListado.cMascara = "GASCON*.FRN";
  oDefListado.lParcial = true;
  Montar();
}

void TExtGastosPais::Initialize() {
  nHelp = 614;
  setWindowTitle("Extracto de gastos por pais");
  setObjectName("TExtGastosPais");
  cTabla = "LINEAS";
  cTag = "PAIS";
  cClave = "GA";
  nLen = 3;
  cSujeto = "Pais";
  bBuscar = [](kit::KEdit* e) { forms::BUSCAPAIS(e); };
  cTablaSujeto = "TABLAS";
  cTagSujeto = "CODIGO";
  // Countries live in the shared TABLAS table under the "PA" prefix; column 519 builds its lookup
  // key the same way.
  cPrefijoSujeto = "PA";
  aDatosSujeto = {{"", {"NOMBRE"}, 40}};
  aColumnas = {Columna("Fecha", "FECHA"),
               Columna("Nº Doc.", "", "", 9, numeroDoc),
               Columna("Concepto", "", "", 40,
                       [](engine::TDbf& t) { return t.GetText("CONCEPTO") + " " + Trimmed(t.GetText("DESCRI")); }),
               Columna("Cantidad", "CANTIDAD", "@EZ 9,999,999.99"),
               Columna("Precio", "PRECIO", "@EZ 9,999,999.999"),
               Columna("Importe", "IMPORTE", kImporte),
               columnaEuros()};
  bImporte = euros;
  oDefListado.cTitulo = "Gastos por Paises";
  oDefListado.cSujeto = "pais";
  oDefListado.oExtra = rangoConceptos();
  oDefListado.cMascara = "GASPAI*.FRN";
  Montar();
}

// ---- suppliers and concepts: every kind of line ---------------------------------------------

void TExtGastosProv::Initialize() {
  nHelp = 615;
  setWindowTitle("Extracto de gastos por proveedor");
  setObjectName("TExtGastosProv");
  cTabla = "LINEAS";
  cTag = "PROVEEDOR";
  // With an empty prefix the scope is subject plus dates only, so every kind of line is listed,
  // and the TIPO in the document column tells them apart.
  cClave = "";
  nLen = 6;
  cSujeto = "Proveedor";
  bBuscar = [](kit::KEdit* e) { forms::BUSCAPROVEEDOR(e); };
  cTablaSujeto = "PROVEE";
  cTagSujeto = "CODIGO";
  aDatosSujeto = {{"", {"NOMBRE"}, 40},
                  {QString::fromUtf8("Teléfonos"), {"TELEFONO1", "TELEFONO2"}, 30},
                  {"Fax", {"FAX"}, 14}};
  aColumnas = {Columna("Fecha", "FECHA"),
               Columna("Nº Doc.", "", "", 12, [](engine::TDbf& t) { return t.GetText("TIPO") + " " + numeroDoc(t); }),
               Columna("Concepto", "", "", 40,
                       [this](engine::TDbf& t) {
                         // The concept's name comes from CONCEP; a code with no record shows the
                         // code alone.
                         return t.GetText("CONCEPTO") + " " + Nombre("CONCEP", t.GetText("CONCEPTO"));
                       }),
               Columna("Cantidad", "CANTIDAD", "@EZ 9,999,999.99"),
               Columna("Precio", "PRECIO", "@EZ 9,999,999.999"),
               Columna("Importe", "IMPORTE", kImporte),
               columnaEuros()};
  bImporte = euros;
  oDefListado.cTitulo = "Gastos por Proveedor";
  oDefListado.cSujeto = "proveedor";
  oDefListado.oExtra = rangoConceptos();
  oDefListado.cMascara = "GASPRO*.FRN";
  Montar();
}

void TExtGastosConcepto::Initialize() {
  nHelp = 616;
  setWindowTitle("Extracto de gastos por concepto");
  setObjectName("TExtGastosConcepto");
  cTabla = "LINEAS";
  cTag = "CONCEPTO";
  cClave = "";
  nLen = 6;
  cSujeto = "Concepto";
  bBuscar = [](kit::KEdit* e) { forms::BUSCACONCEPTO(e); };
  cTablaSujeto = "CONCEP";
  cTagSujeto = "CODIGO";
  aDatosSujeto = {{"", {"NOMBRE"}, 40}};
  aColumnas = {Columna("Fecha", "FECHA"),
               Columna("Nº Doc.", "", "", 12, [](engine::TDbf& t) { return t.GetText("TIPO") + " " + numeroDoc(t); }),
               Columna("Camión/Remolque", "", "", 22,
                       [this](engine::TDbf& t) {
                         // The CAMION key is C_R followed by the code, so a truck and a trailer
                         // with the same code read different plates.
                         const std::string cr = t.GetText("C_R"), cam = t.GetText("CAMION");
                         return cr + " " + cam + " " + Nombre("CAMION", cr + cam, "MATRICULA");
                       }),
               Columna("Cantidad", "CANTIDAD", "@EZ 99,999.99"),
               Columna("Precio", "PRECIO", "@EZ 99,999.999"),
               Columna("Importe", "IMPORTE", "@EZ 999,999.99"),
               columnaEuros("@EZ 999,999.99"),
               Columna("Pais", "", "", 24, [this](engine::TDbf& t) {
                 return t.GetText("PAIS") + " " + Nombre("TABLAS", "PA" + t.GetText("PAIS"));
               })};
  bImporte = euros;
  oDefListado.cTitulo = "Extracto de gastos";
  oDefListado.cSujeto = "concepto";
  oDefListado.cMascara = "EXTGAS*.FRN";
  // Lets the listing formats read the concept record by CODIGO from each line's CONCEPTO.
  oDefListado.aRelaciones = {Relacion{oEmpresa->oConceptos.get(), "CODIGO",
                                      [](engine::TDbf& t) { return t.GetText("CONCEPTO"); }}};
  Montar();
}

}  // namespace korvex::extractos
