#include "operations/factura_totales.h"

#include "operations/rules_util.h"

namespace korvex::operations {

namespace {

const Decimal kCien = 100;

void porTipo(std::map<Decimal, Decimal>& bases, const Decimal& tipo, const Decimal& base) { bases[tipo] += base; }

// Cuota per rate; rates whose bases cancel out are left out.
std::vector<LineaImpuesto> lineas(const std::map<Decimal, Decimal>& bases, bool sinTipoCero) {
  std::vector<LineaImpuesto> out;
  for (const auto& [tipo, base] : bases)
    if (!base.isZero() && !(sinTipoCero && tipo.isZero()))
      out.push_back({base.round(2), tipo, (base * tipo / kCien).round(2)});
  return out;
}

void cerrar(const std::vector<LineaImpuesto>& l, Decimal& tipo, Decimal& cuota) {
  cuota = Decimal();
  for (const auto& x : l) cuota += x.nCuota;
  tipo = l.size() == 1 ? l[0].nTipo : Decimal();
}

std::string tagDeModo(int modo) {
  if (modo == 2 || modo == 3 || modo == 6) return "NFACTCAMI";
  if (modo == 4) return "NFACTRUTA";
  return "NFACTURA";
}

}  // namespace

int ModoFacturacion(const std::string& facturas) {
  const std::string t = Trim(facturas);
  if (t.size() == 1 && t[0] >= '1' && t[0] <= '6') return t[0] - '0';
  return 0;
}

TotalesFactura CalcularTotales(int modo, const std::vector<NotaFactura>& notas, const std::string& monedaLocal) {
  TotalesFactura t;
  std::map<Decimal, Decimal> basesIva, basesIrpf;
  for (size_t i = 0; i < notas.size(); ++i) {
    const NotaFactura& n = notas[i];
    const Decimal bruto = (n.nUnds * n.nPrecio).round(2);
    t.nDtos += (bruto * n.nDto / kCien).round(2);
    t.nBase += n.nBase;
    porTipo(basesIva, n.nTipoIva, n.nBase);
    porTipo(basesIrpf, n.nTipoIrpf, n.nBase);
    if (modo == 3) {
      t.nImporte += n.nBase;
      if (i + 1 == notas.size())
        for (const Decimal& o : n.aOtrosImpresos) t.nImporte += o;
    } else if (modo == 4) {
      // One printed line per run of equal origin, destination and material; its gross
      // amount counts every charge of its notes and is rounded once.
      Decimal linea = n.nUnds * n.nPrecio + n.nOtros;
      while (i + 1 < notas.size() && notas[i + 1].cOrigen == n.cOrigen && notas[i + 1].cDestino == n.cDestino &&
             notas[i + 1].cMaterial == n.cMaterial) {
        const NotaFactura& s = notas[++i];
        linea += s.nUnds * s.nPrecio + s.nOtros;
        t.nDtos += ((s.nUnds * s.nPrecio).round(2) * s.nDto / kCien).round(2);
        t.nBase += s.nBase;
        porTipo(basesIva, s.nTipoIva, s.nBase);
        porTipo(basesIrpf, s.nTipoIrpf, s.nBase);
      }
      t.nImporte += linea.round(2);
    } else {
      t.nImporte += bruto;
      for (const Decimal& o : n.aOtrosImpresos) t.nImporte += o;
    }
  }
  t.nBase = t.nBase.round(2);
  t.aIva = lineas(basesIva, false);
  // A base without withholding is no withholding line.
  t.aIrpf = lineas(basesIrpf, true);
  cerrar(t.aIva, t.nTipoIva, t.nIva);
  cerrar(t.aIrpf, t.nTipoIrpf, t.nIrpf);
  t.nTotal = t.nBase + t.nIva - t.nIrpf;
  if (!notas.empty()) {
    const NotaFactura& u = notas.back();
    // Division by zero gives 0 (Decimal), as an exchange rate of 0 should.
    t.nCambio =
        Trim(u.cMoneda) == Trim(monedaLocal) ? (t.nTotal * u.nCambio).round(0) : (t.nTotal / u.nCambio).round(2);
  }
  return t;
}

std::string _MONEDA(data::TEmpresa& e, const std::string& pais) {
  auto t = e.GetTablas();
  return t->Seek("PA" + Pad(pais, 6)) ? t->GetText("MONEDA") : std::string(3, ' ');
}

std::optional<Factura> LeerFactura(data::TEmpresa& e, const std::string& serie, const std::string& periodo,
                                   const std::string& numero) {
  const std::string clave = Pad(serie, 3) + Pad(periodo, 2) + Pad(numero, 6);
  auto p = e.GetClone("PORTES", "NFACTURA");
  if (!p->Seek(clave, true) || p->GetText("SERIEF") + p->GetText("PFACTURA") + p->GetText("NFACTURA") != clave)
    return std::nullopt;
  Factura f;
  f.cSerie = Pad(serie, 3);
  f.cPeriodo = Pad(periodo, 2);
  f.cNumero = Pad(numero, 6);
  f.cCliente = p->GetText("CODCLI");
  auto c = e.GetClientes();
  ReglasPago& reglas = f.reglas;
  std::string fpagoCliente;
  if (c->Seek(f.cCliente)) {
    f.nModo = ModoFacturacion(c->GetText("FACTURAS"));
    reglas = LeerReglasPago(*c);
    fpagoCliente = c->GetText("FPAGO");
  }
  p->OrdSetFocus(tagDeModo(f.nModo));
  auto l = e.GetClone("LINEAS", "NUMERO");
  p->SetScope(clave);
  for (p->GoTop(); !p->Eof(); p->Skip()) {
    NotaFactura n;
    n.nRecno = p->Recno();
    n.cPAlbaran = p->GetText("PALBARAN");
    n.cNAlbaran = p->GetText("NALBARAN");
    n.cCodCli = p->GetText("CODCLI");
    n.cTipoAlba = p->GetText("TIPOALBA");
    n.cCamion = p->GetText("CAMION");
    n.cRemolque = p->GetText("REMOLQUE");
    n.cOrigen = p->GetText("ORIGEN");
    n.cDestino = p->GetText("DESTINO");
    n.cMaterial = p->GetText("MATERIAL");
    n.cFPago = p->GetText("FPAGO");
    n.cMoneda = p->GetText("MONEDA");
    n.cCartera = p->GetText("CARTERA");
    n.cConta = p->GetText("CONTA");
    n.dFAlbaran = p->GetDate("FALBARAN");
    n.nUnds = p->GetNumber("UNDS");
    n.nPrecio = p->GetNumber("PRECIO");
    n.nDto = p->GetNumber("DTO");
    n.nOtros = p->GetNumber("OTROS");
    n.nBase = p->GetNumber("BASE");
    n.nTipoIva = p->GetNumber("TIPOIVA");
    n.nTipoIrpf = p->GetNumber("TIPOIRPF");
    n.nTotal = p->GetNumber("TOTAL");
    n.nCambio = p->GetNumber("CAMBIO");
    if (!n.nOtros.isZero()) {
      l->SetScope("OC" + n.cPAlbaran + n.cNAlbaran);
      for (l->GoTop(); !l->Eof(); l->Skip())
        if (l->GetText("DESCRI").rfind('*', 0) != 0) n.aOtrosImpresos.push_back(l->GetNumber("IMPORTE"));
      l->ClearScope();
    }
    if (f.aNotas.empty()) {
      f.dFecha = p->GetDate("FFACTURA");
      f.cFPago = n.cFPago;
    }
    f.aNotas.push_back(std::move(n));
  }
  p->ClearScope();
  f.totales = CalcularTotales(f.nModo, f.aNotas, _MONEDA(e, "000"));
  f.formaPago = FormaPagoFactura(e, f.cFPago, fpagoCliente);
  f.vencimientos = CalcularVencimientos(reglas, f.formaPago, f.dFecha);
  return f;
}

std::string TextoVencimientos(const std::vector<Date>& fechas) {
  std::string s;
  for (const Date& d : fechas) s += d.toText() + "  ";
  s.resize(34, ' ');
  return s;
}

VariablesImpresion VariablesFactura(const Factura& f) {
  using engine::Value;
  const TotalesFactura& t = f.totales;
  VariablesImpresion v;
  v["XPIMPORTE"] = Value::text("@EZ 999,999.99");
  v["XPPRECIO"] = Value::text("@EZ 99,999.999");
  v["XDECS"] = Value::number(3);
  v["XDECSI"] = Value::number(2);
  v["XIMPORTE"] = Value::number(t.nImporte);
  v["XDTOS"] = Value::number(t.nDtos);
  v["XBASE"] = Value::number(t.nBase);
  v["XTIPOIVA"] = Value::number(t.nTipoIva);
  v["XIVA"] = Value::number(t.nIva);
  v["XTIPOIRPF"] = Value::number(t.nTipoIrpf);
  v["XIRPF"] = Value::number(t.nIrpf);
  v["XTOTAL"] = Value::number(t.nTotal);
  v["XEUROS"] = Value::number(0);
  v["XCAMBIO"] = Value::number(t.nCambio);
  v["XVTOS"] = Value::text(TextoVencimientos(f.vencimientos.aFechas));
  v["MFPAGO"] = Value::text(f.cFPago);
  v["XNIVAS"] = Value::number(static_cast<int64_t>(t.aIva.size()));
  for (size_t i = 0; i < t.aIva.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    v["XBASE" + n] = Value::number(t.aIva[i].nBase);
    v["XTIPOIVA" + n] = Value::number(t.aIva[i].nTipo);
    v["XIVA" + n] = Value::number(t.aIva[i].nCuota);
  }
  v["XNIRPFS"] = Value::number(static_cast<int64_t>(t.aIrpf.size()));
  for (size_t i = 0; i < t.aIrpf.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    v["XBASEIRPF" + n] = Value::number(t.aIrpf[i].nBase);
    v["XTIPOIRPF" + n] = Value::number(t.aIrpf[i].nTipo);
    v["XIRPF" + n] = Value::number(t.aIrpf[i].nCuota);
  }
  return v;
}

}  // namespace korvex::operations
