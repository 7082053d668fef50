// The direct-invoice windows driven under the offscreen platform: the notes listed for
// a client, the questions the invoice number raises, and what reaches the notes and the
// series counter.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "factwnd/factdirecta_wnd.h"
#include "factwnd/factwnd.h"
#include "forms/forms_fixture.h"
#include "operations/factura_fixture.h"
#include "shell/dispatch.h"

namespace korvex::factwnd {
namespace {

using testfix::Ymd;

// Two clients share billing type "1". Series 001 starts at 000120 and 002 at 000007. Printing from
// the per-note window is replaced by recording "number/period:note count" in impresas_.
class FactDirecta : public testfix::FacturaTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    FacturaTest::SetUp();
    forms::setFormHost(&host_);
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
    serie("002", "24", "000007");
    cliente("000001", "1");
    cliente("000002", "1");
    // Returning true hands the window a successful print without producing any document.
    TFactAlbaran::ImprimirHook() = [this](TFactAlbaran&, const operations::Factura& f) {
      impresas_.push_back(f.cNumero + "/" + f.cPeriodo + ":" + std::to_string(f.aNotas.size()));
      return true;
    };
  }
  void TearDown() override {
    // Both window classes keep their exec hook statically, so both are restored.
    TFactCli::ExecHook() = [](TFactCli& d) { return d.exec(); };
    TFactAlbaran::ExecHook() = [](TFactAlbaran& d) { return d.exec(); };
    forms::setFormHost(nullptr);
    FacturaTest::TearDown();
  }
  // Writes MARCARALB into the config record under a record lock, committing before the unlock. The
  // tests show that "S" starts with every listed note marked and "N" with none.
  void marcarAlbaranes(const char* valor) {
    auto c = e_->GetConfig();
    c->GoTop();
    ASSERT_TRUE(c->RegLock());
    c->PutText("MARCARALB", valor);
    c->Commit();
    c->RegUnlock();
  }
  // SetValue sets the fields directly, without going through typed keys.
  static void numero(kit::KEdit* n, kit::KEdit* p, const char* num, const char* per) {
    n->SetValue(num);
    p->SetValue(per);
  }
  // Column 2 of the grid shows each note as number/period.
  static std::vector<std::string> albaranes(const TFactCli& d) {
    std::vector<std::string> v;
    for (int r = 0; r < d.oLineas->rowCount(); ++r) v.push_back(d.oLineas->item(r, 2)->text().toStdString());
    return v;
  }
  std::vector<std::string> impresas_;
  forms::test::TestHost host_;
};

