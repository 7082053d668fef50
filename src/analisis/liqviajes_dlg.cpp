/*
 * Prints trip-sheet settlements. The dialog reads a range of sheet numbers, periods and dates,
 * fetches the matching sheets and hands each one to hoja. hoja lays a sheet out on the shared
 * printer object through a Paginador. It prints the heading box, then the porte, expense, concept,
 * kilometre-bonus and cash grids that the chosen format keeps, then a totals box, and it ends its
 * page so the next sheet starts on a fresh one. Imprimir opens the document before the first
 * sheet, then closes it and restores the printer after the last.
 */
#include "analisis/liqviajes_dlg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analisis/paginador.h"
#include "core/codepage.h"
#include "core/ui.h"
#include "forms/busca.h"
#include "kit/controls.h"
#include "reports/msg_progress.h"
#include "reports/print_dialog.h"
#include "reports/printer.h"
#include "settlements/liqcond.h"
#include "settlements/liquidac.h"
#include "shell/accesos.h"
#include "shell/dispatch.h"
#include "shell/parametros.h"

namespace korvex::analisis {

namespace {

using reports::PRINT_CH;
using reports::TPrinter;
using settlements::LiqViaje;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }
std::string w(const char* utf8) { return cp1252::fromUtf8(utf8); }
// Strips trailing blanks only, so padded codes join cleanly with "/" or a name; leading blanks
// stay.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
const char* kTitulo = "Liquidación de viajes";
const char* kImporte = "@E 999,999.99";
const char* kImporte7 = "@E 9,999,999.99";

std::string co() { return PRINT_CH("CO"); }

// Paginator sections used here: 0 heading, 1 portes, 2 gastos, 3 concept summary, 4 kilometre
// bonus, 5 cash deliveries, 6 totals.
void hoja(TPrinter& p, const LiqViaje& v, const std::string& empresa, FormatoLiqViajes f) {
  Paginador pag(p);
  // A section heading moves to a new page only once more than 10 lines are used, which the 7-line
  // page heading plus the 5 lines reserved for the sheet's box already exceed.
  pag.nTope = 10;
  const std::string parte = trimmed(v.numero) + "/" + v.periodo;
  // Rows of the totals box per format, matching the switch at the end: Normal 4+1+3+1+3 = 12
  // (result, blank, cash, blank, fuel), Resumido 1+1+4+1+3 = 10, Contable 3+1+1+1+3 = 9.
  const int filasTotales = f == FormatoLiqViajes::Normal ? 12 : f == FormatoLiqViajes::Resumido ? 10 : 9;
  // Page heading: company, title and sheet reference; reports 7 lines used to the paginator.
  pag.onPagina = [&] {
    p.PrintLine(empresa);
    p.PrintLine();
    p.PrintLine(PRINT_CH("NE"));
    p.PrintTitle(75, 2, "LIQUIDACION DE VIAJES", true);
    p.PrintLine(PRINT_CH("NE") + Centro("LIQUIDACION CORRESPONDIENTE AL PARTE DE RUTA " + parte, 75));
    p.PrintLine();
    return 7;
  };
  // Heading heights the paginator checks before a section starts: 4 for the grids, 6 for the
  // kilometre bonus and the totals box plus 4 for section 6; section 0 gets 0, so it never prints
  // headings.
  pag.altoSeccion = [&](int s) { return s == 0 ? 0 : s == 4 ? 6 : s == 6 ? filasTotales + 4 : 4; };
  // Opens a boxed grid: a title box of the given width, then the column headings; blancos indents
  // the narrower grids.
  auto grid = [&](int ancho, const char* titulo, std::vector<reports::TColumnaCabecera> cols, int blancos) {
    p.PrintLine(Blancos(blancos) + co());
    p.PrintTitle(ancho, 1, titulo, true);
    p.Print(Blancos(blancos) + co());
    p.PrintFillHeader(cols);
  };
  // Prints section s's headings and returns the lines they take: 3 for sections 1 to 5, the totals
  // box height plus 4 for section 6, otherwise 0.
  pag.onSeccion = [&](int s) {
    switch (s) {
      case 1:
        grid(128, "PORTES",
             {{w("NºAlb."), 9, 6}, {"Fecha", 10, 6}, {"Origen", 31, 6}, {"Destino", 31, 6},
              {"Base imp.", 10, 6}, {"I.V.A.", 10, 6}, {"IRPF", 9, 6}, {"Total", 10, 6}},
             0);
        return 3;
      case 2:
        grid(128, "GASTOS",
             {{w("País"), 20, 6}, {"Fecha", 10, 6}, {"Concepto", 35, 6}, {"Cantidad", 12, 6}, {"Precio", 12, 6},
              {"Importe", 12, 6}, {"Cambio", 7, 6}, {w("Base Imp.€"), 12, 6}},
             0);
        return 3;
      case 3:
        grid(100, "RESUMEN DE GASTOS",
             {{"Concepto", 47, 6}, {"Contado", 12, 6}, {w("Crédito"), 12, 6}, {"Total", 12, 6},
              {"Cta.contable", 12, 6}},
             14);
        return 3;
      case 4:
        grid(98, "GRATIFICACION POR KMTS.",
             {{"Conductor", 47, 6}, {"Km.Sal", 9, 6}, {"Km.Lleg", 9, 6}, {"Kmtrs.", 9, 6}, {"Eur/Km", 8, 6},
              {"Importe", 10, 6}},
             15);
        return 3;
      case 5:
        grid(128, "ENTREGAS DE DINERO",
             {{"Conductor", 37, 6}, {"Fecha", 10, 6}, {w("NºRecibo"), 9, 6}, {"Concepto", 35, 6}, {"Debe", 10, 6},
              {"Haber", 10, 6}, {"Saldo", 10, 6}},
             0);
        return 3;
      case 6:
        p.PrintLine();
        p.PrintLine(Blancos(25) + PRINT_CH("NE") + PRINT_CH("12"));
        p.PrintTitle(40, 1, "TOTALES", true);
        p.Print(PRINT_CH("12") + Blancos(25));
        p.PrintBox(40, filasTotales + 2);
        return filasTotales + 4;
    }
    return 0;
  };

  // Resets the counters for this sheet, then reserves 5 lines in section 0; because the count is
  // zero, the page heading prints first.
  pag.Lineas(0, 0);
  pag.Lineas(5, 0);
  // The sheet's heading box: date, driver, trucks and trailer with their readings.
  p.PrintLine();
  // The box is one row taller when a second truck is present; a code of four blanks counts as
  // none, the same test as below.
  p.PrintBox(75, v.camion2.empty() || v.camion2 == "    " ? 5 : 6);
  const std::string kmPic = "@EZ 999,999";
  p.PrintLine(PRINT_CH("12") + "  FECHA   : " + Fecha(v.fecha) + Blancos(8) + "CONDUCTOR: " + trimmed(v.conductor) + " " +
              v.nombreConductor);
  p.PrintLine(PRINT_CH("12") + "  CAMION  : " + Izq(v.matricula, 12) + Blancos(6) + "KM.SALIDA: " +
              Der(Num(v.kmSal, kmPic), 7) + "   KM.LLEG. : " + Der(Num(v.kmLleg, kmPic), 7));
  if (!(v.camion2.empty() || v.camion2 == "    "))
    p.PrintLine(PRINT_CH("12") + "  CAMION 2: " + Izq(v.matricula2, 12) + Blancos(6) + "KM.SALIDA: " +
                Der(Num(v.kmSal2, kmPic), 7) + "   KM.LLEG. : " + Der(Num(v.kmLleg2, kmPic), 7));
  p.PrintLine(PRINT_CH("12") + "  REMOLQUE: " + Izq(v.matriculaRemolque, 12) + Blancos(6) + "   TOTAL KM: " +
              Der(Num(v.Kms(), kmPic), 7));
  p.PrintLine();

  // Portes are left out of the Contable format. Each row reserves one line in section 1, so the
  // first row prints the grid headings, and a full page closes the grid and repeats the headings
  // on the next page.
  if (f != FormatoLiqViajes::Contable && !v.portes.empty()) {
    for (const auto& n : v.portes) {
      pag.Lineas(1, 1);
      p.PrintLine(co() + Izq(trimmed(n.nalbaran) + "/" + n.palbaran, 9) + " " + Fecha(n.falbaran) + " " +
                  Izq(n.origen, 31) + " " + Izq(n.destino, 31) + " " + Der(Num(n.base, "@EZ 999,999.99"), 10) + " " +
                  Der(Num(n.iva, "@EZ 999,999.99"), 10) + " " + Der(Num(n.irpf, "@EZ 99,999.99"), 9) + " " +
                  Der(Num(n.total, "@EZ 999,999.99"), 10));
    }
    // The grid is closed before the totals row and again after it, so the totals sit in a box of
    // their own.
    p.PrintCloseHeader(true);
    pag.Lineas(1, 1);
    p.PrintLine(co() + Izq("*** Totales:", 84) + " " + Der(Num(v.base, kImporte), 10) + " " +
                Der(Num(v.iva, kImporte), 10) + " " + Der(Num(v.irpf, "@E 99,999.99"), 9) + " " +
                Der(Num(v.total, kImporte), 10));
    p.PrintCloseHeader(true);
  }

  // Expenses print in Normal and Contable; Lineas(2, 2) before the totals keeps both total lines
  // on one page.
  if (f != FormatoLiqViajes::Resumido && !v.gastos.empty()) {
    for (const auto& g : v.gastos) {
      pag.Lineas(1, 2);
      const std::string pais = trimmed(g.pais) + " " + g.nombrePais;
      // Amounts already in euros leave the exchange-rate column blank; the 7 spaces keep the
      // following column aligned.
      p.PrintLine(co() + Izq(pais, 20) + " " + Fecha(g.fecha) + " " + Izq(g.descri, 35) + " " +
                  Der(Num(g.cantidad, kImporte7), 12) + " " + Der(Num(g.precio, "@E 999,999.9999"), 12) + " " +
                  Der(Num(g.importe, kImporte7), 12) + " " +
                  (g.euro ? Blancos(7) : Der(Num(g.cambio, "@E 999.999"), 7)) + " " +
                  Der(Num(g.euros, kImporte7), 12));
    }
    p.PrintCloseHeader(true);
    pag.Lineas(2, 2);
    p.PrintLine(co() + Der("Total gastos...        ", 115) + Der(Num(v.totalGastos, kImporte7), 12));
    p.PrintLine(co() + Der("Total gastos contado...", 115) + Der(Num(v.gastosContado, kImporte7), 12) + w(" €"));
    p.PrintCloseHeader(true);
  }

  // The concept summary prints in Resumido and Contable only; contado and credito are summed in
  // this loop for the totals row.
  if (f != FormatoLiqViajes::Normal && !v.conceptos.empty()) {
    Decimal contado, credito;
    for (const auto& c : v.conceptos) {
      pag.Lineas(1, 3);
      p.PrintLine(co() + Blancos(14) + Izq(trimmed(c.concepto) + " " + c.nombre, 47) + " " +
                  Der(Num(c.contado, "@EZ 9,999,999.99"), 12) + " " + Der(Num(c.credito, "@EZ 9,999,999.99"), 12) +
                  " " + Der(Num(c.Total(), kImporte7), 12) + "  " + c.cuenta);
      contado += c.contado;
      credito += c.credito;
    }
    p.PrintCloseHeader(true);
    pag.Lineas(1, 3);
    p.PrintLine(co() + Blancos(14) + Der("Totales...", 47) + " " + Der(Num(contado, kImporte7), 12) + " " +
                Der(Num(credito, kImporte7), 12) + " " + Der(Num(contado + credito, kImporte7), 12));
    p.PrintCloseHeader(true);
  }

  // The kilometre bonus prints in Normal only. All its rows plus the total are reserved in one
  // call, so the paginator never splits this grid; when it does not fit, the whole grid and its
  // headings move to a new page.
  if (f == FormatoLiqViajes::Normal && !v.pagos.empty()) {
    pag.Lineas(static_cast<int>(v.pagos.size()) + 1, 4);
    for (const auto& x : v.pagos)
      p.PrintLine(co() + Blancos(15) + Izq(trimmed(x.conductor) + " " + x.nombre, 47) + " " +
                  Der(Num(x.kmSal, "@EZ 9,999,999"), 9) + " " + Der(Num(x.kmLleg, "@EZ 9,999,999"), 9) + " " +
                  Der(Num(x.kms, "@E 9,999,999"), 9) + " " + Der(Num(x.eurKm, "@E 9999.999"), 8) + " " +
                  Der(Num(x.importe, kImporte), 10));
    p.PrintCloseHeader(true);
    p.PrintLine(co() + Blancos(15) + Der(w("Total gratificación por kmts... "), 86) + Der(Num(v.pagoKm, kImporte), 10));
    p.PrintCloseHeader(true);
  }

  // Cash deliveries print in Normal and Contable, with one reserved line per row.
  if (f != FormatoLiqViajes::Resumido && !v.caja.empty()) {
    for (const auto& c : v.caja) {
      pag.Lineas(1, 5);
      std::string line = co() + Izq(trimmed(c.conductor) + " " + c.nombre, 37) + " " + Fecha(c.fecha) + " " +
                         Izq(c.recibo, 9) + " " + Izq(c.texto, 35) + " ";
      // A delivery's amount goes in the Debe column, anything else in Haber; both branches add 22
      // characters (10+12 or 11+10+1), so the Saldo column stays in place.
      line += c.entrega ? Der(Num(c.importe, "@EZ 999,999.99"), 10) + Blancos(12)
                        : Blancos(11) + Der(Num(c.importe, "@EZ 999,999.99"), 10) + " ";
      p.PrintLine(line + Der(Num(c.saldo, "@EZ 999,999.99"), 10));
    }
    p.PrintCloseHeader(true);
    pag.Lineas(1, 5);
    p.PrintLine(co() + Der("Saldo actual... ", 117) + Der(Num(v.saldo, kImporte), 10));
    p.PrintCloseHeader(true);
  }

  // Reserving the totals rows in section 6 prints the box and its title first, or moves them to a
  // new page when they do not fit.
  pag.Lineas(filasTotales, 6);
  auto t = [&](const std::string& label, const std::string& value) {
    p.PrintLine(PRINT_CH("12") + Blancos(30) + label + value);
  };
  auto blank = [&] { p.PrintLine(); };
  const auto l100 = v.LitrosCien();
  auto fuel = [&] {
    t("LITROS DE GASOIL.: ", Num(v.litros, kImporte));
    t("KMS.RECORRIDOS...: ", Num(v.Kms(), "@E 999,999"));
    // Without kilometres there is no consumption to show: blank, never a made-up 0.
    t("LTR./100 KM......: ", l100 ? Num(*l100, "@E 9,999.99") : std::string());
  };
  auto resultado = [&] {
    t("TOTAL INGRESOS...: ", Num(v.base, kImporte));
    // The expenses total shown here adds the kilometre bonus to the sheet's expenses.
    t("TOTAL GASTOS.....: ", Num(v.totalGastos + v.pagoKm, kImporte));
    p.PrintLine(PRINT_CH("12") + Blancos(49) + "----------");
    t("BENEF./PERDIDA...: ", Num(v.Beneficio(), kImporte));
  };
  auto caja = [&] {
    t("TOTAL ENTREGAS...: ", Num(v.entregas, kImporte));
    t("GASTOS CONTADO...: ", Num(v.gastosContado, kImporte));
    t("SALDO DE ENTREGAS: ", Num(v.saldo, kImporte));
  };
  // Each format orders its blocks differently; the rows written must equal filasTotales, or they
  // will not match the box drawn by section 6.
  switch (f) {
    case FormatoLiqViajes::Normal:
      resultado();
      blank();
      caja();
      blank();
      fuel();
      break;
    case FormatoLiqViajes::Resumido:
      // Resumido and Contable both show pagoKm, labelled as the EUR/KM total here and as the trip
      // allowance in Contable.
      t("TOTAL EUR/KM.....: ", Num(v.pagoKm, kImporte));
      blank();
      resultado();
      blank();
      fuel();
      break;
    case FormatoLiqViajes::Contable:
      caja();
      blank();
      t("DIETAS DEL VIAJE.: ", Num(v.pagoKm, kImporte));
      blank();
      fuel();
      break;
  }
  // Ends the sheet's last page, so the next sheet starts on its own page.
  pag.Lineas(-1, 0);
}

}  // namespace

