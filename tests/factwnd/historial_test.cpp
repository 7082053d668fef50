// The invoicing history window driven under the offscreen platform: the rows and their
// colours, what the menu offers over each kind of row, undo and redo after the two
// questions, and the details of a process.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "factwnd/historial_wnd.h"
#include "forms/forms_fixture.h"
#include "operations/facturacion.h"
#include "operations/factura_fixture.h"

namespace korvex::factwnd {
namespace {

using testfix::Ymd;
using Opciones = std::vector<std::string>;

// Leading parts of the first and second undo/redo questions, which the tests pass to expectNoYes
// in place of the full texts.
const char* const kPregunta = "Esta opción";
const char* const kSeguro = "¿ Está completamente seguro ?";

// SetUp leaves two processes: 1 invoices three notes, and 2 deletes 000123. Its counter and rows
// are the starting state for every test.
class Historial : public testfix::FacturaTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    FacturaTest::SetUp();
    forms::setFormHost(&host_);
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
    cliente("000001", "5");  // one invoice per note
    for (int n = 1; n <= 3; ++n) porte(n, Nota{});
    operations::ParamsFacturar p;
    p.dEmision = Ymd(2024, 3, 31);
    // Process 1 invoices 000121 to 000123; process 2 deletes 000123.
    ASSERT_EQ(operations::FacturarPortes(*e_, p).aFacturas.size(), 3u);
    ASSERT_EQ(operations::EliminarFacturas(*e_, {"001", "24", "000123", "24", "000123"}).aEliminadas.size(), 1u);
  }
  void TearDown() override {
    THistorialFact::ExecHook() = [](THistorialFact& d) { return d.exec(); };
    // Puts back the default details handling, which builds and shows the details dialog.
    THistorialFact::DetallesHook() = [](const auto& filas) {
      THistorialDetalles d(filas);
      d.exec();
    };
    forms::setFormHost(nullptr);
    FacturaTest::TearDown();
  }
  // Moves the source's cursor to the row and then syncs the grid, so that row becomes what
  // Actual() returns.
  static void elegir(THistorialFact& w, int row) {
    w.oLineas->Source()->goRow(row);
    w.oLineas->SyncToCursor();
  }
  std::string facturas() { return factura(1) + "|" + factura(2) + "|" + factura(3); }
  forms::test::TestHost host_;
};

TEST_F(Historial, FilasDelHistorialYLaMasRecienteActual) {
  THistorialFact w(e_);
  // Column 0 holds the id, 1 the description, 2 the invoice count and 3 the date and time as
  // "dd/mm/yyyy   hh:mm:ss".
  auto* s = w.oLineas->Source();
  ASSERT_EQ(s->rowCount(), 2);
  EXPECT_EQ(s->text(0, 0), "1");
  EXPECT_EQ(s->text(0, 2), "3");
  EXPECT_EQ(s->text(1, 1).toStdString(), "Eliminar facturas. Serie: 001 Desde: 000123/24 Hasta: 000123/24");
  EXPECT_EQ(s->text(1, 2), "1");
  EXPECT_TRUE(s->text(1, 3).contains(QRegularExpression(R"(^\d\d/\d\d/\d{4}   \d\d:\d\d:\d\d$)"))) << s->text(1, 3).toStdString();
  ASSERT_NE(w.Actual(), nullptr);
  EXPECT_EQ(w.Actual()->nId, 2) << "the newest row is current";
  EXPECT_FALSE(s->rowForeground(0).isValid()) << "an active process in the grid's colours";
  EXPECT_EQ(w.Opciones(0), (Opciones{"Deshacer desde este punto hasta el final", "-", "Detalles"}));
  // Row 2 does not exist, so no menu is offered.
  EXPECT_TRUE(w.Opciones(2).empty()) << "no row there";
}

