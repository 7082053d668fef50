/*
 * Sets up the freight-note statements over PORTES, one for each subject: truck or trailer, driver,
 * client and destination. Each Initialize first calls Portes for the shared table, tag, code
 * width, base total and note date. It then names its subject table and lookup, its columns, and
 * the listing's title, mask, extra range and relations, and calls Montar last. The truck statement
 * can be switched to trailers with SetTipo, before or after it is initialized, and AplicarTipo
 * holds what differs between the two. Opening a row goes through TExtPortesBase::EditLin to the
 * note's trip sheet.
 */
#include "extractos/portes.h"

#include <QLabel>

#include "data/empresa.h"
#include "extractos/gastos.h"
#include "forms/busca.h"
#include "opwindows/opcommon.h"

namespace korvex::extractos {

using opwindows::Trimmed;

namespace {
// Picture of the amount column, shared by every statement here.
const char* const kImporte = "@EZ 9,999,999.99";

// The listing's extra range over the note's client code, six characters wide, with the client
// search on its button.
RangoExtra rangoClientes() {
  return RangoExtra{"cliente", "@K ######", 6, "CODCLI", [](kit::KEdit* e) { return forms::BUSCACLIENTE(e); }};
}
// Extra range over the note's truck code, four characters wide, the same width Portes gives the
// truck statement.
RangoExtra rangoCamiones() {
  return RangoExtra{"camión", "@K ####", 4, "CAMION", [](kit::KEdit* e) { return forms::BUSCACAMION(e); }};
}
// Relates each listed note to its trip sheet: the PARTES record on tag NUMERO whose key is the
// note's PERIODO followed by its NUMERO.
Relacion relacionPartes(data::TEmpresa& e) {
  return Relacion{e.oPartes.get(), "NUMERO", [](engine::TDbf& t) { return t.GetText("PERIODO") + t.GetText("NUMERO"); }};
}
// Relates each note to its client record, looking its CODCLI up on tag CODIGO.
Relacion relacionClientes(data::TEmpresa& e) {
  return Relacion{e.oClientes.get(), "CODIGO", [](engine::TDbf& t) { return t.GetText("CODCLI"); }};
}
}  // namespace

// With no key prefix the tag's key starts with the subject code of `len` characters (4 for trucks,
// 6 for the others); the total adds up BASE and the listing's dates are FALBARAN.
void TExtPortesBase::Portes(const char* tag, int len) {
  cTabla = "PORTES";
  cTag = tag;
  cClave = "";
  nLen = len;
  bImporte = [](engine::TDbf& t) { return t.GetNumber("BASE"); };
  oDefListado.cCampoFecha = "FALBARAN";
}

void TExtPortesBase::EditLin() {
  engine::TDbf* fila = FilaActual();
  if (fila == nullptr) return;
  engine::TDbf& t = *fila;
  // The row's record is remembered and gone back to after AbrirParte returns, so the grid stays on
  // the note it was opened from.
  const uint32_t recno = t.Recno();
  AbrirParte(t.GetText("NUMERO"), t.GetText("PERIODO"), t.GetText("NALBARAN"), t.GetText("PALBARAN"));
  t.Goto(recno);
}

// Columns of the notes: place names through TABLAS "RU", clients by code.
#define RUTA(field)                                                                          \
  [this](engine::TDbf& t) {                                                                  \
    return t.GetText(field) + " " + Nombre("TABLAS", "RU" + t.GetText(field));               \
  }
// Client column: the code followed by its name looked up in CLIENT.
#define CLIENTE [this](engine::TDbf& t) { return t.GetText("CODCLI") + " " + Nombre("CLIENT", t.GetText("CODCLI")); }

// ---- trucks and trailers -------------------------------------------------------------------

void TExtPortesCam::SetTipo(char tipo) {
  // Anything but 'R' is taken as a truck. Before Initialize the choice is only stored, and
  // Initialize's AplicarTipo applies it; afterwards it is applied at once and the lines are read
  // again.
  cTipo = tipo == 'R' ? 'R' : 'C';
  // Marks an explicit choice, the only case in which AplicarTipo replaces the window title.
  lTipo_ = true;
  if (!lInitialized) return;
  AplicarTipo();
  LineasRefresh();
}

void TExtPortesCam::AplicarTipo() {
  const bool r = cTipo == 'R';
  // Without a SetTipo call the title set by Initialize stays.
  if (lTipo_) setWindowTitle(QString::fromUtf8(r ? "Extracto de Portes por remolque" : "Extracto de Portes por camión"));
  cSujeto = QString::fromUtf8(r ? "Remolque" : "Camión");
  if (oEtiquetaSujeto != nullptr) oEtiquetaSujeto->setText(cSujeto);
  nHelp = r ? 622 : 621;
  // Trailers are listed on tag REMOLQUE and trucks on CAMION; a table already open is moved to the
  // new tag at once so the grid follows the change.
  cTag = r ? "REMOLQUE" : "CAMION";
  if (oTable) {
    oTable->OrdSetFocus(cTag);
    oTable->SetScope(".");
  }
  // Truck and trailer records in CAMION are keyed by this letter before the code, as the
  // destination statement's truck column also shows; the search is given the same letter.
  cPrefijoSujeto = std::string(1, cTipo);
  bBuscar = [this](kit::KEdit* e) { forms::BUSCACAMION(e, nullptr, std::string(1, cTipo)); };
  oDefListado.cTitulo = r ? "Portes por remolque" : "Portes por camión";
  oDefListado.cSujeto = r ? "remolque" : "camión";
  oDefListado.cMascara = r ? "PORREM*.FRN" : "PORCAM*.FRN";
}

void TExtPortesCam::Initialize() {
  setWindowTitle(QString::fromUtf8("Extracto de portes por camión"));
  setObjectName("TExtPortesCam");
  // AplicarTipo below overrides this tag for trailers, so Portes must run first.
  Portes("CAMION", 4);
  cTablaSujeto = "CAMION";
  cTagSujeto = "CODIGO";
  // Subject header: the plate without a label, then the description.
  aDatosSujeto = {{"", {"MATRICULA"}, 12}, {QString::fromUtf8("Descripción"), {"DESCRI"}, 30}};
  aColumnas = {Columna("Fecha", "FALBARAN"), Columna("Origen", "", "", 30, RUTA("ORIGEN")),
               Columna("Destino", "", "", 30, RUTA("DESTINO")), Columna("Importe", "BASE", kImporte),
               Columna("Cliente", "", "", 34, CLIENTE)};
  oDefListado.oExtra = rangoClientes();
  // Trucks can be bounded further by client, and each note reaches its trip sheet in the listing.
  oDefListado.aRelaciones = {relacionPartes(*oEmpresa)};
  AplicarTipo();
  Montar();
}

// ---- drivers, clients, destinations ----------------------------------------------------------

void TExtPortesCond::Initialize() {
  nHelp = 623;
  setWindowTitle("Extracto de portes por conductor");
  setObjectName("TExtPortesCond");
  Portes("CONDUCTOR", 6);
  cSujeto = "Conductor";
  bBuscar = [](kit::KEdit* e) { forms::BUSCACONDUCTOR(e); };
  cTablaSujeto = "CONDUC";
  cTagSujeto = "CODIGO";
  aDatosSujeto = {{"", {"NOMBRE"}, 40}, {"Telefonos", {"TELEFONO1", "TELEFONO2"}, 30}, {"Fax", {"FAX"}, 14}};
  aColumnas = {Columna("Fecha", "FALBARAN"), Columna("Origen", "", "", 30, RUTA("ORIGEN")),
               Columna("Destino", "", "", 30, RUTA("DESTINO")), Columna("Importe", "BASE", kImporte),
               Columna("Cliente", "", "", 34, CLIENTE)};
  oDefListado.cTitulo = "Portes por conductor";
  oDefListado.cSujeto = "conductor";
  // Driver listings can be bounded further by truck code.
  oDefListado.oExtra = rangoCamiones();
  oDefListado.cMascara = "PORCON*.FRN";
  Montar();
}

void TExtPortesCli::Initialize() {
  nHelp = 624;
  setWindowTitle("Extracto de portes por cliente");
  setObjectName("TExtPortesCli");
  Portes("CLIENTE", 6);
  cSujeto = "Cliente";
  bBuscar = [](kit::KEdit* e) { forms::BUSCACLIENTE(e); };
  cTablaSujeto = "CLIENT";
  cTagSujeto = "CODIGO";
  aDatosSujeto = {{"", {"NOMBRE"}, 40}, {"NIF", {"NIF"}, 14}, {"Telefonos", {"TELEFONO1", "TELEFONO2"}, 30}};
  aColumnas = {Columna("Fecha", "FALBARAN"), Columna("Origen", "", "", 30, RUTA("ORIGEN")),
               Columna("Destino", "", "", 30, RUTA("DESTINO")), Columna("Importe", "BASE", kImporte),
               Columna("Factura", "", "", 10, [](engine::TDbf& t) {
                 // Notes with a blank invoice number show an empty cell; the others show
                 // number/period, for example NFACTURA 000123 with PFACTURA 24 gives 000123/24.
                 return Trimmed(t.GetText("NFACTURA")).empty() ? std::string()
                                                               : t.GetText("NFACTURA") + "/" + t.GetText("PFACTURA");
               })};
  oDefListado.cTitulo = "Portes por cliente";
  oDefListado.cSujeto = "cliente";
  oDefListado.cMascara = "PORCLI*.FRN";
  // No extra range is set for clients; the listing only relates each note to its client.
  oDefListado.aRelaciones = {relacionClientes(*oEmpresa)};
  Montar();
}

void TExtPortesDest::Initialize() {
  nHelp = 625;
  setWindowTitle("Extracto de portes por destino");
  setObjectName("TExtPortesDest");
  Portes("DESTINO", 6);
  cSujeto = "Destino";
  bBuscar = [](kit::KEdit* e) { forms::BUSCADESTINO(e); };
  cTablaSujeto = "TABLAS";
  cTagSujeto = "CODIGO";
  // Destinations are kept in TABLAS under the prefix RU, the same key the route columns use to
  // look up their names.
  cPrefijoSujeto = "RU";
  aDatosSujeto = {{"", {"NOMBRE"}, 40}};
  aColumnas = {Columna("Fecha", "FALBARAN"), Columna("Cliente", "", "", 34, CLIENTE),
               Columna("Origen", "", "", 30, RUTA("ORIGEN")), Columna("Importe", "BASE", kImporte),
               Columna("Camión", "", "", 18, [this](engine::TDbf& t) {
                 // Truck column: the code and the plate, found with the 'C' prefix that trucks are
                 // keyed by.
                 return t.GetText("CAMION") + " " + Nombre("CAMION", "C" + t.GetText("CAMION"), "MATRICULA");
               })};
  oDefListado.cTitulo = "Portes por destino";
  oDefListado.cSujeto = "destino";
  oDefListado.oExtra = rangoClientes();
  oDefListado.cMascara = "PORDES*.FRN";
  // Each note is related to its trip sheet, its client and its truck, the last with the same 'C' +
  // code key as the column.
  oDefListado.aRelaciones = {relacionPartes(*oEmpresa), relacionClientes(*oEmpresa),
                             Relacion{oEmpresa->oCamiones.get(), "CODIGO",
                                      [](engine::TDbf& t) { return "C" + t.GetText("CAMION"); }}};
  Montar();
}

}  // namespace korvex::extractos
