#include "operations/facturacion.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "core/ui.h"
#include "data/numbering.h"
#include "data/sql_historial.h"
#include "engine/table_error.h"
#include "operations/rules_util.h"

namespace korvex::operations {

using data::HistorialFacturas;
using data::LineaHistorial;
using engine::TDbf;

namespace {

constexpr long long kUltimoNumero = 999999;
const std::string kSinFactura(8, ' ');

std::string claveFactura(TDbf& p) { return p.GetText("SERIEF") + p.GetText("PFACTURA") + p.GetText("NFACTURA"); }
std::string textoAlbaran(const std::string& palb, const std::string& nalb) { return Trim(nalb) + "/" + Trim(palb); }

// One note waiting for its invoice number.
struct Pendiente {
  uint32_t nRecno = 0;
  std::string cPAlbaran, cNAlbaran, cCodCli, cTipoAlba, cCamion, cRemolque, cOrigen, cDestino, cMaterial;
  Date dFAlbaran;
};

Pendiente leerPendiente(TDbf& p) {
  return {p.Recno(),          p.GetText("PALBARAN"), p.GetText("NALBARAN"), p.GetText("CODCLI"),
          p.GetText("TIPOALBA"), p.GetText("CAMION"), p.GetText("REMOLQUE"), p.GetText("ORIGEN"),
          p.GetText("DESTINO"),  p.GetText("MATERIAL"), p.GetDate("FALBARAN")};
}

std::vector<std::string> albaranes(const std::vector<Pendiente>& g) {
  std::vector<std::string> out;
  for (const auto& n : g) out.push_back(textoAlbaran(n.cPAlbaran, n.cNAlbaran));
  return out;
}

// The groups of one client's notes by his mode, each in the order its invoice prints.
std::vector<std::vector<Pendiente>> agrupar(int modo, std::vector<Pendiente> notas) {
  std::vector<std::vector<Pendiente>> grupos;
  if (modo == 0 || notas.empty()) return grupos;
  if (modo == 5) {
    for (auto& n : notas) grupos.push_back({n});
    return grupos;
  }
  auto orden = [modo](const Pendiente& n) {
    if (modo == 2 || modo == 3 || modo == 6)
      return std::make_tuple(n.cTipoAlba, n.cCamion + n.cRemolque, std::string(), n.dFAlbaran);
    if (modo == 4) return std::make_tuple(n.cTipoAlba, n.cOrigen + n.cDestino, n.cMaterial, n.dFAlbaran);
    return std::make_tuple(n.cTipoAlba, std::string(), std::string(), n.dFAlbaran);
  };
  auto grupo = [modo](const Pendiente& n) {
    if (modo == 2 || modo == 3) return n.cTipoAlba + n.cCamion;
    if (modo == 6) return n.cTipoAlba + n.cCamion + n.cRemolque;
    return n.cTipoAlba;
  };
  std::stable_sort(notas.begin(), notas.end(),
                   [&](const Pendiente& a, const Pendiente& b) { return orden(a) < orden(b); });
  for (auto& n : notas) {
    if (grupos.empty() || grupo(grupos.back().front()) != grupo(n)) grupos.emplace_back();
    grupos.back().push_back(std::move(n));
  }
  return grupos;
}

enum class Fallo { kNinguno, kGrupo, kSerie, kFin };

struct Emision {
  Fallo fallo = Fallo::kNinguno;
  std::string cMotivo;
  ClaveFactura clave;
};

// Numbers and stamps one invoice. Preconditions: `p` may write every note of `notas`
// (file lock, or record locks held by the caller) and they were read uninvoiced under
// that right. `numero` empty: the counter's next number; else that number, raising the
// counter when it passes it. `libre`: the number must not be in use yet.
Emision emitir(data::TEmpresa& e, TDbf& p, HistorialFacturas& h, int64_t idProc, const std::string& serie,
               const std::string& periodoPedido, const std::string& numeroPedido, bool libre,
               const std::vector<Pendiente>& notas, const Date& emision) {
  Emision r;
  auto tablas = e.GetTablas();
  const std::string claveSerie = "SF" + Pad(serie, 6);
  if (!tablas->Seek(claveSerie)) {
    r.fallo = Fallo::kSerie;
    r.cMotivo = "No existe la serie de facturas " + Trim(serie) + ".";
    return r;
  }
  HeldLocks lockSerie(*tablas);
  if (!lockSerie.Lock(tablas->Recno(), claveSerie)) {
    r.fallo = Fallo::kFin;
    r.cMotivo = "La serie de facturas " + Trim(serie) + " está bloqueada por otro usuario.";
    return r;
  }
  const std::string periodoSerie = tablas->GetText("PFACTURA");
  const std::string numeroSerie = tablas->GetText("NFACTURA");
  const long long ultimo = data::CodeValue(numeroSerie);
  std::string periodo = periodoSerie, numero;
  if (numeroPedido.empty()) {
    if (ultimo >= kUltimoNumero) {
      r.fallo = Fallo::kSerie;
      r.cMotivo = "La serie de facturas " + Trim(serie) + " ha llegado a la factura 999999 del periodo " +
                  Trim(periodoSerie) + ". Cambie el periodo de la serie.";
      return r;
    }
    numero = data::ZeroFilled(ultimo + 1, 6);
  } else {
    periodo = Pad(periodoPedido, 2);
    numero = Pad(numeroPedido, 6);
  }
  r.clave = {Pad(serie, 3), periodo, numero};
  const std::string clave = Pad(serie, 3) + periodo + numero;
  if (libre) {
    auto chk = e.GetClone("PORTES", "NFACTURA");
    if (chk->Seek(clave, true) && claveFactura(*chk) == clave) {
      r.fallo = numeroPedido.empty() ? Fallo::kSerie : Fallo::kGrupo;
      r.cMotivo = "La factura " + Trim(numero) + "/" + Trim(periodo) + " de la serie " + Trim(serie) +
                  " ya existe.";
      return r;
    }
  }
  // The counter only moves up: to the new number, unless it already is past it.
  const bool subir = numeroPedido.empty() || periodoSerie + numeroSerie < periodo + numero;

  std::vector<uint32_t> sellados;
  bool contadorEscrito = false;
  auto deshacer = [&] {
    try {
      for (uint32_t rec : sellados) {
        p.Goto(rec);
        p.PutText("PFACTURA", "");
        p.PutText("NFACTURA", "");
        p.PutDate("FFACTURA", Date());
      }
      p.Commit();
    } catch (const engine::EngineError&) {
    }
    try {
      if (contadorEscrito) {
        tablas->Goto(lockSerie.records().front());
        tablas->PutText("NFACTURA", numeroSerie);
        tablas->Commit();
      }
    } catch (const engine::EngineError&) {
    }
    (void)h.Rollback();
  };
  try {
    if (Status s = h.Begin(); !s) {
      r.fallo = Fallo::kFin;
      r.cMotivo = s.message();
      return r;
    }
    for (const Pendiente& n : notas) {
      p.Goto(n.nRecno);
      sellados.push_back(n.nRecno);
      p.PutText("PFACTURA", periodo);
      p.PutText("NFACTURA", numero);
      p.PutDate("FFACTURA", emision);
      LineaHistorial l;
      l.cNPorte = n.cNAlbaran;
      l.cPPorte = n.cPAlbaran;
      l.cSerief = Pad(serie, 3);
      l.cNFactura = numero;
      l.cPFactura = periodo;
      l.dFFactura = emision;
      l.cCodCli = n.cCodCli;
      if (Status s = h.AnadirLinea(idProc, l); !s) throw engine::EngineError("SQL", 0, 0, s.message(), "");
    }
    p.Commit();
    if (subir) {
      tablas->Goto(lockSerie.records().front());
      contadorEscrito = true;
      tablas->PutText("NFACTURA", numero);
      tablas->Commit();
    }
    if (Status s = h.SumarFacturas(idProc); !s) throw engine::EngineError("SQL", 0, 0, s.message(), "");
    if (Status s = h.Commit(); !s) throw engine::EngineError("SQL", 0, 0, s.message(), "");
  } catch (const engine::EngineError& err) {
    deshacer();
    r.fallo = Fallo::kFin;
    r.cMotivo = std::string("No se pudo grabar la factura: ") + err.what();
  }
  return r;
}

// Opens the history for writing; the message when it cannot.
std::string prepararHistorial(data::TEmpresa& e) {
  if (!e.oDB || !e.oDB->Connected()) return "La base de datos de la empresa no está abierta.";
  HistorialFacturas h(*e.oDB);
  if (Status s = h.Preparar(); !s) return s.message();
  return "";
}

bool imprimirHecha(data::TEmpresa& e, const ClaveFactura& k, const ImprimirFactura& imprimir) {
  if (!imprimir) return true;
  auto f = LeerFactura(e, k.cSerie, k.cPeriodo, k.cNumero);
  return !f || imprimir(*f);
}

}  // namespace

std::string ClaveFactura::Texto() const {
  return Trim(cNumero) + "/" + Trim(cPeriodo) + " (serie " + Trim(cSerie) + ")";
}

std::optional<ContadorSerie> LeerContador(data::TEmpresa& e, const std::string& serie) {
  auto t = e.GetTablas();
  if (!t->Seek("SF" + Pad(serie, 6))) return std::nullopt;
  return ContadorSerie{t->GetText("PFACTURA"), t->GetText("NFACTURA")};
}

ResultadoFacturacion FacturarPortes(data::TEmpresa& e, const ParamsFacturar& prm, data::ProgressSink* sink,
                                    const ImprimirFactura& imprimir) {
  ResultadoFacturacion res;
  data::NullProgress nada;
  data::ProgressSink& progreso = sink ? *sink : nada;
  if (std::string m = prepararHistorial(e); !m.empty()) {
    res.cError = m;
    return res;
  }
  auto p = e.GetClone("PORTES", "NFACTURA");
  if (!p || !p->FileLock()) {
    res.cError = "No se puede bloquear el fichero de portes: no se ha facturado nada.";
    return res;
  }
  HistorialFacturas h(*e.oDB);
  auto id = h.NuevoProceso("Facturar albaranes");
  if (!id) {
    p->FileUnlock();
    res.cError = id.status().message();
    return res;
  }
  res.lHecho = true;
  res.nIdHistorial = *id;
  auto clientes = e.GetClientes();

  const std::string deCli = Pad(prm.cDeCliente, 6), aCli = Pad(prm.cACliente, 6);
  const std::string deAlb = Pad(prm.cDePeriodo, 2) + Pad(prm.cDeAlbaran, 6);
  const std::string aAlb = Pad(prm.cAPeriodo, 2) + Pad(prm.cAAlbaran, 6);
  auto dentro = [&](TDbf& t) {
    const std::string alb = t.GetText("PALBARAN") + t.GetText("NALBARAN");
    if (alb < deAlb || alb > aAlb) return false;
    const Date f = t.GetDate("FALBARAN");
    if (!prm.dDeFecha.isEmpty() && f < prm.dDeFecha) return false;
    if (!prm.dAFecha.isEmpty() && f > prm.dAFecha) return false;
    return true;
  };

  long long s = std::max(0LL, data::CodeValue(prm.cDeSerie));
  const long long hasta = std::min(999LL, Trim(prm.cASerie).empty() ? 999LL : data::CodeValue(prm.cASerie));
  int clientesHechos = 0;
  try {
    while (s <= hasta) {
      p->Seek(data::ZeroFilled(s, 3).empty() ? "000" + kSinFactura + deCli
                                             : data::ZeroFilled(s, 3) + kSinFactura + deCli,
              true);
      if (p->Eof()) break;
      const std::string serie = p->GetText("SERIEF");
      const long long n = data::CodeValue(serie);
      if (n > hasta || Trim(serie) > Trim(data::ZeroFilled(hasta, 3))) break;
      const std::string tope = serie + kSinFactura + aCli;
      bool saltarSerie = false;
      while (!p->Eof() && !saltarSerie && claveFactura(*p) + p->GetText("CODCLI") <= tope) {
        if (p->GetText("SERIEF") != serie || !Blank(p->GetText("PFACTURA") + p->GetText("NFACTURA"))) break;
        const std::string c = p->GetText("CODCLI");
        if (c < deCli) {
          p->Seek(serie + kSinFactura + deCli, true);
          continue;
        }
        // The client's uninvoiced notes of this series, and the note after them.
        std::vector<Pendiente> notas;
        for (; !p->Eof() && p->GetText("SERIEF") == serie && Blank(p->GetText("PFACTURA") + p->GetText("NFACTURA")) &&
               p->GetText("CODCLI") == c;
             p->Skip())
          if (dentro(*p)) notas.push_back(leerPendiente(*p));
        const uint32_t siguiente = p->Eof() ? 0 : p->Recno();
        const int modo = clientes->Seek(c) ? ModoFacturacion(clientes->GetText("FACTURAS")) : 0;
        for (const auto& g : agrupar(modo, std::move(notas))) {
          Emision em = emitir(e, *p, h, *id, serie, "", "", true, g, prm.dEmision);
          if (em.fallo != Fallo::kNinguno) {
            res.aRechazos.push_back({serie, c, albaranes(g), em.cMotivo});
            if (em.fallo == Fallo::kFin) {
              res.cError = em.cMotivo;
              throw Fallo::kFin;
            }
            if (em.fallo == Fallo::kSerie) {
              saltarSerie = true;
              break;
            }
            continue;
          }
          res.aFacturas.push_back({em.clave, c, static_cast<int>(g.size())});
          if (!imprimirHecha(e, em.clave, imprimir)) {
            res.cError = "Se ha interrumpido la impresión de las facturas.";
            throw Fallo::kFin;
          }
        }
        progreso.progress(++clientesHechos, 0);
        if (siguiente == 0) break;
        p->Goto(siguiente);
      }
      s = std::max(s, n) + 1;
    }
  } catch (Fallo) {
  } catch (const engine::EngineError& err) {
    res.cError = err.what();
  }
  p->FileUnlock();
  return res;
}

}  // namespace korvex::operations