TEST_F(Historial, DeshacerYRehacerTrasLasDosPreguntas) {
  THistorialFact w(e_);
  elegir(w, 0);
  // A "no" to either question changes nothing and writes no marker row.
  for (bool primera : {false, true}) {
    ui_.expectNoYes(kPregunta, primera);
    if (primera) ui_.expectNoYes(kSeguro, false);
    w.Ejecutar("Deshacer desde este punto hasta el final");
  }
  EXPECT_EQ(w.oLineas->Source()->rowCount(), 2);
  EXPECT_EQ(facturas(), "00124000121|00124000122|001        ");

  // Undo from the invoicing: the deletion (newer) goes first, then the invoicing.
  ui_.expectNoYes(kPregunta, true);
  ui_.expectNoYes(kSeguro, true);
  ui_.expectInfo("Facturas deshechas:");
  w.Ejecutar("Deshacer desde este punto hasta el final");
  EXPECT_EQ(facturas(), "001        |001        |001        ");
  EXPECT_EQ(contador("001"), "000000");
  auto* s = static_cast<HistorialSource*>(w.oLineas->Source());
  ASSERT_EQ(s->rowCount(), 3);
  EXPECT_EQ(s->text(2, 1).toStdString(), "Deshacer procesos de facturación desde #1");
  EXPECT_EQ(w.Actual()->nId, 3);
  // Undone process 1 shows a dark red foreground and undone process 2 a pink background. The
  // marker row is dark yellow on light yellow.
  EXPECT_EQ(s->rowForeground(0), QColor(192, 0, 0));
  EXPECT_EQ(s->rowBackground(1), QColor(255, 224, 224));
  EXPECT_EQ(s->rowForeground(2), QColor(164, 132, 0));
  EXPECT_EQ(s->rowBackground(2), QColor(255, 255, 128));
  EXPECT_EQ(w.Opciones(0), (Opciones{"Rehacer desde el principio hasta este punto", "-", "Detalles"}));
  EXPECT_TRUE(w.Opciones(2).empty()) << "a marker row offers nothing";

  // Redo up to the invoicing: the deletion stays undone.
  elegir(w, 0);
  ui_.expectNoYes("Esta opción rehace", true);
  ui_.expectNoYes(kSeguro, true);
  ui_.expectInfo("Facturas rehechas:");
  w.Ejecutar("Rehacer desde el principio hasta este punto");
  EXPECT_EQ(facturas(), "00124000121|00124000122|00124000123");
  EXPECT_EQ(contador("001"), "000123");
  EXPECT_FALSE(s->rowForeground(0).isValid());
  EXPECT_EQ(s->rowForeground(1), QColor(192, 0, 0));
  EXPECT_EQ(s->rowCount(), 4);
}

TEST_F(Historial, DetallesDeUnProcesoNoDeUnMarcador) {
  std::vector<std::array<std::string, 4>> vistas;
  // The hook captures the detail rows instead of opening the dialog.
  THistorialFact::DetallesHook() = [&](const auto& filas) { vistas = filas; };
  THistorialFact w(e_);
  elegir(w, 0);
  w.Ejecutar("Detalles");
  using Fila = std::array<std::string, 4>;
  // One row per invoice of process 1: series, invoice number/period, issue date and note.
  EXPECT_EQ(vistas, (std::vector<Fila>{{"001", "000121/24", "31/03/2024", "000001/24"},
                                       {"001", "000122/24", "31/03/2024", "000002/24"},
                                       {"001", "000123/24", "31/03/2024", "000003/24"}}));

  // Double click on a marker row opens nothing.
  ui_.expectNoYes(kPregunta, true);
  ui_.expectNoYes(kSeguro, true);
  ui_.expectInfo("Facturas deshechas:");
  // Undoing from process 2 adds marker row 2.
  elegir(w, 1);
  w.Ejecutar("Deshacer desde este punto hasta el final");
  vistas.clear();
  elegir(w, 2);
  // onEditRequest stands in for the double click. The marker row yields nothing, while row 1, the
  // deletion, yields its one invoice.
  w.oLineas->onEditRequest(*w.oLineas);
  EXPECT_TRUE(vistas.empty());
  elegir(w, 1);
  w.oLineas->onEditRequest(*w.oLineas);
  EXPECT_EQ(vistas.size(), 1u);

  // The details dialog built from the captured rows shows the invoice in column 1.
  THistorialDetalles d(vistas);
  EXPECT_EQ(d.oLineas->Source()->text(0, 1), "000123/24");
}

TEST_F(Historial, SinDerechoNoSeAbre) {
  // Without right 'C', HISTORIALFACT alerts and never reaches the hook.
  host_.rights['C'] = false;
  ui_.expectAlert("Acceso no autorizado");
  THistorialFact::ExecHook() = [](THistorialFact&) {
    ADD_FAILURE() << "the window opened without the right";
    return 0;
  };
  HISTORIALFACT(e_);
}

}  // namespace
}  // namespace korvex::factwnd
