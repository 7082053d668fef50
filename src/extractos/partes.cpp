#include "extractos/partes.h"

#include <QLabel>

#include "core/picture.h"
#include "data/empresa.h"
#include "extractos/gastos.h"
#include "forms/busca.h"
#include "opwindows/opcommon.h"
#include "settlements/liquidac.h"

namespace korvex::extractos {

using opwindows::Trimmed;

namespace {
const char* const kKms = "@EZ 99,999,999";
const char* const kTotalKms = "@E 999,999,999";

forms::DbfColumn columnaParte() {
  return Columna("NºParte", "", "", 9, [](engine::TDbf& t) { return t.GetText("NUMERO") + "/" + t.GetText("PERIODO"); });
}

void abrirFila(TExtractoBase& w, engine::TDbf& t, const std::function<void(const std::string&, const std::string&)>& abrir) {
  const uint32_t recno = t.Recno();
  abrir(t.GetText("NUMERO"), t.GetText("PERIODO"));
  t.Goto(recno);
}
}  // namespace

Decimal KmsParte(engine::TDbf& partes, char sujeto) {
  const settlements::ParteLiq p = settlements::LeerParte(partes);
  return sujeto == 'R' ? p.km1() + p.km2() : p.km1();
}

void TExtPartesCam::EditLin() {
  if (FilaActual())
    abrirFila(*this, *oTable, [this](const std::string& n, const std::string& p) { AbrirParte(n, p); });
}

void TExtPartesCond::EditLin() {
  if (FilaActual())
    abrirFila(*this, *oTable, [this](const std::string& n, const std::string& p) { AbrirParte(n, p); });
}

void TExtPartesCam::SetTipo(char tipo) {
  cTipo = tipo == 'R' ? 'R' : 'C';
  lTipo_ = true;
  if (!lInitialized) return;
  AplicarTipo();
  LineasRefresh();
}

void TExtPartesCam::AplicarTipo() {
  const bool r = cTipo == 'R';
  if (lTipo_) setWindowTitle(QString::fromUtf8(r ? "Extracto de Partes por remolque" : "Extracto de Partes por camión"));
  cSujeto = QString::fromUtf8(r ? "Remolque" : "Camión");
  if (oEtiquetaSujeto != nullptr) oEtiquetaSujeto->setText(cSujeto);
  nHelp = r ? 632 : 631;
  cTag = r ? "REMOLQUE" : "CAMION";
  if (oTable) {
    oTable->OrdSetFocus(cTag);
    oTable->SetScope(".");
  }
  cPrefijoSujeto = std::string(1, cTipo);
  bBuscar = [this](kit::KEdit* e) { forms::BUSCACAMION(e, nullptr, std::string(1, cTipo)); };
  const char tipo = cTipo;
  bImporte = [tipo](engine::TDbf& t) { return KmsParte(t, tipo); };
  oDefListado.cTitulo = r ? "Partes por remolque" : "Partes por camión";
  oDefListado.cSujeto = r ? "remolque" : "camión";
  oDefListado.cMascara = r ? "PARREM*.FRN" : "PARCAM*.FRN";
}

void TExtPartesCam::Initialize() {
  setWindowTitle(QString::fromUtf8("Extracto de partes de ruta por camión"));
  setObjectName("TExtPartesCam");
  cTabla = "PARTES";
  cTag = "CAMION";
  cClave = "";
  nLen = 4;
  cTablaSujeto = "CAMION";
  cTagSujeto = "CODIGO";
  cPictureTotal = kTotalKms;
  aDatosSujeto = {{"", {"MATRICULA"}, 12}, {QString::fromUtf8("Descripción"), {"DESCRI"}, 30}};
  aColumnas = {Columna("Fecha", "FECHA"),
               columnaParte(),
               Columna("Conductor", "", "", 34,
                       [this](engine::TDbf& t) {
                         return t.GetText("CONDUCTOR") + " " + Nombre("CONDUC", t.GetText("CONDUCTOR"));
                       }),
               Columna("Km.Sal.", "KM_SAL", kKms),
               Columna("Km.Lleg.", "KM_LLEG", kKms),
               Columna("Total Km.", "", kKms, 11,
                       [this](engine::TDbf& t) { return transform(KmsParte(t, cTipo), kKms); })};
  oDefListado.lSujetoEnBlanco = true;
  AplicarTipo();
  Montar();
}

void TExtPartesCond::Initialize() {
  nHelp = 633;
  setWindowTitle("Extracto de partes por conductor");
  setObjectName("TExtPartesCond");
  cTabla = "PARTES";
  cTag = "CONDUCTOR";
  cClave = "";
  nLen = 6;
  cSujeto = "Conductor";
  bBuscar = [](kit::KEdit* e) { forms::BUSCACONDUCTOR(e); };
  cTablaSujeto = "CONDUC";
  cTagSujeto = "CODIGO";
  cPictureTotal = kTotalKms;
  aDatosSujeto = {{"", {"NOMBRE"}, 40},
                  {QString::fromUtf8("Teléfonos"), {"TELEFONO1", "TELEFONO2"}, 30},
                  {"Fax", {"FAX"}, 14}};
  aColumnas = {Columna("Fecha", "FECHA"),
               columnaParte(),
               Columna("Camión", "", "", 18,
                       [this](engine::TDbf& t) {
                         return t.GetText("CAMION") + "  " + Nombre("CAMION", "C" + t.GetText("CAMION"), "MATRICULA");
                       }),
               Columna("Remolque", "", "", 18,
                       [this](engine::TDbf& t) {
                         return t.GetText("REMOLQUE") + "  " +
                                Nombre("CAMION", "R" + t.GetText("REMOLQUE"), "MATRICULA");
                       }),
               Columna("Km.Sal.", "KM_SAL", kKms),
               Columna("Km.Lleg.", "KM_LLEG", kKms),
               Columna("Total Km.", "", kKms, 11, [](engine::TDbf& t) { return transform(KmsParte(t, 'D'), kKms); })};
  bImporte = [](engine::TDbf& t) { return KmsParte(t, 'D'); };
  oDefListado.cTitulo = "Partes por conductor";
  oDefListado.cSujeto = "conductor";
  oDefListado.oExtra = RangoExtra{"camión", "@K ####", 4, "CAMION", [](kit::KEdit* e) { return forms::BUSCACAMION(e); }};
  oDefListado.cMascara = "PARCON*.FRN";
  Montar();
}

}  // namespace korvex::extractos