// Only client 000001's uninvoiced notes of the chosen series are listed. Note 3 belongs to another
// client and note 4 to series 002, so notes 1, 2 and 5 remain.
TEST_F(FactDirecta, ElClienteListaSusAlbaranesSinFacturarDeLaSerie) {
  Nota a;
  porte(1, a);
  porte(2, a);
  a.cliente = "000002";
  porte(3, a);  // another client
  a.cliente = "000001";
  a.serie = "002";
  porte(4, a);  // another series
  a.serie = "001";
  porte(5, a);
  // The same steps run under both MARCARALB settings, and the expected counts branch on the
  // setting.
  for (const char* marca : {"N", "S"}) {
    SCOPED_TRACE(marca);
    marcarAlbaranes(marca);
    TFactCli d(e_);
    EXPECT_EQ(d.oNFactura->Value(), "000121") << "the counter + 1 is proposed";
    // Typing "1" finds client 000001.
    d.oCodcli->SetValue("1");
    ASSERT_TRUE(d.CodcliOnExit());
    EXPECT_EQ(d.oNombre->Value(), "CLIENTE 000001");
    EXPECT_EQ(albaranes(d), (std::vector<std::string>{"000001/24", "000002/24", "000005/24"}));
    const bool todos = std::string(marca) == "S";
    EXPECT_EQ(d.Seleccionados().size(), todos ? 3u : 0u);
    // Row 1 is note 000002. With "S" it becomes unmarked, leaving 2; with "N" it becomes marked,
    // giving 1.
    d.LineasClick(1);  // toggles
    EXPECT_EQ(d.Seleccionados().size(), todos ? 2u : 1u);
    // Space on the current row, and a click on a cell, toggle as well.
    d.oLineas->setCurrentCell(2, 3);
    // Space toggles row 2, note 000005. With "S" only 24000001 stays marked; with "N" 24000002 and
    // 24000005 are marked. Selections are period followed by number.
    QTest::keyClick(d.oLineas, Qt::Key_Space);
    const std::vector<std::string> marcados =
        todos ? std::vector<std::string>{"24000001"} : std::vector<std::string>{"24000002", "24000005"};
    EXPECT_EQ(d.Seleccionados(), marcados);
    const QRect celda = d.oLineas->visualRect(d.oLineas->model()->index(0, 4));
    // A click on column 4 of row 0 toggles note 000001, leaving 0 marked with "S" and 3 marked
    // with "N".
    QTest::mouseClick(d.oLineas->viewport(), Qt::LeftButton, {}, celda.center());
    EXPECT_EQ(d.Seleccionados().size(), todos ? 0u : 3u);

    // The list follows the series.
    d.oSerie->SetValue("002");
    // Series 002 proposes its counter + 1, 000008, and reloads the grid with note 4 alone.
    ASSERT_TRUE(d.SerieExit());
    EXPECT_EQ(d.oNFactura->Value(), "000008");
    EXPECT_EQ(albaranes(d), std::vector<std::string>{"000004/24"});

    d.oCodcli->SetValue("999");
    EXPECT_FALSE(d.CodcliOnExit()) << "no such client";
    d.oSerie->SetValue("005");
    EXPECT_FALSE(d.SerieExit()) << "no such series";
  }
}

// Each case uses a fresh series at 000120 and two new notes. 000121 is next, so nothing is asked.
// 000122 and 000125 skip numbers, so the window asks; a yes invoices and moves the counter, a no
// makes nothing. 000100 is below the counter, so it is used without a question and the counter
// stays.
TEST_F(FactDirecta, ElNumeroTecleadoYElContador) {
  struct Caso {
    const char* serie;
    const char* numero;
    bool pregunta, respuesta;
    const char* factura;  // of both notes, after "Aceptar"
    const char* contador;
  } casos[] = {
      {"010", "000121", false, false, "01024000121", "000121"},
      {"011", "000122", true, true, "01124000122", "000122"},   // not correlative, confirmed
      {"012", "000125", true, false, "012        ", "000120"},  // not confirmed: nothing made
      {"013", "000100", false, false, "01324000100", "000120"},  // below: the counter never goes back
  };
  // n keeps counting across cases, so each case invoices its own two notes.
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.numero);
    serie(c.serie, "24", "000120");
    Nota a;
    a.serie = c.serie;
    const int p1 = ++n, p2 = ++n;
    porte(p1, a);
    porte(p2, a);
    if (c.pregunta) ui_.expectYesNo("El nº de factura no es correlativo. ¿Desea continuar?", c.respuesta);
    // Beginning the print job is replaced by a hook that reports success.
    TFactCli::ComenzarHook() = [](TImprFact&) { return true; };
    TFactCli::ExecHook() = [&](TFactCli& d) {
      d.oSerie->SetValue(c.serie);
      EXPECT_TRUE(d.SerieExit());
      numero(d.oNFactura, d.oPFactura, c.numero, "24");
      // A no to the question makes NFacturaExit fail; the dialog then ends Rejected and nothing is
      // invoiced.
      if (!d.NFacturaExit()) return int(QDialog::Rejected);
      d.oFEmision->SetDate(Ymd(2024, 3, 31));
      d.oCodcli->SetValue("000001");
      d.CodcliOnExit();
      // Both listed notes are marked so that they share one invoice.
      d.LineasClick(0);
      d.LineasClick(1);
      QTest::mouseClick(d.oOk, Qt::LeftButton);
      return d.result();
    };
    FACTCLI(e_);
    // Confirms that the question was asked exactly when queued.
    ui_.verify();
    EXPECT_EQ(factura(p1), c.factura);
    EXPECT_EQ(factura(p2), c.factura) << "both notes in one invoice";
    EXPECT_EQ(contador(c.serie), c.contador);
  }
}

