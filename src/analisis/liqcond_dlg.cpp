/*
 * Prints drivers' monthly settlements in three layouts. The detailed layout is paginated through a
 * Paginador that prints a page header and a header for each section: trips, delivery notes, cash,
 * totals. The summary and expenses layouts each print a one-page receipt that ends with a
 * signature block. TLiqCond collects a driver range, a month and a layout. Its Imprimir validates
 * them, then either asks for the printer or backs up the printer state for PDF output. It then
 * computes every driver's settlement under a progress window and prints only those with something
 * to show in that layout. Finally it restores the printer. registerLiqCond exposes the dialog to
 * the dispatch as LIQCOND.
 */
#include "analisis/liqcond_dlg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cctype>

#include "analisis/paginador.h"
#include "core/codepage.h"
#include "core/ui.h"
#include "forms/busca.h"
#include "kit/controls.h"
#include "reports/msg_progress.h"
#include "reports/print_dialog.h"
#include "reports/printer.h"
#include "shell/accesos.h"
#include "shell/dispatch.h"
#include "shell/parametros.h"

namespace korvex::analisis {

namespace {

using reports::PRINT_CH;
using reports::TColumnaCabecera;
using reports::TPrinter;
using settlements::LiqConductor;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }
// Converts UTF-8 literals to cp1252, the encoding of the printed text and messages.
std::string w(const char* utf8) { return cp1252::fromUtf8(utf8); }
// Removes trailing spaces only; leading spaces stay.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
std::string mayusculas(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
const char* kTitulo = "Liquidación de conductores";
const char* kImporte = "@E 999,999.99";

// ---- "Detallada" -----------------------------------------------------------------------

void detallada(TPrinter& p, const LiqConductor& r, const settlements::EmpresaLiq& emp) {
  Paginador pag(p);
  // r.mes holds the year in characters 0-3 and the month in 4-5, so "202503" gives month 3 and
  // year "2025".
  const int mes = std::stoi(r.mes.substr(4, 2));
  pag.onPagina = [&] {
    p.PrintLine();
    p.PrintLine();
    p.PrintLine();
    p.PrintLine(emp.nombre);
    p.PrintLine();
    p.PrintLine(PRINT_CH("NE"));
    p.PrintTitle(75, 2, "LIQUIDACION DEL CONDUCTOR", true);
    p.PrintLine();
    p.PrintLine("CONDUCTOR: " + trimmed(r.codigo) + " " + r.nombre);
    p.PrintLine();
    p.PrintLine("LIQUIDACION CORRESPONDIENTE AL MES DE " + mayusculas(NombreMes(mes)) + " DE " + r.mes.substr(0, 4));
    // Tells the paginator that the page header used 12 lines.
    return 12;
  };
  // Lines each section's header needs: trips 4, delivery notes 2, cash 5, totals 14; anything else
  // 0.
  pag.altoSeccion = [](int s) { return s == 1 ? 4 : s == 2 ? 2 : s == 3 ? 5 : s == 4 ? 14 : 0; };
  pag.onSeccion = [&](int s) {
    int used = 0;
    // If the current line is still within the 12-line page header, the "VIAJES" title is printed
    // before the trips or notes header, which adds 4 lines.
    if ((s == 1 || s == 2) && pag.L() <= 12) {
      p.PrintLine();
      p.PrintLine();
      p.Print(PRINT_CH("NE") + PRINT_CH("12"));
      p.PrintTitle(90, 1, "VIAJES", true);
      used += 4;
    }
    switch (s) {
      case 1:
        if (pag.L() > 16) p.PrintLine();
        p.PrintLine(PRINT_CH("NE") + PRINT_CH("12"));
        p.PrintFillHeader({{w("NºParte"), 9, 6},
                           {w("Matrícula"), 12, 6},
                           {"Fecha", 10, 6},
                           {"Km.Sal", 7, 6},
                           {"Km.Lleg", 7, 6},
                           {"Kmtrs.", 7, 6},
                           {"Eur/Km", 7, 6},
                           {"Importe", 10, 6},
                           {"", 12, 6}});
        // The returned count includes the 4 title lines when they were printed.
        return used + 2;
      case 2:
        if (pag.L() > 16) p.PrintLine();
        p.PrintLine(PRINT_CH("12"));
        p.PrintFillHeader({{w("NºAlb."), 9, 6}, {"Fecha", 10, 6}, {"Origen", 33, 6}, {"Destino", 34, 6}});
        return used + 2;
      case 3:
        p.PrintLine();
        p.PrintLine();
        p.Print(PRINT_CH("NE") + PRINT_CH("12"));
        p.PrintTitle(90, 1, "ENTREGAS DE DINERO", true);
        p.Print(PRINT_CH("NE") + PRINT_CH("12"));
        p.PrintFillHeader({{"Fecha", 10, 6},
                           {w("NºRecibo"), 9, 6},
                           {"Concepto", 35, 6},
                           {"Debe", 10, 6},
                           {"Haber", 10, 6},
                           {"Saldo", 10, 6}});
        return 5;
      case 4:
        p.PrintLine();
        p.PrintLine();
        p.Print(Blancos(5) + PRINT_CH("NE") + PRINT_CH("12"));
        p.PrintTitle(80, 1, "TOTALES", true);
        p.Print(PRINT_CH("12") + Blancos(5));
        p.PrintBox(80, 10);
        return 14;
    }
    return used;
  };

  pag.Lineas(0, 0);
  for (const auto& v : r.viajes) {
    // Each printed line first tells the paginator how many lines it needs and which section it
    // belongs to. This is how page breaks and repeated section headers are placed.
    pag.Lineas(1, 1);
    std::string line = PRINT_CH("12") + Izq(trimmed(v.numero) + "/" + v.periodo, 9) + " " + Izq(v.matricula, 12) +
                       " " + Fecha(v.fecha) + " " + Der(Num(v.kmSal, "@Z 9999999"), 7) + " " +
                       Der(Num(v.kmLleg, "@Z 9999999"), 7) + " " + Der(Num(v.kms, "@Z 9999999"), 7) + " " +
                       Der(Num(v.eurKm, v.segundo ? "@EZ 99.999" : "@EZ 999.999"), 7) + " " +
                       Der(Num(v.importe, "@EZ 999,999.99"), 10);
    if (v.segundo) line += " " + PRINT_CH("CO") + w("  (2º)");
    p.PrintLine(line);
    // Closes the trip's box before its delivery notes, and closes again after them only if there
    // were any.
    p.PrintCloseHeader(true);
    for (const auto& n : v.portes) {
      pag.Lineas(1, 2);
      p.PrintLine(PRINT_CH("12") + Izq(trimmed(n.nalbaran) + "/" + n.palbaran, 9) + " " + Fecha(n.falbaran) + " " +
                  Izq(n.origen, 33) + " " + Izq(n.destino, 34));
    }
    if (!v.portes.empty()) p.PrintCloseHeader(true);
  }
  if (!r.viajes.empty()) {
    // Two lines in whatever section is current, so the totals never start a new section header.
    pag.Lineas(2, pag.S());
    p.PrintLine();
    p.PrintLine(PRINT_CH("12") + "*** Totales:" + Blancos(38) + Der(Num(r.kms, "@Z 9999999"), 7) + Blancos(9) +
                Num(r.pago, kImporte));
  }

  if (!r.caja.empty()) {
    pag.Lineas(1, 3);
    p.PrintLine(PRINT_CH("12") + Blancos(61) + "Saldo anterior... " + Num(r.saldoAnterior, kImporte));
    for (const auto& c : r.caja) {
      pag.Lineas(1, 3);
      std::string line = PRINT_CH("12") + Fecha(c.fecha) + " " + Izq(c.recibo, 9) + " " + Izq(c.texto, 35) + " ";
      // The two branches are the same width. A delivery is 10 + 12 = 22 characters wide and a
      // payment is 11 + 10 + 1 = 22, so the balance column lines up either way.
      if (c.entrega)
        line += Der(Num(c.importe, kImporte), 10) + Blancos(12);
      else
        line += Blancos(11) + Der(Num(c.importe, kImporte), 10) + " ";
      line += Der(Num(c.saldo, "@EZ 999,999.99"), 10);
      p.PrintLine(line);
    }
    p.PrintCloseHeader(true);
    pag.Lineas(1, 3);
    p.PrintLine(PRINT_CH("12") + Blancos(63) + "Saldo actual... " + Num(r.saldo, kImporte));
  }

  // The totals block is 10 lines in section 4, so a page break never splits it.
  pag.Lineas(10, 4);
  auto two = [&](const std::string& left, const std::string& right) {
    p.PrintLine(PRINT_CH("12") + Blancos(5) + Blancos(10) + left + Blancos(11) + right);
  };
  // 19 blanks plus 10 dashes make 29 characters. The dashes fall under the amounts that follow the
  // 19-character labels, and Izq pads the rule to the width of one half.
  const std::string rule = Blancos(19) + "----------";
  two("GRATIF. POR KMS..: " + Num(r.pago, kImporte), "SALDO ANTERIOR...: " + Num(r.saldoAnterior, kImporte));
  two("NOMINA...........: " + Num(r.nomina, kImporte), "TOTAL ENTREGAS...: " + Num(r.entregas, kImporte));
  two("DIETAS...........: " + Num(r.dietas, kImporte), "TOTAL GASTOS.....: " + Num(r.gastos, kImporte));
  two("PRIMAS...........: " + Num(r.primas, kImporte), Izq(rule, 29));
  two(Izq(rule, 29), "SALDO DE ENTREGAS: " + Num(r.saldo, kImporte));
  // TOTAL BRUTO comes from r.Bruto(), not from a sum made here.
  two("TOTAL BRUTO......: " + Num(r.Bruto(), kImporte), "ANTICIPOS........: " + Num(r.anticipos, kImporte));
  p.PrintLine();
  p.PrintLine(PRINT_CH("12") + Blancos(5) + Blancos(50) + PRINT_CH("NE") + "TOTAL A COBRAR...: " +
              Num(r.ACobrar(), kImporte));
  pag.Lineas(-1, 0);
}

// ---- "Resumida" and "Dietas": one page each ----------------------------------------------

void cabeceraRecibo(TPrinter& p, const LiqConductor& r, const settlements::EmpresaLiq& emp, const std::string& titulo,
                    const std::string& periodo) {
  p.PrintLine();
  p.PrintLine();
  p.PrintLine();
  p.PrintLine(Centro(titulo, 80));
  // Underlines the title with as many '=' as it has characters, centred the same way.
  p.PrintLine(Centro(std::string(titulo.size(), '='), 80));
  p.PrintLine();
  p.PrintLine(Blancos(5) + "Empresa: " + emp.nombre);
  p.PrintLine(Blancos(5) + "N.I.F. : " + emp.nif);
  p.PrintLine();
  p.PrintLine(Blancos(5) + periodo);
  p.PrintLine();
  p.PrintLine(Blancos(5) + "CONDUCTOR: " + trimmed(r.codigo) + "            N.I.F.: " + r.nif);
  p.PrintLine(Blancos(5) + "NOMBRE   : " + r.nombre);
  p.PrintLine(Blancos(5) + "DIRECCION: " + r.domicilio);
  p.PrintLine(Blancos(5) + "POBLACION: " + r.poblacion);
  p.PrintLine(Blancos(5) + "C.POSTAL : " + r.cpostal);
  p.PrintLine(Blancos(5) + "PROVINCIA: " + r.provincia);
}

void firma(TPrinter& p, const LiqConductor& r, const settlements::EmpresaLiq& emp) {
  // The place and date use the settlement's end date r.d2 for the day, with the month and year
  // taken from r.mes.
  for (int i = 0; i < 5; ++i) p.PrintLine();
  const int mes = std::stoi(r.mes.substr(4, 2));
  // Without a town on the company's record the receipt still reads: "a 31 de ...".
  const std::string lugar = (emp.poblacion.empty() ? std::string() : emp.poblacion + ", ") + "a " + Der(std::to_string(r.d2.day()), 2) + " de " + NombreMes(mes) +
                            " de " + r.mes.substr(0, 4);
  p.PrintLine(Blancos(10) + "La empresa" + Centro(lugar, 55));
  p.PrintLine();
  p.PrintLine(Blancos(45) + w("Recibí:"));
  // Ends the page, so each receipt takes exactly one page and the next driver starts on a fresh
  // one.
  p.EndPage();
}

void resumida(TPrinter& p, const LiqConductor& r, const settlements::EmpresaLiq& emp) {
  const int mes = std::stoi(r.mes.substr(4, 2));
  cabeceraRecibo(p, r, emp, "LIQUIDACION DEL CONDUCTOR",
                 w("Mes de liquidación: ") + NombreMes(mes) + " de " + r.mes.substr(0, 4));
  for (int i = 0; i < 3; ++i) p.PrintLine();
  p.PrintLine(Blancos(25) + w("Nómina   :") + Num(r.nomina, kImporte));
  p.PrintLine(Blancos(25) + "Primas   :" + Num(r.primas, kImporte));
  p.PrintLine(Blancos(25) + "Dietas   :" + Num(r.dietas, kImporte));
  p.PrintLine(Blancos(25) + "          ----------");
  // This receipt's gross is nómina + primas + dietas, summed here.
  p.PrintLine(Blancos(25) + "    Bruto:" + Num(r.nomina + r.primas + r.dietas, kImporte));
  std::vector<const settlements::DatoLiqCond*> anticipos;
  for (const auto& d : r.datos)
    if (!d.anticipo.isZero()) anticipos.push_back(&d);
  if (!anticipos.empty()) {
    p.PrintLine();
    p.PrintLine();
    bool first = true;
    for (const auto* d : anticipos) {
      // Only the first advance line carries the "Anticipos:" label; the others are indented by the
      // same 20 characters.
      p.PrintLine((first ? Blancos(10) + "Anticipos:" : Blancos(20)) + "   Fecha: " + Fecha(d->fecha) + "  Euros:" +
                  Num(d->anticipo, kImporte));
      first = false;
    }
    // A subtotal is printed only when there is more than one advance; with a single one, its own
    // line is the total.
    if (anticipos.size() > 1) {
      p.PrintLine(Blancos(48) + "----------");
      p.PrintLine(Blancos(48) + Num(r.anticipos, kImporte));
    }
  }
  for (int i = 0; i < 3; ++i) p.PrintLine();
  // The amount to be paid is the gross above minus r.anticipos.
  p.PrintLine(Blancos(10) + PRINT_CH("NE") + "TOTAL A PERCIBIR:" +
              Num(r.nomina + r.primas + r.dietas - r.anticipos, kImporte) + " Euros");
  firma(p, r, emp);
}

void dietas(TPrinter& p, const LiqConductor& r, const settlements::EmpresaLiq& emp) {
  cabeceraRecibo(p, r, emp, "RECIBO DE GASTOS DE VIAJE", "Periodo: " + Fecha(r.d1) + " a " + Fecha(r.d2));
  for (int i = 0; i < 4; ++i) p.PrintLine();
  bool first = true;
  for (const auto& d : r.datos) {
    // Days without expenses are skipped, and the label is printed on the first listed line only.
    if (d.dietas.isZero()) continue;
    p.PrintLine((first ? Blancos(5) + "Dietas: " : Blancos(13)) + Der(Num(d.dias, "@Z 99"), 2) + w(" días, a ") +
                Num(d.eurDia, "@E 9,999.99") + w(" eur/día. Importe: ") + Num(d.dietas, kImporte));
    first = false;
  }
  p.PrintLine();
  p.PrintLine(Blancos(38) + PRINT_CH("NE") + "TOTAL LIQUIDO: " + Num(r.dietas, kImporte));
  firma(p, r, emp);
}

}  // namespace

// Prints nothing and returns false when the settlement's own check for that layout finds nothing
// to show. An out-of-range layout also returns false.
bool ImprimirLiqCond(TPrinter& p, const LiqConductor& r, const settlements::EmpresaLiq& emp, FormatoLiqCond f) {
  switch (f) {
    case FormatoLiqCond::Detallada:
      if (!r.Imprimir()) return false;
      detallada(p, r, emp);
      return true;
    case FormatoLiqCond::Resumida:
      if (!r.ImprimirResumida()) return false;
      resumida(p, r, emp);
      return true;
    case FormatoLiqCond::Dietas:
      if (!r.ImprimirDietas()) return false;
      dietas(p, r, emp);
      return true;
  }
  return false;
}

// ---- the dialog ---------------------------------------------------------------------------

TLiqCond::TLiqCond(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) {
  setWindowTitle(q(kTitulo));
  setObjectName("TLiqCond");
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  lay->addLayout(form);
  auto code = [&](const char* label, const char* deflt) {
    auto* e = new kit::KButtonEdit(this, 6, "@K ######");
    // Zero fill makes codes the same width, so the string comparison in Imprimir orders them by
    // number. For example, "000012" sorts before "000100".
    e->SetZeroFill(true);
    e->SetValue(deflt);
    e->onButtonClick = [e] { forms::BUSCACONDUCTOR(e); };
    form->addRow(q(label), e);
    return e;
  };
  oDesde = code("Desde conductor", "");
  oHasta = code("Hasta  conductor", "999999");
  oMes = new kit::KEdit(this, 7, "@K 99/9999");
  const Date hoy = Date::today();
  // Keeps seven characters starting at the fourth character of today's text, the width of the
  // 99/9999 month field.
  oMes->SetValue(hoy.toText().substr(3, 7));
  form->addRow(q("Mes de liquidación"), oMes);
  auto* grupo = new QGroupBox(q("Formato"), this);
  auto* g = new QVBoxLayout(grupo);
  oDetallada = new QRadioButton(q("Detallada"), grupo);
  oResumida = new QRadioButton(q("Resumida"), grupo);
  oDietas = new QRadioButton(q("Dietas"), grupo);
  // Detallada is the default layout; the radio buttons inside the group box exclude one another.
  oDetallada->setChecked(true);
  for (auto* b : {oDetallada, oResumida, oDietas}) g->addWidget(b);
  lay->addWidget(grupo);
  oCheques = new kit::KCheck(q("Generar cheques"), this);
  // Always disabled; the tooltip says where such payments are printed instead.
  oCheques->setEnabled(false);
  oCheques->setToolTip(
      q("La liquidación no emite cheques: los pagos a los conductores\n"
        "se imprimen desde Cartera, en la impresión de cheques."));
  lay->addWidget(oCheques);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  oAceptar = new QPushButton(q("Aceptar"), this);
  oCancelar = new QPushButton(q("Cancelar"), this);
  oAceptar->setDefault(true);
  buttons->addWidget(oAceptar);
  buttons->addWidget(oCancelar);
  lay->addLayout(buttons);
  connect(oAceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
  connect(oCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

FormatoLiqCond TLiqCond::Formato() const {
  // Resumida is checked first, then Dietas, and anything else falls back to Detallada.
  if (oResumida->isChecked()) return FormatoLiqCond::Resumida;
  if (oDietas->isChecked()) return FormatoLiqCond::Dietas;
  return FormatoLiqCond::Detallada;
}

bool TLiqCond::Imprimir(int* impresos) {
  // Zeroed first, so a caller reading the count sees 0 after every early return.
  if (impresos) *impresos = 0;
  const std::string mes = settlements::MesDeTexto(oMes->Value());
  // An empty result from MesDeTexto means the text was not a valid month.
  if (mes.empty()) {
    ui().stop(w("El mes de liquidación no es válido: escríbalo como mes/año (03/2025)."), w(kTitulo));
    oMes->setFocus();
    return false;
  }
  // The order is checked only when "Hasta" is filled in; an empty "Hasta" skips this check.
  if (!oHasta->Value().empty() && oDesde->Value() > oHasta->Value()) {
    ui().stop(w("El conductor \"Desde\" es posterior al conductor \"Hasta\"."), w(kTitulo));
    oDesde->setFocus();
    return false;
  }
  TPrinter& p = reports::Printer();
  // Without a PDF path the printer dialog decides the output. With a path the dialog is skipped,
  // and the printer state is backed up so Restore can undo this run's settings.
  if (cPdf.empty()) {
    if (!reports::IMPRIMIR(nullptr, shell::oParametros().Impresora)) return false;
  } else {
    p.Backup();
  }
  const std::vector<std::string> drivers = settlements::ConductoresRango(*oEmpresa, oDesde->Value(), oHasta->Value());
  const FormatoLiqCond formato = Formato();
  // The drivers' settlements first, so that a month with nothing to settle opens no
  // document; "Cancelar" keeps the drivers settled so far.
  std::vector<settlements::LiqConductor> liquidaciones;
  reports::MSGPROGRESS([&](reports::TMsgProgress& dlg) {
    // The maximum is the number of drivers in the range, with one Step per driver, including
    // drivers skipped for having nothing to print.
    dlg.SetMaximum(static_cast<int>(drivers.size()));
    for (const std::string& c : drivers) {
      // Checked before each driver, so cancelling keeps only the settlements finished so far.
      if (dlg.Cancelled()) break;
      settlements::LiqConductor r = settlements::LiquidacionConductor(*oEmpresa, c, mes);
      // Uses the same check for the layout as ImprimirLiqCond, so every settlement kept here
      // prints.
      const bool sale = formato == FormatoLiqCond::Detallada  ? r.Imprimir()
                        : formato == FormatoLiqCond::Resumida ? r.ImprimirResumida()
                                                              : r.ImprimirDietas();
      if (sale) liquidaciones.push_back(std::move(r));
      dlg.Step();
    }
  });
  // Nothing to print: the printer is restored and no document is opened.
  if (liquidaciones.empty()) {
    p.Restore();
    ui().info(w("Ningún conductor del rango tiene nada que liquidar en ese mes."), w(kTitulo));
    return false;
  }
  // The receipts are laid out in portrait.
  p.lLandscape = false;
  if (!p.StartDoc(w(kTitulo), cPdf)) {
    p.Restore();
    return false;
  }
  // The left margin is saved and set to 5 while printing, then put back, so this report's margin
  // does not leak into later jobs.
  const int margen = p.nMargenIzq();
  p.SetMargenIzq(5);
  // The company data is read once and shared by every driver's settlement.
  const settlements::EmpresaLiq emp = settlements::DatosEmpresaLiq(*oEmpresa);
  for (const auto& r : liquidaciones) ImprimirLiqCond(p, r, emp, formato);
  p.SetMargenIzq(margen);
  const bool ok = p.EndDoc(true);
  p.Restore();
  // The count is the number of settlements printed, not the number of drivers in the range.
  if (impresos) *impresos = static_cast<int>(liquidaciones.size());
  return ok;
}

void TLiqCond::Aceptar() {
  if (Imprimir()) accept();
}

void registerLiqCond() {
  shell::registerWindow("LIQCOND", [](data::TEmpresa* e) -> QWidget* {
    // Returns no window when there is no company or when access code 75 is refused.
    if (e == nullptr || !shell::ACCEDER(75, 'C', true, e)) return nullptr;
    return new TLiqCond(e);
  });
}

}  // namespace korvex::analisis
