/*
 * Builds the pain.008 direct-debit message as text by appending indented elements, and leaves file
 * writing to the shared remittance-file path. TextoSepaXml first groups the remittance's effects
 * by collection date and sequence, adding up each group's sum and the message total. It then
 * writes the group header and one payment block per group, each with its debits. Free texts pass
 * through TextoLatinoSepa, whose output holds no XML markup characters, and cancellation is
 * checked before each debit. SepaXml only forwards to FicheroRemesa with the SEPA format.
 */
#include "operations/sepa_xml.h"

#include <cstdio>

#include "operations/rules_util.h"

namespace korvex::operations {

namespace {

// The base letter of each Windows-1252 byte from 0x80 on, or 0 when it has none.
char BaseLatina(unsigned char c) {
  switch (c) {
    case 0x8A: return 'S';  // Š
    case 0x8E: return 'Z';  // Ž
    case 0x9A: return 's';
    case 0x9E: return 'z';
    case 0x9F: return 'Y';  // Ÿ
    default: break;
  }
  if (c >= 0xC0 && c <= 0xC5) return 'A';
  if (c == 0xC7) return 'C';
  if (c >= 0xC8 && c <= 0xCB) return 'E';
  if (c >= 0xCC && c <= 0xCF) return 'I';
  if (c == 0xD1) return 'N';
  if ((c >= 0xD2 && c <= 0xD6)) return 'O';
  if (c >= 0xD9 && c <= 0xDC) return 'U';
  if (c == 0xDD) return 'Y';
  if (c >= 0xE0 && c <= 0xE5) return 'a';
  if (c == 0xE7) return 'c';
  if (c >= 0xE8 && c <= 0xEB) return 'e';
  if (c >= 0xEC && c <= 0xEF) return 'i';
  if (c == 0xF1) return 'n';
  if (c >= 0xF2 && c <= 0xF6) return 'o';
  if (c >= 0xF9 && c <= 0xFC) return 'u';
  if (c == 0xFD || c == 0xFF) return 'y';
  return 0;
}

char Latina(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
  switch (c) {
    case '/': case '-': case '?': case ':': case '(': case ')': case '.': case ',': case '\'': case '+': case ' ':
      return static_cast<char>(c);
    default: break;
  }
  const char b = BaseLatina(c);
  // Anything neither allowed nor mapped, such as '&', '<' or a control byte, becomes a blank.
  return b ? b : ' ';
}

std::string FechaIso(const Date& d) {
  const std::string s = d.dtos();
  // dtos gives YYYYMMDD, which is split here into YYYY-MM-DD.
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
}

std::string Euros(const Decimal& x) { return x.toString(2); }

void Elemento(std::string& out, int sangria, const char* nombre, const std::string& valor) {
  // Two blanks per nesting level; the value is appended as given.
  out.append(static_cast<size_t>(sangria) * 2, ' ');
  out += '<';
  out += nombre;
  out += '>';
  out += valor;
  out += "</";
  out += nombre;
  out += ">\n";
}
void Abre(std::string& out, int sangria, const char* nombre) {
  out.append(static_cast<size_t>(sangria) * 2, ' ');
  out += '<';
  out += nombre;
  out += ">\n";
}
void Cierra(std::string& out, int sangria, const char* nombre) {
  out.append(static_cast<size_t>(sangria) * 2, ' ');
  out += "</";
  out += nombre;
  out += ">\n";
}

// A financial institution: its BIC, or "NOTPROVIDED" when the account has none.
void Agente(std::string& out, int s, const char* nombre, const std::string& bic) {
  Abre(out, s, nombre);
  Abre(out, s + 1, "FinInstnId");
  if (!bic.empty()) {
    Elemento(out, s + 2, "BIC", bic);
  } else {
    Abre(out, s + 2, "Othr");
    Elemento(out, s + 3, "Id", "NOTPROVIDED");
    Cierra(out, s + 2, "Othr");
  }
  Cierra(out, s + 1, "FinInstnId");
  Cierra(out, s, nombre);
}

void Cuenta(std::string& out, int s, const char* nombre, const std::string& iban) {
  Abre(out, s, nombre);
  Abre(out, s + 1, "Id");
  Elemento(out, s + 2, "IBAN", iban);
  Cierra(out, s + 1, "Id");
  Cierra(out, s, nombre);
}

}  // namespace

std::string TextoLatinoSepa(std::string_view cp1252, size_t max) {
  std::string out;
  out.reserve(cp1252.size());
  // The cast to unsigned char matters: as plain char, bytes from 0x80 on could be negative and
  // would miss every range in BaseLatina.
  for (char c : cp1252) out += Latina(static_cast<unsigned char>(c));
  // Trimming after the mapping drops blanks that replaced characters at either end. Trimming again
  // after the cut drops a blank the cut leaves last, so "ABC DEF" with max 4 gives "ABC".
  out = Trim(out);
  if (out.size() > max) out = Trim(out.substr(0, max));
  return out;
}

Result<std::string> TextoSepaXml(const RemesaBanco& r, const SelloHora& ahora, ResultadoFichero& res,
                                 data::ProgressSink* sink) {
  const std::string acreedor = r.Acreedor();
  // "PRE", the date as YYYYMMDD, the Hhmmss5 time stamp, the suffix and the NIF. Its first 22
  // characters also open each payment group id.
  const std::string idFichero = "PRE" + r.dFecha.dtos() + ahora.Hhmmss5() + r.cSufijo + r.cNif9;
  const std::string empresa = TextoLatinoSepa(r.cEmpresa, 70);
  char hora[16];
  // The buffer holds "Thh:mm:ss" and its terminator; this is appended to the ISO date for CreDtTm.
  std::snprintf(hora, sizeof hora, "T%02d:%02d:%02d", ahora.nHora, ahora.nMinuto, ahora.nSegundo);

  // The payment groups: per collection date, first the debtors charged for the first
  // time, then the recurrent ones.
  struct Grupo {
    Date fecha;
    bool primero;
    std::vector<const EfectoBanco*> efectos;
    Decimal suma;
  };
  std::vector<Grupo> grupos;
  Decimal total;
  // Only consecutive effects with equal dCobro share a group, so aEfectos must come ordered by
  // collection date to get one pair of groups per date; a date that recurs later opens new groups.
  for (size_t i = 0; i < r.aEfectos.size();) {
    size_t j = i;
    while (j < r.aEfectos.size() && r.aEfectos[j].dCobro == r.aEfectos[i].dCobro) ++j;
    // Two passes over the same run of effects, true first, so FRST precedes RCUR for a date. Each
    // effect has one lPrimero value and so lands in exactly one group, which makes total the sum
    // of every amount. Empty groups are dropped.
    for (bool primero : {true, false}) {
      Grupo g{r.aEfectos[i].dCobro, primero, {}, {}};
      for (size_t k = i; k < j; ++k)
        if (r.aEfectos[k].lPrimero == primero) {
          g.efectos.push_back(&r.aEfectos[k]);
          g.suma += r.aEfectos[k].nImporte;
        }
      if (!g.efectos.empty()) {
        total += g.suma;
        grupos.push_back(std::move(g));
      }
    }
    i = j;
  }

  std::string out;
  // Only a capacity estimate; the string still grows past it.
  out.reserve(r.aEfectos.size() * 1100 + 4000);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  Abre(out, 1, "CstmrDrctDbtInitn");
  Abre(out, 2, "GrpHdr");
  Elemento(out, 3, "MsgId", idFichero);
  Elemento(out, 3, "CreDtTm", FechaIso(ahora.dFecha) + hora);
  // Counts every effect, which matches the groups' counts added up, since each effect sits in
  // exactly one group.
  Elemento(out, 3, "NbOfTxs", std::to_string(r.aEfectos.size()));
  Elemento(out, 3, "CtrlSum", Euros(total));
  Abre(out, 3, "InitgPty");
  Elemento(out, 4, "Nm", empresa);
  Abre(out, 4, "Id");
  Abre(out, 5, "OrgId");
  Abre(out, 6, "Othr");
  Elemento(out, 7, "Id", acreedor);
  Cierra(out, 6, "Othr");
  Cierra(out, 5, "OrgId");
  Cierra(out, 4, "Id");
  Cierra(out, 3, "InitgPty");
  Cierra(out, 2, "GrpHdr");

  int hechos = 0, n = 0;
  for (const Grupo& g : grupos) {
    char id[16];
    // Group numbers are three digits from 1, so a group id is 22 + 1 + 3 + 1 + 4 = 31 characters.
    std::snprintf(id, sizeof id, "%03d", ++n);
    const char* secuencia = g.primero ? "FRST" : "RCUR";
    Abre(out, 2, "PmtInf");
    Elemento(out, 3, "PmtInfId", idFichero.substr(0, 22) + "-" + id + "-" + secuencia);
    Elemento(out, 3, "PmtMtd", "DD");
    Elemento(out, 3, "NbOfTxs", std::to_string(g.efectos.size()));
    Elemento(out, 3, "CtrlSum", Euros(g.suma));
    Abre(out, 3, "PmtTpInf");
    Abre(out, 4, "SvcLvl");
    Elemento(out, 5, "Cd", "SEPA");
    Cierra(out, 4, "SvcLvl");
    Abre(out, 4, "LclInstrm");
    Elemento(out, 5, "Cd", "CORE");
    Cierra(out, 4, "LclInstrm");
    Elemento(out, 4, "SeqTp", secuencia);
    Cierra(out, 3, "PmtTpInf");
    Elemento(out, 3, "ReqdColltnDt", FechaIso(g.fecha));
    Abre(out, 3, "Cdtr");
    Elemento(out, 4, "Nm", empresa);
    Cierra(out, 3, "Cdtr");
    Cuenta(out, 3, "CdtrAcct", r.Cuenta24());
    Agente(out, 3, "CdtrAgt", r.cBic);
    Elemento(out, 3, "ChrgBr", "SLEV");
    Abre(out, 3, "CdtrSchmeId");
    Abre(out, 4, "Id");
    Abre(out, 5, "PrvtId");
    Abre(out, 6, "Othr");
    Elemento(out, 7, "Id", acreedor);
    Abre(out, 7, "SchmeNm");
    Elemento(out, 8, "Prtry", "SEPA");
    Cierra(out, 7, "SchmeNm");
    Cierra(out, 6, "Othr");
    Cierra(out, 5, "PrvtId");
    Cierra(out, 4, "Id");
    Cierra(out, 3, "CdtrSchmeId");
    for (const EfectoBanco* x : g.efectos) {
      // Returning here leaves res untouched, because its counts are written only after the whole
      // message is built.
      if (sink && sink->cancelled()) return Status::error("El proceso ha sido cancelado!");
      Abre(out, 3, "DrctDbtTxInf");
      Abre(out, 4, "PmtId");
      Elemento(out, 5, "EndToEndId",
               TextoLatinoSepa(x->cNFactura + "/" + x->cPFactura + "-" + x->dFFactura.dtos() + "-" + x->cNumero, 35));
      Cierra(out, 4, "PmtId");
      // Written by hand because Elemento cannot write the Ccy attribute; the eight blanks are
      // level 4.
      out += "        <InstdAmt Ccy=\"EUR\">" + Euros(x->nImporte) + "</InstdAmt>\n";
      Abre(out, 4, "DrctDbtTx");
      Abre(out, 5, "MndtRltdInf");
      // The subject type, the code and the trimmed NIF, filtered and cut to 35 characters.
      Elemento(out, 6, "MndtId", TextoLatinoSepa(x->cTipoSujeto + x->cSujeto + Trim(x->cNif), 35));
      Elemento(out, 6, "DtOfSgntr", "2009-10-31");
      Cierra(out, 5, "MndtRltdInf");
      Cierra(out, 4, "DrctDbtTx");
      // A debtor without a BIC gets the NOTPROVIDED form from Agente.
      Agente(out, 4, "DbtrAgt", x->cBic);
      Abre(out, 4, "Dbtr");
      Elemento(out, 5, "Nm", TextoLatinoSepa(x->cNombre, 70));
      Cierra(out, 4, "Dbtr");
      Cuenta(out, 4, "DbtrAcct", x->Cuenta24());
      Abre(out, 4, "RmtInf");
      Elemento(out, 5, "Ustrd",
               TextoLatinoSepa("CORRESPONDIENTE A LA FACTURA N." + x->cNFactura + "/" + x->cPFactura +
                                   " DE FECHA " + x->dFFactura.toText(),
                               140));
      Cierra(out, 4, "RmtInf");
      Cierra(out, 3, "DrctDbtTxInf");
      ++hechos;
      // Progress counts debits across all groups against the total number of effects.
      if (sink) sink->progress(hechos, static_cast<int>(r.aEfectos.size()));
    }
    Cierra(out, 2, "PmtInf");
  }
  Cierra(out, 1, "CstmrDrctDbtInitn");
  out += "</Document>\n";
  res.nRecibos = hechos;
  // Counts payment groups, not debits.
  res.nRegistros = static_cast<int>(grupos.size());
  res.nTotal = total;
  return out;
}

ResultadoFichero SepaXml(data::TEmpresa& e, const std::string& periodo, const std::string& numero,
                         const std::string& path, const Reloj& reloj, data::ProgressSink* sink) {
  return FicheroRemesa(e, FormatoBanco::kSepaXml, periodo, numero, path, reloj, sink);
}

}  // namespace korvex::operations