// In one-invoice-per-note mode the marked notes are numbered on from the typed number. Rows 0, 2
// and 3 are notes 1, 3 and 4, so they get 000150, 000151 and 000152, and the counter ends at
// 000152. Note 2, unmarked, is left alone.
TEST_F(FactDirecta, UnaFacturaPorCadaPorte) {
  for (int i = 1; i <= 4; ++i) porte(i, Nota{});
  ui_.expectYesNo("El nº de factura no es correlativo. ¿Desea continuar?", true);
  TFactCli::ComenzarHook() = [](TImprFact&) { return true; };
  TFactCli::ExecHook() = [&](TFactCli& d) {
    numero(d.oNFactura, d.oPFactura, "000150", "24");
    EXPECT_TRUE(d.NFacturaExit());
    d.oFEmision->SetDate(Ymd(2024, 3, 31));
    d.oCodcli->SetValue("000001");
    d.CodcliOnExit();
    for (int r : {0, 2, 3}) d.LineasClick(r);
    d.oModoCada->setChecked(true);
    QTest::mouseClick(d.oOk, Qt::LeftButton);
    return d.result();
  };
  FACTCLI(e_);
  EXPECT_EQ(factura(1), "00124000150");
  EXPECT_EQ(factura(2), "001        ") << "not selected";
  EXPECT_EQ(factura(3), "00124000151");
  EXPECT_EQ(factura(4), "00124000152");
  EXPECT_EQ(contador("001"), "000152");

  // "Cancelar" and a closed document invoice nothing.
  for (bool comenzar : {true, false}) {
    TFactCli::ComenzarHook() = [comenzar](TImprFact&) { return comenzar; };
    TFactCli::ExecHook() = [&](TFactCli& d) {
      d.oCodcli->SetValue("000001");
      d.CodcliOnExit();
      d.LineasClick(0);
      QTest::mouseClick(comenzar ? d.oCancel : d.oOk, Qt::LeftButton);
      return d.result();
    };
    FACTCLI(e_);
    EXPECT_EQ(factura(2), "001        ");
  }
  // "Aceptar" with no note marked.
  TFactCli::ComenzarHook() = [](TImprFact&) { return true; };
  TFactCli::ExecHook() = [&](TFactCli& d) {
    d.oCodcli->SetValue("000001");
    d.CodcliOnExit();
    QTest::mouseClick(d.oOk, Qt::LeftButton);
    return d.result();
  };
  ui_.expectStop("No hay portes para facturar con ese rango.");
  FACTCLI(e_);
  EXPECT_EQ(factura(2), "001        ");
}

