// The invoicing run window driven under the offscreen platform: what is typed reaches
// the run, and the user is told what was invoiced and what was not, and why.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "factwnd/factalba_wnd.h"
#include "forms/forms_fixture.h"
#include "operations/factura_fixture.h"

namespace korvex::factwnd {
namespace {

using testfix::Ymd;

class FactAlba : public testfix::FacturaTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    FacturaTest::SetUp();
    forms::setFormHost(&host_);
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
  }
  void TearDown() override {
    TFactAlba::ExecHook() = [](TFactAlba& d) { return d.exec(); };
    forms::setFormHost(nullptr);
    FacturaTest::TearDown();
  }
  // Runs FACTALBA with the dialog filled in by `fill`, then "Aceptar" (or "Cancelar").
  void ejecutar(const std::function<void(TFactAlba&)>& fill, bool aceptar = true) {
    TFactAlba::ExecHook() = [&](TFactAlba& d) {
      fill(d);
      QTest::mouseClick(aceptar ? d.oOk : d.oCancel, Qt::LeftButton);
      return d.result();
    };
    FACTALBA(e_);
  }
  static void teclear(kit::KEdit* e, const char* texto) {
    e->clear();
    QTest::keyClicks(e, QString::fromUtf8(texto));
  }
  int64_t procesos() {
    auto v = e_->oDB->QueryValue("SELECT count(*) FROM HistorialFact");
    return v ? v->toInt() : -1;
  }
  forms::test::TestHost host_;
};

TEST_F(FactAlba, LosRangosTecleadosLleganALaFacturacionYSeInforma) {
  cliente("000001", "1");
  cliente("000002", "5");
  cliente("000003", "1");
  Nota a;
  porte(1, a);
  a.cliente = "000002";
  porte(2, a);
  porte(3, a);
  a.fecha = Ymd(2024, 4, 2);  // after "Hasta  fecha"
  porte(4, a);
  a.cliente = "000003";
  a.fecha = Ymd(2024, 3, 1);
  porte(5, a);  // above "Hasta  cliente"
  ui_.expectInfo(
      "Se han emitido 2 facturas:\r\n"
      "  Factura 000121/24 (serie 001), cliente 000002: 1 albarán\r\n"
      "  Factura 000122/24 (serie 001), cliente 000002: 1 albarán\r\n");
  ejecutar([](TFactAlba& d) {
    teclear(d.oDeCliente, "2");  // typed codes count zero-filled, left or not
    teclear(d.oACliente, "2");
    d.oAFecha->SetDate(Ymd(2024, 3, 31));
    d.oFEmision->SetDate(Ymd(2024, 3, 31));
  });
  EXPECT_EQ(factura(1), "001        ");
  EXPECT_EQ(factura(2), "00124000121");
  EXPECT_EQ(factura(3), "00124000122");
  EXPECT_EQ(factura(4), "001        ") << "outside the note dates";
  EXPECT_EQ(factura(5), "001        ") << "outside the clients";
  EXPECT_EQ(contador("001"), "000122");
}

TEST_F(FactAlba, GruposRechazadosConSuMotivo) {
  cliente("000001", "1");
  Nota a;
  porte(1, a);
  a.serie = "002";  // no such series
  porte(2, a);
  ui_.expectAlert(
      "Se ha emitido 1 factura:\r\n"
      "  Factura 000121/24 (serie 001), cliente 000001: 1 albarán\r\n"
      "\r\n"
      "No se han facturado:\r\n"
      "  Serie 002, cliente 000001, albaranes 000002/24: No existe la serie de facturas 002.\r\n");
  ejecutar([](TFactAlba& d) { d.oFEmision->SetDate(Ymd(2024, 3, 31)); });
  EXPECT_EQ(factura(1), "00124000121");
  EXPECT_EQ(factura(2), "002        ");
}

TEST_F(FactAlba, NadaQueFacturarCancelarYErrores) {
  cliente("000001", "0");  // never invoiced by the run
  porte(1, Nota{});
  ui_.expectInfo("No hay portes para facturar con ese rango.");
  ejecutar([](TFactAlba&) {});
  EXPECT_EQ(procesos(), 1) << "the run leaves its history row even with no invoice";

  ejecutar([](TFactAlba&) {}, false);
  EXPECT_EQ(procesos(), 1) << "\"Cancelar\" runs nothing";

  ui_.expectStop("Indique la fecha de emisión de las facturas.");
  ejecutar([](TFactAlba& d) { d.oFEmision->clear(); });
  EXPECT_EQ(procesos(), 1);

  host_.rights['C'] = false;
  ui_.expectAlert("Acceso no autorizado");
  ejecutar([](TFactAlba&) { ADD_FAILURE() << "the dialog opened without the right"; });
  EXPECT_EQ(factura(1), "001        ");
}

TEST(InformeFacturacion, LasFacturasSeResumenLosRechazosNo) {
  operations::ResultadoFacturacion r;
  for (const char* n : {"000001", "000002", "000003"}) r.aFacturas.push_back({{"001", "24", n}, "000009", 2});
  r.aRechazos.push_back({"001", "000010", {"000004/24", "000005/24"}, "Bloqueada"});
  EXPECT_EQ(InformeFacturacion(r, 2),
            "Se han emitido 3 facturas:\r\n"
            "  Factura 000001/24 (serie 001), cliente 000009: 2 albaranes\r\n"
            "  Factura 000002/24 (serie 001), cliente 000009: 2 albaranes\r\n"
            "  ... y 1 factura más.\r\n"
            "\r\n"
            "No se han facturado:\r\n"
            "  Serie 001, cliente 000010, albaranes 000004/24, 000005/24: Bloqueada\r\n");
  EXPECT_EQ(InformeFacturacion({}), "");
}

}  // namespace
}  // namespace korvex::factwnd
