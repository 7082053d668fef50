#include "operations/cartera_rules.h"

#include <memory>

#include "data/numbering.h"
#include "engine/table_error.h"
#include "operations/rules_util.h"

namespace korvex::operations {

using engine::TDbf;

std::vector<Decimal> Plazos(const Decimal& total, int n) {
  std::vector<Decimal> out;
  if (n <= 0) return out;
  const Decimal cada = (total / Decimal(n)).truncate(2);
  out.push_back(total - cada * Decimal(n - 1));
  for (int i = 1; i < n; ++i) out.push_back(cada);
  return out;
}

std::string GEN_CARTE(data::TEmpresa& e, TDbf& portes, const ClaveFactura& k, const Date& emision,
                      const Date& primerVto, int* efectos) {
  if (efectos) *efectos = 0;
  auto f = LeerFactura(e, k.cSerie, k.cPeriodo, k.cNumero);
  if (!f) return "No existe la factura.";
  const Date fecha = emision.isEmpty() ? f->dFecha : emision;
  const Vencimientos v = CalcularVencimientos(f->reglas, f->formaPago, fecha, primerVto);
  if (!v.ok()) return "Cliente " + Trim(f->cCliente) + ": " + v.cError;
  const Decimal total = f->totales.nTotal;
  std::vector<Decimal> plazos = total.isZero() ? std::vector<Decimal>{} : Plazos(total, v.aFechas.size());

  std::string banco;
  {
    auto b = e.GetBancos();
    const std::string clave = "C" + Pad(f->cCliente, 6);
    if (b->Seek(clave, true) && b->GetText("TIPO") + b->GetText("CODCLI") == clave) banco = b->GetText("CODIGO");
  }
  auto cartera = e.GetCartera();
  std::vector<uint32_t> nuevos;
  auto anular = [&] {
    try {
      for (uint32_t r : nuevos) {
        cartera->Goto(r);
        if (!cartera->RegLock(true)) continue;
        cartera->Delete();
        cartera->RegUnlock(true);
      }
      cartera->Commit();
    } catch (const engine::EngineError&) {
    }
  };
  try {
    for (size_t i = 0; i < plazos.size(); ++i) {
      if (!cartera->Append(true)) {
        anular();
        return "No se puede añadir a la cartera.";
      }
      nuevos.push_back(cartera->Recno());
      cartera->PutText("CP", "C");
      cartera->PutText("PERIODO", f->cPeriodo);
      cartera->PutText("NUMERO", data::NewMarker(6));
      cartera->PutText("TIPO", f->formaPago.cTipoEfec);
      cartera->PutText("SERIEF", f->cSerie);
      cartera->PutText("NFACTURA", f->cNumero);
      cartera->PutText("PFACTURA", f->cPeriodo);
      cartera->PutDate("FFACTURA", f->dFecha);
      cartera->PutDate("FECHA", fecha);
      cartera->PutDate("VTO", v.aFechas[i]);
      cartera->PutNumber("IMPORTE", plazos[i]);
      cartera->PutNumber("PENDIENTE", plazos[i]);
      cartera->PutText("TIPOSUJETO", "CL");
      cartera->PutText("SUJETO", f->cCliente);
      cartera->PutText("BANCOCLI", banco);
      cartera->PutText("OBSERVA", std::to_string(i + 1) + "/" + std::to_string(plazos.size()));
      cartera->Commit();
      const data::NumberingResult n = data::DrawNumber(*cartera, {"C" + f->cPeriodo, "NUMERO", 6});
      if (n.outcome != data::Numbering::kNumbered) {
        if (n.outcome == data::Numbering::kDiscarded) nuevos.pop_back();
        anular();
        return "No se ha podido numerar el efecto en la cartera.";
      }
      cartera->RegUnlock(true);
    }
    for (const NotaFactura& n : f->aNotas) {
      portes.Goto(n.nRecno);
      portes.PutText("CARTERA", "S");
    }
    portes.Commit();
  } catch (const engine::EngineError& err) {
    anular();
    try {  // the marks written so far go back
      for (const NotaFactura& n : f->aNotas) {
        portes.Goto(n.nRecno);
        portes.PutText("CARTERA", n.cCartera);
      }
      portes.Commit();
    } catch (const engine::EngineError&) {
    }
    return std::string("No se pudo grabar la cartera: ") + err.what();
  }
  if (efectos) *efectos = static_cast<int>(plazos.size());
  return "";
}

ResultadoCartera GenerarCartera(data::TEmpresa& e, const ParamsCartera& prm, data::ProgressSink* sink) {
  ResultadoCartera res;
  if (std::string m = ValidarRango(prm.rango); !m.empty()) {
    res.cError = m;
    return res;
  }
  auto lista = FacturasEnRango(e, prm.rango);
  if (!lista) {
    res.cError = lista.status().message();
    return res;
  }
  auto portes = e.GetClone("PORTES", "NFACTURA");
  if (!portes || !portes->FileLock()) {
    res.cError = "No se puede bloquear el fichero de portes: no se ha generado nada.";
    return res;
  }
  res.lHecho = true;
  int hechas = 0;
  for (const ClaveFactura& k : *lista) {
    if (sink) sink->progress(++hechas, static_cast<int>(lista->size()));
    // Read again under the lock: the list was made before it.
    std::vector<uint32_t> notas;
    std::vector<std::string> sinMarca;
    bool marcada = false, enFechas = true;
    const std::string clave = k.cSerie + k.cPeriodo + k.cNumero;
    portes->SetScope(clave);
    for (portes->GoTop(); !portes->Eof(); portes->Skip()) {
      const Date f = portes->GetDate("FFACTURA");
      if ((!prm.dDeFecha.isEmpty() && f < prm.dDeFecha) || (!prm.dAFecha.isEmpty() && f > prm.dAFecha))
        enFechas = false;
      if (portes->GetText("CARTERA") == "S")
        marcada = true;
      else
        sinMarca.push_back(Trim(portes->GetText("NALBARAN")) + "/" + Trim(portes->GetText("PALBARAN")));
    }
    portes->ClearScope();
    if (!enFechas) continue;
    if (marcada && !prm.lRepetir) {
      if (!sinMarca.empty()) {
        std::string t;
        for (const auto& s : sinMarca) t += (t.empty() ? "" : ", ") + s;
        res.aRechazadas.push_back({k, "La factura ya tiene cartera; albaranes sin marcar: " + t + "."});
      }
      continue;
    }
    int efectos = 0;
    std::string m;
    try {
      m = GEN_CARTE(e, *portes, k, prm.dEmision, prm.dPrimerVto, &efectos);
    } catch (const engine::EngineError& err) {
      m = err.what();
    }
    if (!m.empty()) {
      res.aRechazadas.push_back({k, m});
      continue;
    }
    auto f = LeerFactura(e, k.cSerie, k.cPeriodo, k.cNumero);
    res.aHechas.push_back({k, f ? f->cCliente : "", efectos});
  }
  portes->FileUnlock();
  return res;
}

}  // namespace korvex::operations