// Entry point for callers outside this file; it prints the same sheet the dialog prints.
void ImprimirLiqViaje(TPrinter& p, const LiqViaje& v, const std::string& empresa, FormatoLiqViajes f) {
  hoja(p, v, empresa, f);
}

TLiqViajes::TLiqViajes(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) {
  setWindowTitle(q(kTitulo));
  setObjectName("TLiqViajes");
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  lay->addLayout(form);
  // Characters 2 and 3 of today's dtos() text are the default value of both period fields.
  const std::string anyo = Date::today().dtos().substr(2, 2);
  // Builds one number/period row and returns the number control; the period control comes back
  // through the reference, which is how the member pointers get set.
  auto numero = [&](const char* label, const char* deflt, kit::KEdit*& periodo) {
    auto* row = new QHBoxLayout;
    auto* n = new kit::KButtonEdit(this, 6, "@K ######");
    n->SetZeroFill(true);
    n->SetValue(deflt);
    periodo = new kit::KEdit(this, 2, "@K ##");
    periodo->SetZeroFill(true);
    periodo->SetValue(anyo);
    periodo->setMaximumWidth(periodo->fontMetrics().horizontalAdvance("0000") + 16);
    kit::KEdit* per = periodo;
    // The search button hands both controls to BUSCAPARTE; it captures the pointers by value
    // because the constructor's locals are gone by the time the button is clicked.
    n->onButtonClick = [n, per] { forms::BUSCAPARTE(n, per); };
    row->addWidget(n);
    row->addWidget(new QLabel("/", this));
    row->addWidget(periodo);
    row->addStretch();
    form->addRow(q(label), row);
    return n;
  };
  // A blank lower number and an upper number of 999999 cover every sheet number by default.
  oDesdeNumero = numero("Desde Nº parte", "", oDesdePeriodo);
  oHastaNumero = numero("Hasta  Nº parte", "999999", oHastaPeriodo);
  oDesdeFecha = new kit::KDateEdit(this);
  oHastaFecha = new kit::KDateEdit(this);
  oHastaFecha->SetDate(Date::today());
  form->addRow(q("Desde fecha"), oDesdeFecha);
  form->addRow(q("Hasta  fecha"), oHastaFecha);
  auto* grupo = new QGroupBox(q("Formato"), this);
  auto* g = new QVBoxLayout(grupo);
  oNormal = new QRadioButton(q("Normal"), grupo);
  oResumido = new QRadioButton(q("Resumido"), grupo);
  oContable = new QRadioButton(q("Contable"), grupo);
  oNormal->setChecked(true);
  for (auto* b : {oNormal, oResumido, oContable}) g->addWidget(b);
  lay->addWidget(grupo);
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

// Normal when neither of the other options is checked.
FormatoLiqViajes TLiqViajes::Formato() const {
  if (oResumido->isChecked()) return FormatoLiqViajes::Resumido;
  if (oContable->isChecked()) return FormatoLiqViajes::Contable;
  return FormatoLiqViajes::Normal;
}

// Copies the controls into the range that PartesRango filters on, with no checks of its own;
// Imprimir reports a range that PartesRango refuses.
settlements::RangoPartes TLiqViajes::Rango() const {
  settlements::RangoPartes r;
  r.desdeNumero = oDesdeNumero->Value();
  r.desdePeriodo = oDesdePeriodo->Value();
  r.hastaNumero = oHastaNumero->Value();
  r.hastaPeriodo = oHastaPeriodo->Value();
  r.dDesde = oDesdeFecha->GetDate();
  r.dHasta = oHastaFecha->GetDate();
  return r;
}

bool TLiqViajes::Imprimir(int* impresos) {
  // Zeroed first so callers see 0 on every early return.
  if (impresos) *impresos = 0;
  auto partes = settlements::PartesRango(*oEmpresa, Rango());
  // A refused range shows PartesRango's message and puts the focus on the start date.
  if (!partes) {
    ui().stop(partes.message(), w(kTitulo));
    oDesdeFecha->setFocus();
    return false;
  }
  if (partes->empty()) {
    ui().info(w("No hay partes de ruta en ese rango."), w(kTitulo));
    return false;
  }
  TPrinter& p = reports::Printer();
  // Without cPdf the user picks the printer in the print dialog; with it, the printer's settings
  // are backed up so that Restore below puts them back after the PDF.
  if (cPdf.empty()) {
    if (!reports::IMPRIMIR(nullptr, shell::oParametros().Impresora)) return false;
  } else {
    p.Backup();
  }
  // Portrait output; the sheets print with a left margin of 5, and the saved margin is restored
  // after the run.
  p.lLandscape = false;
  if (!p.StartDoc(w(kTitulo), cPdf)) {
    p.Restore();
    return false;
  }
  const int margen = p.nMargenIzq();
  p.SetMargenIzq(5);
  const std::string empresa = settlements::DatosEmpresaLiq(*oEmpresa).nombre;
  const FormatoLiqViajes formato = Formato();
  int n = 0;
  // Cancel is checked before each sheet, so a sheet already started is finished; n counts only the
  // sheets that were found and printed.
  reports::MSGPROGRESS([&](reports::TMsgProgress& dlg) {
    dlg.SetMaximum(static_cast<int>(partes->size()));
    for (const auto& [periodo, numero] : *partes) {
      if (dlg.Cancelled()) break;
      // Gone since the range was read (deleted at another workstation): nothing to print.
      if (auto v = settlements::LiquidacionViaje(*oEmpresa, periodo, numero)) {
        hoja(p, *v, empresa, formato);
        ++n;
      }
      dlg.Step();
    }
  });
  p.SetMargenIzq(margen);
  // The document is closed and the printer restored even after a cancelled run; the result is
  // EndDoc's.
  const bool ok = p.EndDoc(true);
  p.Restore();
  if (impresos) *impresos = n;
  return ok;
}

void TLiqViajes::Aceptar() {
  if (Imprimir()) accept();
}

void registerLiqViajes() {
  shell::registerWindow("LIQVIAJES", [](data::TEmpresa* e) -> QWidget* {
    // No window is created without a company, or when ACCEDER refuses right 76 with 'C'.
    if (e == nullptr || !shell::ACCEDER(76, 'C', true, e)) return nullptr;
    return new TLiqViajes(e);
  });
}

}  // namespace korvex::analisis
