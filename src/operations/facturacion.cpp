#include "operations/facturacion.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "core/ui.h"
#include "data/numbering.h"
#include "data/sql_historial.h"
#include "engine/table_error.h"
#include "invoicing/verifactu_config.h"
#include "operations/rules_util.h"
#include "operations/verifactu_facturas.h"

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
  return {p.Recno(),
          p.GetText("PALBARAN"),
          p.GetText("NALBARAN"),
          p.GetText("CODCLI"),
          p.GetText("TIPOALBA"),
          p.GetText("CAMION"),
          p.GetText("REMOLQUE"),
          p.GetText("ORIGEN"),
          p.GetText("DESTINO"),
          p.GetText("MATERIAL"),
          p.GetDate("FALBARAN")};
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
// `serieBloqueada`: the series record, locked by the caller and current (one invoice
// per note checks all its numbers under one lock); else the lock is taken here.
Emision emitir(data::TEmpresa& e, TDbf& p, HistorialFacturas& h, int64_t idProc, const std::string& serie,
               const std::string& periodoPedido, const std::string& numeroPedido, bool libre,
               const std::vector<Pendiente>& notas, const Date& emision, const invoicing::AjustesVerifactu& ajustes,
               TDbf* serieBloqueada = nullptr, bool sincronizar = true) {
  Emision r;
  std::unique_ptr<TDbf> propia;
  TDbf* tablas = serieBloqueada;
  std::optional<HeldLocks> lockSerie;
  uint32_t recSerie = 0;
  if (tablas == nullptr) {
    propia = e.GetTablas();
    tablas = propia.get();
    const std::string claveSerie = "SF" + Pad(serie, 6);
    if (!tablas->Seek(claveSerie)) {
      r.fallo = Fallo::kSerie;
      r.cMotivo = "No existe la serie de facturas " + Trim(serie) + ".";
      return r;
    }
    lockSerie.emplace(*tablas);
    if (!lockSerie->Lock(tablas->Recno(), claveSerie)) {
      r.fallo = Fallo::kFin;
      r.cMotivo = "La serie de facturas " + Trim(serie) + " está bloqueada por otro usuario.";
      return r;
    }
  }
  recSerie = tablas->Recno();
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
      r.cMotivo = "La factura " + Trim(numero) + "/" + Trim(periodo) + " de la serie " + Trim(serie) + " ya existe.";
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
        tablas->Goto(recSerie);
        tablas->PutText("NFACTURA", numeroSerie);
        tablas->PutText("PFACTURA", periodoSerie);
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
    // Moving the cursor writes the last note; a run puts its tables on disk once at
    // its end rather than once per invoice.
    if (sincronizar)
      p.Commit();
    else
      p.Goto(p.Recno());
    if (subir) {
      tablas->Goto(recSerie);
      contadorEscrito = true;
      tablas->PutText("NFACTURA", numero);
      // A typed number of a later period moves the series on to that period.
      tablas->PutText("PFACTURA", periodo);
      if (sincronizar)
        tablas->Commit();
      else
        tablas->Goto(recSerie);
    }
    // The invoice's record, in the same transaction: without it the invoice is not issued.
    bool rechazada = false;
    if (Status s = RegistrarCambioFactura(e, ajustes, serie, periodo, numero, &rechazada); !s) {
      if (!rechazada) throw engine::EngineError("SQL", 0, 0, s.message(), "");
      deshacer();
      r.fallo = Fallo::kGrupo;
      r.cMotivo = s.message();
      return r;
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

// Opens the history for writing and reads the settings of the invoicing records; the
// message when it cannot.
std::string prepararHistorial(data::TEmpresa& e, invoicing::AjustesVerifactu* ajustes = nullptr) {
  if (!e.oDB || !e.oDB->Connected()) return "La base de datos de la empresa no está abierta.";
  HistorialFacturas h(*e.oDB);
  if (Status s = h.Preparar(); !s) return s.message();
  if (ajustes) {
    auto a = invoicing::LeerAjustes(*e.oDB);
    if (!a) return a.message();
    *ajustes = *a;
  }
  return "";
}

// The receivables of an invoice (found by the client's portfolio order).
struct EfectosDeFactura {
  std::vector<uint32_t> aRecnos;
  bool lRemesados = false;
};
EfectosDeFactura efectosDe(data::TEmpresa& e, const std::string& cliente, const std::string& clave) {
  EfectosDeFactura r;
  auto c = e.GetClone("CARTER", "LIBR_VTO");
  c->SetScope("CCL" + Pad(cliente, 6));
  for (c->GoTop(); !c->Eof(); c->Skip()) {
    if (c->GetText("SERIEF") + c->GetText("PFACTURA") + c->GetText("NFACTURA") != clave) continue;
    r.aRecnos.push_back(c->Recno());
    if (!Blank(c->GetText("NREMESA"))) r.lRemesados = true;
  }
  c->ClearScope();
  return r;
}

// The checks before an invoice with receivables or a posting is changed: remitted
// receivables refuse it (the message); otherwise the user confirms. "" to go on.
std::string confirmarCartera(data::TEmpresa& e, const std::string& cliente, const std::string& clave, bool conCartera,
                             bool contabilizada, const std::string& accion, EfectosDeFactura* efectos) {
  *efectos = {};
  if (!conCartera && !contabilizada) return "";
  if (conCartera) *efectos = efectosDe(e, cliente, clave);
  const std::string texto =
      Trim(clave.substr(5, 6)) + "/" + clave.substr(3, 2) + " de la serie " + Trim(clave.substr(0, 3));
  if (efectos->lRemesados) return "La factura " + texto + " tiene efectos remesados: no se puede " + accion + ".";
  std::string aviso = "La factura " + texto;
  aviso += conCartera && contabilizada ? " tiene cartera generada y está contabilizada."
           : conCartera                ? " tiene cartera generada."
                                       : " está contabilizada.";
  if (conCartera) aviso += "\r\nSus efectos pendientes se borrarán.";
  if (!ui().noYes(aviso + "\r\n\r\n¿Desea continuar?"))
    return "No se ha confirmado el cambio de la factura " + texto + ".";
  return "";
}

// Deletes receivables (locked one by one); false when one could not be locked.
bool borrarEfectos(data::TEmpresa& e, const std::vector<uint32_t>& recnos) {
  if (recnos.empty()) return true;
  auto c = e.GetCartera();
  HeldLocks locks(*c);
  for (uint32_t r : recnos)
    if (!locks.Lock(r)) return false;
  for (uint32_t r : recnos) {
    c->Goto(r);
    c->Delete();
  }
  c->Commit();
  return true;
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
  if (prm.dEmision.isEmpty()) {
    res.cError = "Indique la fecha de emisión de las facturas.";
    return res;
  }
  invoicing::AjustesVerifactu ajustes;
  if (std::string m = prepararHistorial(e, &ajustes); !m.empty()) {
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
  // Each invoice is its own transaction, but waiting for the disk after each of
  // thousands of them made a monthly run take minutes: the commits reach the system at
  // once (a crash of the program loses none) and the disk at the end of the run.
  const auto sincronia = e.oDB->QueryValue("PRAGMA synchronous");
  (void)e.oDB->Execute("PRAGMA synchronous=OFF");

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
      p->Seek(
          data::ZeroFilled(s, 3).empty() ? "000" + kSinFactura + deCli : data::ZeroFilled(s, 3) + kSinFactura + deCli,
          true);
      if (p->Eof()) break;
      const std::string serie = p->GetText("SERIEF");
      const long long n = data::CodeValue(serie);
      if (n > hasta || Trim(serie) > Trim(data::ZeroFilled(hasta, 3))) break;
      const std::string tope = serie + kSinFactura + aCli;
      // Set when the series can number nothing more in this run: its later groups are
      // reported with the same reason.
      std::string motivoSerie;
      while (!p->Eof() && claveFactura(*p) + p->GetText("CODCLI") <= tope) {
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
          if (!motivoSerie.empty()) {
            res.aRechazos.push_back({serie, c, albaranes(g), motivoSerie});
            continue;
          }
          Emision em = emitir(e, *p, h, *id, serie, "", "", true, g, prm.dEmision, ajustes, nullptr, false);
          if (em.fallo != Fallo::kNinguno) {
            res.aRechazos.push_back({serie, c, albaranes(g), em.cMotivo});
            if (em.fallo == Fallo::kFin) {
              res.cError = em.cMotivo;
              throw Fallo::kFin;
            }
            if (em.fallo == Fallo::kSerie) motivoSerie = em.cMotivo;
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
  (void)e.oDB->Execute("PRAGMA synchronous=" + std::to_string(sincronia ? sincronia->toInt() : 2));
  try {
    p->Commit();
    auto t = e.GetTablas();
    t->Commit();
  } catch (const engine::EngineError& err) {
    if (res.cError.empty()) res.cError = err.what();
  }
  (void)h.SumarFacturas(*id, 0);  // a synced commit: the whole history reaches the disk
  p->FileUnlock();
  return res;
}

// ---- Direct invoices ----

EstadoNumero ComprobarNumeroFactura(data::TEmpresa& e, const std::string& serie, const std::string& periodo,
                                    const std::string& numero) {
  EstadoNumero r;
  const std::string clave = Pad(serie, 3) + Pad(periodo, 2) + Pad(numero, 6);
  auto p = e.GetClone("PORTES", "NFACTURA");
  if (p->Seek(clave, true) && claveFactura(*p) == clave) {
    r.lExiste = true;
    r.cCliente = p->GetText("CODCLI");
    r.dFecha = p->GetDate("FFACTURA");
  }
  if (auto c = LeerContador(e, serie))
    r.lCorrelativo =
        Pad(periodo, 2) + Pad(numero, 6) <= c->cPeriodo + data::ZeroFilled(data::CodeValue(c->cNumero) + 1, 6);
  return r;
}

ResultadoFacturacion FacturarDirecta(data::TEmpresa& e, const ParamsDirecta& prm, const ImprimirFactura& imprimir) {
  ResultadoFacturacion res;
  const std::string serie = Pad(prm.cSerie, 3);
  if (Blank(prm.cSerie) || Blank(prm.cPeriodo) || Blank(prm.cNumero) || data::CodeValue(prm.cNumero) <= 0) {
    res.cError = "Indique la serie, el número y el periodo de la factura.";
    return res;
  }
  if (prm.dEmision.isEmpty()) {
    res.cError = "Indique la fecha de emisión de las facturas.";
    return res;
  }
  if (!LeerContador(e, serie)) {
    res.cError = "No existe la serie de facturas " + Trim(serie) + ".";
    return res;
  }
  invoicing::AjustesVerifactu ajustes;
  if (std::string m = prepararHistorial(e, &ajustes); !m.empty()) {
    res.cError = m;
    return res;
  }
  auto p = e.GetClone("PORTES", "NALBARAN");
  HeldLocks locks(*p);
  // Each note is checked again under its lock: another workstation may have invoiced it.
  std::vector<Pendiente> notas;
  auto rechazar = [&](const std::string& alb, const std::string& cli, const std::string& motivo) {
    res.aRechazos.push_back({serie, cli, {alb}, motivo});
  };
  for (const std::string& a : prm.aAlbaranes) {
    const std::string k = Pad(a.substr(0, std::min<size_t>(2, a.size())), 2) + Pad(a.size() > 2 ? a.substr(2) : "", 6);
    const std::string texto = textoAlbaran(k.substr(0, 2), k.substr(2));
    if (!p->Seek(k)) {
      rechazar(texto, "", "No se encuentra el albarán");
      continue;
    }
    if (!locks.Lock(p->Recno(), k)) {
      rechazar(texto, p->GetText("CODCLI"), "El albarán está bloqueado por otro usuario.");
      continue;
    }
    if (!Blank(p->GetText("PFACTURA") + p->GetText("NFACTURA"))) {
      rechazar(texto, p->GetText("CODCLI"), "El albarán ya está facturado");
      continue;
    }
    if (p->GetText("SERIEF") != serie) {
      rechazar(texto, p->GetText("CODCLI"), "El albarán pertenece a otra serie de facturas");
      continue;
    }
    if (!notas.empty() && !prm.lUnaPorPorte && p->GetText("CODCLI") != notas.front().cCodCli) {
      rechazar(texto, p->GetText("CODCLI"), "El albarán es de otro cliente que la factura.");
      continue;
    }
    notas.push_back(leerPendiente(*p));
  }
  if (notas.empty()) {
    res.cError = "No hay portes para facturar con ese rango.";
    return res;
  }
  HistorialFacturas h(*e.oDB);
  auto id = h.NuevoProceso(prm.cDescripcion);
  if (!id) {
    res.cError = id.status().message();
    return res;
  }
  res.lHecho = true;
  res.nIdHistorial = *id;
  const std::string periodo = Pad(prm.cPeriodo, 2);
  const long long primero = data::CodeValue(prm.cNumero);

  if (!prm.lUnaPorPorte) {
    const std::string numero = data::ZeroFilled(primero, 6);
    const std::string clave = serie + periodo + numero;
    Date fecha = prm.dEmision;
    // A note joins an existing invoice only with that invoice's client, and keeps its date.
    const EstadoNumero est = ComprobarNumeroFactura(e, serie, periodo, numero);
    if (est.lExiste) {
      if (est.cCliente != notas.front().cCodCli) {
        for (const auto& n : notas)
          rechazar(textoAlbaran(n.cPAlbaran, n.cNAlbaran), n.cCodCli, "La factura existente es de otro cliente.");
        return res;
      }
      fecha = est.dFecha;
      auto f = LeerFactura(e, serie, periodo, numero);
      bool conCartera = false, conta = false;
      for (const auto& n : f->aNotas) {
        conCartera |= n.cCartera == "S";
        conta |= n.cConta == "S";
      }
      EfectosDeFactura ef;
      if (std::string m = confirmarCartera(e, est.cCliente, clave, conCartera, conta, "ampliar", &ef); !m.empty()) {
        for (const auto& n : notas) rechazar(textoAlbaran(n.cPAlbaran, n.cNAlbaran), n.cCodCli, m);
        return res;
      }
      // Its receivables no longer match the invoice: they go, to be generated again.
      if (!borrarEfectos(e, ef.aRecnos)) {
        res.cError = "No se pueden borrar los efectos de la factura.";
        return res;
      }
      if (conCartera) {
        for (const auto& n : f->aNotas) {
          if (!locks.Lock(n.nRecno)) continue;
          p->PutText("CARTERA", "");
        }
        p->Commit();
      }
    }
    Emision em = emitir(e, *p, h, *id, serie, periodo, numero, false, notas, fecha, ajustes);
    if (em.fallo != Fallo::kNinguno) {
      res.aRechazos.push_back({serie, notas.front().cCodCli, albaranes(notas), em.cMotivo});
      res.cError = em.cMotivo;
      return res;
    }
    res.aFacturas.push_back({em.clave, notas.front().cCodCli, static_cast<int>(notas.size())});
    if (!imprimirHecha(e, em.clave, imprimir)) res.cError = "Se ha interrumpido la impresión de las facturas.";
    return res;
  }

  // One invoice per note: every number is checked free under the series lock first.
  auto tablas = e.GetTablas();
  const std::string claveSerie = "SF" + Pad(serie, 6);
  HeldLocks lockSerie(*tablas);
  if (!tablas->Seek(claveSerie) || !lockSerie.Lock(tablas->Recno(), claveSerie)) {
    res.cError = "La serie de facturas " + Trim(serie) + " está bloqueada por otro usuario.";
    for (const auto& n : notas) rechazar(textoAlbaran(n.cPAlbaran, n.cNAlbaran), n.cCodCli, res.cError);
    return res;
  }
  if (primero + static_cast<long long>(notas.size()) - 1 > kUltimoNumero) {
    res.cError = "Los números de factura no pueden pasar de 999999.";
    return res;
  }
  for (size_t i = 0; i < notas.size(); ++i) {
    const std::string numero = data::ZeroFilled(primero + static_cast<long long>(i), 6);
    if (ComprobarNumeroFactura(e, serie, periodo, numero).lExiste) {
      res.cError = "La factura " + Trim(numero) + "/" + Trim(periodo) + " de la serie " + Trim(serie) +
                   " ya existe: no se ha facturado ningún albarán.";
      return res;
    }
  }
  for (size_t i = 0; i < notas.size(); ++i) {
    const std::string numero = data::ZeroFilled(primero + static_cast<long long>(i), 6);
    tablas->Goto(lockSerie.records().front());
    Emision em =
        emitir(e, *p, h, *id, serie, periodo, numero, false, {notas[i]}, prm.dEmision, ajustes, tablas.get());
    if (em.fallo != Fallo::kNinguno) {
      res.aRechazos.push_back({serie, notas[i].cCodCli, albaranes({notas[i]}), em.cMotivo});
      res.cError = em.cMotivo;
      return res;
    }
    res.aFacturas.push_back({em.clave, notas[i].cCodCli, 1});
    if (!imprimirHecha(e, em.clave, imprimir)) {
      res.cError = "Se ha interrumpido la impresión de las facturas.";
      return res;
    }
  }
  return res;
}

std::vector<std::array<std::string, 4>> DetallesHistorial(const std::vector<data::LineaHistorial>& lineas) {
  std::vector<std::array<std::string, 4>> out;
  std::string anterior;
  for (const auto& l : lineas) {
    const std::string factura = l.cNFactura + "/" + l.cPFactura;
    const bool repetida = !out.empty() && l.cSerief + factura == anterior;
    anterior = l.cSerief + factura;
    if (repetida)
      out.push_back({"", "", "", l.cNPorte + "/" + l.cPPorte});
    else
      out.push_back({l.cSerief, factura, l.dFFactura.toText(), l.cNPorte + "/" + l.cPPorte});
  }
  return out;
}

// ---- Ranges ----

std::string ValidarRango(const RangoFacturas& r) {
  if (Blank(r.cSerie) || Blank(r.cDePeriodo) || Blank(r.cDeNumero) || Blank(r.cAPeriodo) || Blank(r.cANumero))
    return "Indique la serie y las facturas desde y hasta (número y periodo).";
  return "";
}

namespace {
std::string inferior(const RangoFacturas& r) { return Pad(r.cSerie, 3) + Pad(r.cDePeriodo, 2) + Pad(r.cDeNumero, 6); }
std::string superior(const RangoFacturas& r) { return Pad(r.cSerie, 3) + Pad(r.cAPeriodo, 2) + Pad(r.cANumero, 6); }
}  // namespace

Result<std::vector<ClaveFactura>> FacturasEnRango(data::TEmpresa& e, const RangoFacturas& r) {
  if (std::string m = ValidarRango(r); !m.empty()) return Status::error(m);
  std::vector<ClaveFactura> out;
  auto p = e.GetClone("PORTES", "NFACTURA");
  const std::string hasta = superior(r);
  p->SetScope(Pad(r.cSerie, 3));
  std::string ultima;
  for (p->Seek(inferior(r), true); !p->Eof(); p->Skip()) {
    const std::string k = claveFactura(*p);
    if (k > hasta) break;
    if (k == ultima || Blank(k.substr(3))) continue;
    ultima = k;
    out.push_back({k.substr(0, 3), k.substr(3, 2), k.substr(5, 6)});
  }
  p->ClearScope();
  return out;
}

namespace {

// The counter after a deletion: the last note of the series gives it, when its period
// is the series' current one (or the series has no invoice left).
void repararContador(data::TEmpresa& e, const std::string& serie) {
  auto p = e.GetClone("PORTES", "NFACTURA");
  p->SetScope(Pad(serie, 3));
  p->GoBottom();
  const std::string l = p->Eof() ? kSinFactura : p->GetText("NFACTURA") + p->GetText("PFACTURA");
  p->ClearScope();
  auto t = e.GetTablas();
  const std::string claveSerie = "SF" + Pad(serie, 6);
  if (!t->Seek(claveSerie)) return;
  if (!(t->GetText("PFACTURA") == l.substr(6, 2) || Blank(l))) return;
  HeldLocks lock(*t);
  if (!lock.Lock(t->Recno(), claveSerie)) return;
  t->PutText("NFACTURA", l.substr(0, 6));
  t->Commit();
}

}  // namespace

ResultadoEliminar EliminarFacturas(data::TEmpresa& e, const RangoFacturas& r, data::ProgressSink* sink) {
  ResultadoEliminar res;
  if (std::string m = ValidarRango(r); !m.empty()) {
    res.cError = m;
    return res;
  }
  invoicing::AjustesVerifactu ajustes;
  if (std::string m = prepararHistorial(e, &ajustes); !m.empty()) {
    res.cError = m;
    return res;
  }
  auto p = e.GetClone("PORTES", "NFACTURA");
  if (!p || !p->FileLock()) {
    res.cError = "No se puede bloquear el fichero de portes: no se ha eliminado nada.";
    return res;
  }
  HistorialFacturas h(*e.oDB);
  auto id = h.NuevoProceso("Eliminar facturas. Serie: " + Pad(r.cSerie, 3) + " Desde: " + Pad(r.cDeNumero, 6) + "/" +
                           Pad(r.cDePeriodo, 2) + " Hasta: " + Pad(r.cANumero, 6) + "/" + Pad(r.cAPeriodo, 2));
  if (!id) {
    p->FileUnlock();
    res.cError = id.status().message();
    return res;
  }
  res.lHecho = true;
  res.nIdHistorial = *id;
  auto lista = FacturasEnRango(e, r);
  int hechas = 0;
  try {
    for (const ClaveFactura& k : lista ? *lista : std::vector<ClaveFactura>{}) {
      if (sink) sink->progress(++hechas, static_cast<int>(lista->size()));
      const std::string clave = k.cSerie + k.cPeriodo + k.cNumero;
      struct Nota {
        uint32_t rec;
        std::string palb, nalb, cli, cartera;
        Date ffact;
      };
      std::vector<Nota> notas;
      bool conCartera = false, conta = false;
      p->SetScope(clave);
      for (p->GoTop(); !p->Eof(); p->Skip()) {
        notas.push_back({p->Recno(), p->GetText("PALBARAN"), p->GetText("NALBARAN"), p->GetText("CODCLI"),
                         p->GetText("CARTERA"), p->GetDate("FFACTURA")});
        conCartera |= p->GetText("CARTERA") == "S";
        conta |= p->GetText("CONTA") == "S";
      }
      p->ClearScope();
      if (notas.empty()) continue;
      EfectosDeFactura ef;
      if (std::string m = confirmarCartera(e, notas.front().cli, clave, conCartera, conta, "eliminar", &ef);
          !m.empty()) {
        res.aRechazadas.push_back({k, m});
        continue;
      }
      if (Status s = h.Begin(); !s) throw engine::EngineError("SQL", 0, 0, s.message(), "");
      std::vector<uint32_t> escritas;
      try {
        for (const Nota& n : notas) {
          LineaHistorial l;
          l.cNPorte = n.nalb;
          l.cPPorte = n.palb;
          l.cSerief = k.cSerie;
          l.cNFactura = k.cNumero;
          l.cPFactura = k.cPeriodo;
          l.dFFactura = n.ffact;
          l.lBorrar = true;
          l.cCodCli = n.cli;
          if (Status s = h.AnadirLinea(*id, l); !s) throw engine::EngineError("SQL", 0, 0, s.message(), "");
          p->Goto(n.rec);
          escritas.push_back(n.rec);
          p->PutText("PFACTURA", "");
          p->PutText("NFACTURA", "");
          p->PutDate("FFACTURA", Date());
          if (conCartera) p->PutText("CARTERA", "");
        }
        p->Commit();
        // Its cancellation record, in the same transaction as the history.
        if (Status s = RegistrarCambioFactura(e, ajustes, k.cSerie, k.cPeriodo, k.cNumero); !s)
          throw engine::EngineError("SQL", 0, 0, s.message(), "");
        if (!borrarEfectos(e, ef.aRecnos))
          throw engine::EngineError("CARTER", 0, 0, "Los efectos de la factura están bloqueados por otro usuario.", "");
        if (Status s = h.SumarFacturas(*id); !s) throw engine::EngineError("SQL", 0, 0, s.message(), "");
        if (Status s = h.Commit(); !s) throw engine::EngineError("SQL", 0, 0, s.message(), "");
      } catch (const engine::EngineError&) {
        try {
          for (const Nota& n : notas) {
            if (std::find(escritas.begin(), escritas.end(), n.rec) == escritas.end()) continue;
            p->Goto(n.rec);
            p->PutText("PFACTURA", k.cPeriodo);
            p->PutText("NFACTURA", k.cNumero);
            p->PutDate("FFACTURA", n.ffact);
            p->PutText("CARTERA", n.cartera);
          }
          p->Commit();
        } catch (const engine::EngineError&) {
        }
        (void)h.Rollback();
        throw;
      }
      res.aEliminadas.push_back(k);
    }
  } catch (const engine::EngineError& err) {
    res.cError = std::string("No se pudo eliminar la factura: ") + err.what();
  }
  p->FileUnlock();
  repararContador(e, r.cSerie);
  return res;
}

// ---- History ----

namespace {

std::string textoLinea(const LineaHistorial& l) { return textoAlbaran(l.cPPorte, l.cNPorte); }

// Undoes (deshacer) or redoes the lines of processes, each process in one transaction.
// Precondition: `p` (order NALBARAN) holds the freight-note file lock.
int64_t recorrer(data::TEmpresa& e, TDbf& p, HistorialFacturas& h, const std::vector<LineaHistorial>& lineas,
                 bool deshacer, const invoicing::AjustesVerifactu& ajustes, std::vector<std::string>& pares,
                 std::vector<std::string>& omitidos) {
  int64_t facturas = 0;
  std::string anterior;
  size_t i = 0;
  while (i < lineas.size()) {
    const int64_t id = lineas[i].nId;
    size_t fin = i;
    while (fin < lineas.size() && lineas[fin].nId == id) ++fin;
    // Undo takes active processes; redo undone ones.
    if (lineas[i].lDeshecho == deshacer) {
      i = fin;
      continue;
    }
    if (Status s = h.Begin(); !s) throw engine::EngineError("SQL", 0, 0, s.message(), "");
    std::string claveAnterior;
    bool claveLibre = true;
    // What the process's notes held, to put back when it cannot finish.
    struct Antes {
      uint32_t rec;
      std::string serie, periodo, numero, cartera;
      Date fecha;
    };
    std::vector<Antes> antes;
    std::vector<ClaveFactura> tocadas;  // invoices whose notes changed: their records follow
    try {
      for (; i < fin; ++i) {
        const LineaHistorial& l = lineas[i];
        const std::string clave = Pad(l.cSerief, 3) + Pad(l.cPFactura, 2) + Pad(l.cNFactura, 6);
        if (clave != anterior) ++facturas;
        anterior = clave;
        const std::string par = Pad(l.cSerief, 3) + Pad(l.cPFactura, 2);
        if (std::find(pares.begin(), pares.end(), par) == pares.end()) pares.push_back(par);
        // Writing the invoice key (undoing a deletion, redoing an invoicing) needs that key
        // free of other notes: it may have been given to another invoice since.
        const bool ponerClave = deshacer == l.lBorrar;
        if (clave != claveAnterior) {
          claveAnterior = clave;
          claveLibre = true;
          if (ponerClave) {
            auto chk = e.GetClone("PORTES", "NFACTURA");
            claveLibre = !(chk->Seek(clave, true) && claveFactura(*chk) == clave);
          }
        }
        if (!p.Seek(Pad(l.cPPorte, 2) + Pad(l.cNPorte, 6))) continue;  // gone: changes nothing
        const bool mismoCliente = Blank(l.cCodCli) || p.GetText("CODCLI") == Pad(l.cCodCli, 6);
        const bool conClave = claveFactura(p) == clave;
        const bool sinClave =
            p.GetText("SERIEF") == Pad(l.cSerief, 3) && Blank(p.GetText("PFACTURA") + p.GetText("NFACTURA"));
        if (!mismoCliente || !(ponerClave ? sinClave && claveLibre : conClave)) {
          omitidos.push_back(textoLinea(l));
          continue;
        }
        antes.push_back({p.Recno(), p.GetText("SERIEF"), p.GetText("PFACTURA"), p.GetText("NFACTURA"),
                         p.GetText("CARTERA"), p.GetDate("FFACTURA")});
        const ClaveFactura k{Pad(l.cSerief, 3), Pad(l.cPFactura, 2), Pad(l.cNFactura, 6)};
        if (std::find(tocadas.begin(), tocadas.end(), k) == tocadas.end()) tocadas.push_back(k);
        if (ponerClave) {
          p.PutText("SERIEF", l.cSerief);
          p.PutText("PFACTURA", l.cPFactura);
          p.PutText("NFACTURA", l.cNFactura);
          p.PutDate("FFACTURA", l.dFFactura);
        } else {
          p.PutText("PFACTURA", "");
          p.PutText("NFACTURA", "");
          p.PutDate("FFACTURA", Date());
          p.PutText("CARTERA", "");  // its receivables went with the confirmation
        }
      }
      p.Commit();
      for (const ClaveFactura& k : tocadas)
        if (Status s = RegistrarCambioFactura(e, ajustes, k.cSerie, k.cPeriodo, k.cNumero); !s)
          throw engine::EngineError("SQL", 0, 0, "Factura " + k.Texto() + ": " + s.message(), "");
      if (Status s = h.MarcarDeshecho(id, deshacer); !s) throw engine::EngineError("SQL", 0, 0, s.message(), "");
      if (Status s = h.Commit(); !s) throw engine::EngineError("SQL", 0, 0, s.message(), "");
    } catch (const engine::EngineError&) {
      try {
        for (const Antes& a : antes) {
          p.Goto(a.rec);
          p.PutText("SERIEF", a.serie);
          p.PutText("PFACTURA", a.periodo);
          p.PutText("NFACTURA", a.numero);
          p.PutDate("FFACTURA", a.fecha);
          p.PutText("CARTERA", a.cartera);
        }
        p.Commit();
      } catch (const engine::EngineError&) {
      }
      throw;
    }
  }
  return facturas;
}

// The invoices the lines would take away from the notes, with receivables: remitted
// ones refuse the whole change; otherwise the user confirms and they are deleted.
std::string carteraDeLineas(data::TEmpresa& e, const std::vector<LineaHistorial>& lineas, bool deshacer,
                            std::vector<uint32_t>& borrar) {
  auto p = e.GetClone("PORTES", "NALBARAN");
  std::set<std::string> vistas;
  for (const LineaHistorial& l : lineas) {
    if (l.lDeshecho == deshacer || (deshacer == l.lBorrar)) continue;  // only lines that take a key away
    const std::string clave = Pad(l.cSerief, 3) + Pad(l.cPFactura, 2) + Pad(l.cNFactura, 6);
    if (!vistas.insert(clave).second) continue;
    if (!p->Seek(Pad(l.cPPorte, 2) + Pad(l.cNPorte, 6)) || claveFactura(*p) != clave) continue;
    auto f = LeerFactura(e, l.cSerief, l.cPFactura, l.cNFactura);
    if (!f) continue;
    bool conCartera = false, conta = false;
    for (const auto& n : f->aNotas) {
      conCartera |= n.cCartera == "S";
      conta |= n.cConta == "S";
    }
    EfectosDeFactura ef;
    if (std::string m = confirmarCartera(e, f->cCliente, clave, conCartera, conta, "deshacer", &ef); !m.empty())
      return m;
    borrar.insert(borrar.end(), ef.aRecnos.begin(), ef.aRecnos.end());
  }
  return "";
}

ResultadoHistorial ejecutarHistorial(data::TEmpresa& e, int64_t n, bool rehacer) {
  ResultadoHistorial res;
  invoicing::AjustesVerifactu ajustes;
  if (std::string m = prepararHistorial(e, &ajustes); !m.empty()) {
    res.cError = m;
    return res;
  }
  HistorialFacturas h(*e.oDB);
  auto p = e.GetClone("PORTES", "NALBARAN");
  // The lock comes first: refused, nothing is written, not even the marker row.
  if (!p || !p->FileLock()) {
    res.cError = "No se puede bloquear el fichero de portes: no se ha cambiado nada.";
    ui().stop(res.cError);
    return res;
  }
  std::vector<std::string> pares;
  try {
    auto desde = h.LineasDesde(rehacer ? n + 1 : n);
    auto hasta = rehacer ? h.LineasHasta(n) : Result<std::vector<LineaHistorial>>(std::vector<LineaHistorial>{});
    if (!desde || !hasta) throw engine::EngineError("SQL", 0, 0, (!desde ? desde : hasta).status().message(), "");
    std::vector<uint32_t> efectos;
    std::string m = carteraDeLineas(e, *desde, true, efectos);
    if (m.empty()) m = carteraDeLineas(e, *hasta, false, efectos);
    if (!m.empty()) {
      res.cError = m;
      p->FileUnlock();
      return res;
    }
    auto marca = h.NuevoProceso(rehacer ? "Rehacer procesos de facturación hasta #" + std::to_string(n)
                                        : "Deshacer procesos de facturación desde #" + std::to_string(n),
                                true);
    if (!marca) throw engine::EngineError("SQL", 0, 0, marca.status().message(), "");
    res.lHecho = true;
    res.nIdMarcador = *marca;
    if (!borrarEfectos(e, efectos))
      throw engine::EngineError("CARTER", 0, 0, "Los efectos de la factura están bloqueados por otro usuario.", "");
    res.nFacturas = recorrer(e, *p, h, *desde, true, ajustes, pares, res.aOmitidos);
    if (rehacer) res.nFacturas += recorrer(e, *p, h, *hasta, false, ajustes, pares, res.aOmitidos);
    (void)h.FijarFacturas(*marca, res.nFacturas);
  } catch (const engine::EngineError& err) {
    (void)h.Rollback();
    res.cError = err.what();
  }
  p->FileUnlock();
  RESTAURARSERIES(e, pares);
  return res;
}

}  // namespace

ResultadoHistorial DeshacerDesde(data::TEmpresa& e, int64_t id) { return ejecutarHistorial(e, id, false); }
ResultadoHistorial RehacerHasta(data::TEmpresa& e, int64_t id) { return ejecutarHistorial(e, id, true); }

void RESTAURARSERIES(data::TEmpresa& e, const std::vector<std::string>& pares) {
  auto p = e.GetClone("PORTES", "NFACTURA");
  auto t = e.GetTablas();
  for (const std::string& par : pares) {
    const std::string serie = par.substr(0, 3), periodo = par.substr(3, 2);
    const std::string claveSerie = "SF" + Pad(serie, 6);
    if (!t->Seek(claveSerie) || t->GetText("PFACTURA") != periodo) continue;
    HeldLocks lock(*t);
    if (!lock.Lock(t->Recno(), claveSerie)) continue;
    p->SetScope(par);
    p->GoBottom();
    const std::string numero = p->Eof() ? "000000" : p->GetText("NFACTURA");
    p->ClearScope();
    t->Goto(lock.records().front());
    t->PutText("NFACTURA", numero);
    t->Commit();
  }
}

}  // namespace korvex::operations