TEST_F(FactDirecta, AnadirAUnaFacturaExistente) {
  Nota a;
  porte(1, a);
  porte(2, a);
  a.cliente = "000002";
  porte(3, a);
  {
    // Facturar is called directly to make invoice 000121, dated 10/03, for note 1 alone.
    TFactCli d(e_);
    d.oFEmision->SetDate(Ymd(2024, 3, 10));
    d.oCodcli->SetValue("000001");
    d.CodcliOnExit();
    d.LineasClick(0);
    d.Facturar();
  }
  ASSERT_EQ(factura(1), "00124000121");

  // Declined: the field stays, nothing taken from the invoice.
  ui_.expectYesNo("La factura ya existe. ¿Desea añadirle albaranes?", false);
  {
    // A no keeps NFacturaExit from succeeding, and the client field stays editable.
    TFactCli d(e_);
    numero(d.oNFactura, d.oPFactura, "000121", "24");
    EXPECT_FALSE(d.NFacturaExit());
    EXPECT_TRUE(d.oCodcli->isEnabled());
  }
  // Accepted: the invoice's date and client, the client's list, both fixed.
  ui_.expectYesNo("La factura ya existe. ¿Desea añadirle albaranes?", true);
  {
    TFactCli d(e_);
    d.oFEmision->SetDate(Ymd(2024, 3, 31));
    numero(d.oNFactura, d.oPFactura, "000121", "24");
    ASSERT_TRUE(d.NFacturaExit());
    // The typed 31/03 is replaced by the existing invoice's 10/03, and the date and client fields
    // are locked.
    EXPECT_EQ(d.oFEmision->GetDate(), Ymd(2024, 3, 10));
    EXPECT_FALSE(d.oFEmision->isEnabled());
    EXPECT_EQ(d.oCodcli->Value(), "000001");
    EXPECT_FALSE(d.oCodcli->isEnabled());
    // Only note 2 is left to add, since note 1 is already on the invoice.
    EXPECT_EQ(albaranes(d), std::vector<std::string>{"000002/24"});
    d.LineasClick(0);
    d.Facturar();
  }
  EXPECT_EQ(factura(2), "00124000121");
  // No new number was taken, so the counter stays at 000121.
  EXPECT_EQ(contador("001"), "000121");

  // A note of another client never joins it: the rule refuses, the window says why.
  ui_.expectYesNo("La factura ya existe. ¿Desea añadirle albaranes?", true);
  ui_.expectStop("La factura existente es de otro cliente.");
  {
    // The per-note window tries to add note 3, which belongs to client 000002, to invoice 000121
    // of client 000001.
    TFactAlbaran d(e_);
    numero(d.oNAlbaran, d.oPAlbaran, "000003", "24");
    d.NAlbaranExit();
    numero(d.oNFactura, d.oPFactura, "000121", "24");
    ASSERT_TRUE(d.NFacturaExit());
    d.OkClick();
  }
  EXPECT_EQ(factura(3), "001        ");
}

// The grid is filled and both notes marked before another run invoices note 1. Facturar then
// reports note 1 as already invoiced and still invoices note 2 under the typed number.
TEST_F(FactDirecta, UnAlbaranFacturadoEntretantoSeSalta) {
  porte(1, Nota{});
  porte(2, Nota{});
  TFactCli d(e_);
  d.oFEmision->SetDate(Ymd(2024, 3, 31));
  d.oCodcli->SetValue("000001");
  d.CodcliOnExit();
  d.LineasClick(0);
  d.LineasClick(1);
  // Another workstation invoices note 1 while the list is on screen.
  operations::ParamsDirecta otra;
  // An empty cError means the direct invoicing of note 1 as 000121 succeeded.
  otra.cSerie = "001";
  otra.cPeriodo = "24";
  otra.cNumero = "000121";
  otra.dEmision = Ymd(2024, 3, 30);
  otra.aAlbaranes = {"24000001"};
  ASSERT_TRUE(operations::FacturarDirecta(*e_, otra).cError.empty());
  // 000122 follows the counter, so no correlativity question is queued.
  numero(d.oNFactura, d.oPFactura, "000122", "24");
  ui_.expectAlert("No se han facturado:\r\n  Albarán 000001/24: El albarán ya está facturado\r\n");
  d.Facturar();
  EXPECT_EQ(factura(1), "00124000121");
  EXPECT_EQ(factura(2), "00124000122");
}

