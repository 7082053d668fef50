#include "operations/conductor_rules.h"

#include "operations/rules_util.h"
#include "settlements/liquidac.h"

namespace korvex::operations {

bool GuardarDatoConductor(data::TEmpresa& e, DatoConductor& d) {
  if (d.dFecha.isEmpty() || Blank(d.cConductor)) return false;
  auto lineas = e.GetLineas();
  HeldLocks held(*lineas);
  if (d.nRecno != 0 && (!held.Lock(d.nRecno) || lineas->GetText("TIPO") != "DC")) return false;
  settlements::LiqLock lock(e);
  if (!lock.held()) return false;
  settlements::Liquidador L(e);
  if (d.nRecno == 0) {
    if (!lineas->Append(true)) return false;
    held.Adopt();
    d.nRecno = lineas->Recno();
  } else {
    L.Aplicar(false, L.DeDatoConductor(settlements::LeerDatoConductor(*lineas)));
    lineas->Goto(d.nRecno);
  }
  lineas->PutText("TIPO", "DC");
  lineas->PutText("CONDUCTOR", d.cConductor);
  lineas->PutDate("FECHA", d.dFecha);
  lineas->PutNumber("ANTICIPO", d.nAnticipo);
  lineas->PutNumber("NOMINA", d.nNomina);
  lineas->PutNumber("SSOCIAL", d.nSSocial);
  lineas->PutNumber("PRIMAS", d.nPrimas);
  lineas->PutNumber("DIAS", d.nDias);
  lineas->PutNumber("EURDIA", d.nEurDia);
  lineas->PutNumber("IRPF", d.nIrpf);
  lineas->Commit();
  L.Aplicar(true, L.DeDatoConductor(settlements::LeerDatoConductor(*lineas)));
  return true;
}

bool BorrarDatoConductor(data::TEmpresa& e, uint32_t recno) {
  auto lineas = e.GetLineas();
  HeldLocks held(*lineas);
  if (recno == 0 || !held.Lock(recno) || lineas->GetText("TIPO") != "DC") return false;
  settlements::LiqLock lock(e);
  if (!lock.held()) return false;
  settlements::Liquidador L(e);
  L.Aplicar(false, L.DeDatoConductor(settlements::LeerDatoConductor(*lineas)));
  lineas->Goto(recno);
  lineas->Delete();
  lineas->Commit();
  return true;
}

bool GuardarIncidencia(data::TEmpresa& e, Incidencia& i) {
  const std::string cr = Trim(i.cCR);
  if ((cr != "C" && cr != "R") || Blank(i.cCamion)) return false;
  auto lineas = e.GetLineas();
  HeldLocks held(*lineas);
  if (i.nRecno != 0) {
    if (!held.Lock(i.nRecno) || lineas->GetText("TIPO") != "IN") return false;
  } else {
    if (!lineas->Append(true)) return false;
    held.Adopt();
    i.nRecno = lineas->Recno();
  }
  lineas->PutText("TIPO", "IN");
  lineas->PutText("C_R", cr);
  lineas->PutText("CAMION", i.cCamion);
  lineas->PutDate("FECHA", i.dFecha);
  lineas->PutText("DESCRI", i.cDescri);
  lineas->PutNumber("KMTS", i.nKmts);
  lineas->PutNumber("CANTIDAD", i.nCantidad);
  lineas->PutNumber("IMPORTE", i.nImporte);
  lineas->Commit();
  return true;
}

bool BorrarIncidencia(data::TEmpresa& e, uint32_t recno) {
  auto lineas = e.GetLineas();
  HeldLocks held(*lineas);
  if (recno == 0 || !held.Lock(recno) || lineas->GetText("TIPO") != "IN") return false;
  lineas->Delete();
  lineas->Commit();
  return true;
}

}  // namespace korvex::operations