TEST_F(FactDirecta, FacturarPorAlbaran) {
  Nota a;
  porte(1, a);
  porte(2, a);
  a.serie = "002";
  porte(3, a);
  TFactAlbaran d(e_);
  // The window opens with the counter + 1 proposed, and Facturar and email stay disabled until a
  // valid note is given.
  EXPECT_EQ(d.oNFactura->Value(), "000121");
  EXPECT_FALSE(d.oOk->isEnabled());
  EXPECT_FALSE(d.oEmail->isEnabled());

  struct Caso {
    const char* albaran;
    const char* aviso;  // alert on leaving the note number, or nullptr
    bool facturar;
    const char* cliente;
  } casos[] = {
      {"000009", nullptr, false, ""},  // no such note
      {"000003", "El albarán pertenece a otra serie de facturas", false, "000001"},
      {"000001", nullptr, true, "000001"},
  };
  // An unknown note leaves Facturar off and the client blank. A note of series 002 alerts and
  // fills the client without enabling Facturar. Note 1 enables Facturar. NAlbaranExit accepts
  // leaving the field in all three cases.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.albaran);
    if (c.aviso) ui_.expectAlert(c.aviso);
    numero(d.oNAlbaran, d.oPAlbaran, c.albaran, "24");
    EXPECT_TRUE(d.NAlbaranExit());
    EXPECT_EQ(d.oOk->isEnabled(), c.facturar);
    EXPECT_EQ(d.oCodcli->Value(), c.cliente);
  }
  d.oFEmision->SetDate(Ymd(2024, 3, 31));
  // Invoicing note 1 prints invoice 000121 once, with one note.
  QTest::mouseClick(d.oOk, Qt::LeftButton);
  EXPECT_EQ(factura(1), "00124000121");
  EXPECT_EQ(contador("001"), "000121");
  EXPECT_EQ(impresas_, std::vector<std::string>{"000121/24:1"});
  // Ready for the next note: the next number, nothing else.
  EXPECT_EQ(d.oNFactura->Value(), "000122");
  EXPECT_EQ(d.oNAlbaran->Value(), "");
  EXPECT_EQ(d.oCodcli->Value(), "");
  EXPECT_FALSE(d.oOk->isEnabled());

  // Invoiced already: "Facturar" stays off; invoicing it anyway is refused by the rule.
  numero(d.oNAlbaran, d.oPAlbaran, "000001", "24");
  d.NAlbaranExit();
  EXPECT_FALSE(d.oOk->isEnabled());
  ui_.expectStop("El albarán ya está facturado");
  // OkClick is called even though the button is disabled, and the rule refuses it.
  d.OkClick();

  // Adding the second note to invoice 121 reprints it with both.
  ui_.expectYesNo("La factura ya existe. ¿Desea añadirle albaranes?", true);
  numero(d.oNAlbaran, d.oPAlbaran, "000002", "24");
  d.NAlbaranExit();
  numero(d.oNFactura, d.oPFactura, "000121", "24");
  ASSERT_TRUE(d.NFacturaExit());
  d.OkClick();
  EXPECT_EQ(factura(2), "00124000121");
  EXPECT_EQ(impresas_.back(), "000121/24:2");

  // Each per-note invoicing adds a history row whose description starts with "Facturar alb", two
  // here.
  auto procesos = e_->oDB->QueryValue("SELECT count(*) FROM HistorialFact WHERE Descripcion LIKE 'Facturar alb%'");
  ASSERT_TRUE(procesos);
  EXPECT_EQ(procesos->toInt(), 2);
}

// Both direct-invoicing windows need right 'C' and alert instead of opening.
TEST_F(FactDirecta, SinDerechoNoSeAbre) {
  host_.rights['C'] = false;
  ui_.expectAlert("Acceso no autorizado");
  TFactCli::ExecHook() = [](TFactCli&) {
    ADD_FAILURE() << "opened without the right";
    return 0;
  };
  FACTCLI(e_);
  ui_.expectAlert("Acceso no autorizado");
  TFactAlbaran::ExecHook() = [](TFactAlbaran&) {
    ADD_FAILURE() << "opened without the right";
    return 0;
  };
  FACTALBARAN(e_);
}

// Only the window titles show which dialog each dispatch name opened. Both dispatches return
// nullptr here.
TEST_F(FactDirecta, LasEntradasDelMenuAbrenSusVentanas) {
  registerInvoicingWindows();
  std::vector<std::string> abiertas;
  TFactCli::ExecHook() = [&](TFactCli& d) {
    abiertas.push_back(d.windowTitle().toStdString());
    return int(QDialog::Rejected);
  };
  TFactAlbaran::ExecHook() = [&](TFactAlbaran& d) {
    abiertas.push_back(d.windowTitle().toStdString());
    return int(QDialog::Rejected);
  };
  EXPECT_EQ(shell::DISPATCH("FACTCLI"), nullptr);
  EXPECT_EQ(shell::DISPATCH("FACTALBARAN"), nullptr);
  EXPECT_EQ(abiertas, (std::vector<std::string>{"Facturar por cliente", "Facturar por albarán"}));
}

}  // namespace
}  // namespace korvex::factwnd
