// Checks the profitability rows of every truck and trailer of a company against the
// monthly settlement: each month's rows add up to what the postings kept in LIQUID and
// to a recomputation of that month alone, and the rows come month by month, the
// month's sheets first and its closing row last.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "data/empresa.h"
#include "settlements/explotacion.h"

namespace korvex::testfix {

inline std::string describeCifras(const settlements::LiqCifras& f) {
  std::string s = "kms " + f.kms.toString() + " ingresos " + f.ingresos.toString(2);
  for (int g = 1; g <= 20; ++g) {
    if (!f.contado[g].isZero()) s += " " + std::to_string(g) + "A " + f.contado[g].toString(2);
    if (!f.credito[g].isZero()) s += " " + std::to_string(g) + "B " + f.credito[g].toString(2);
  }
  return s;
}

// Every vehicle of CAMION, every month desde..hasta; returns how many (vehicle, month)
// cases had any figure, so that a caller can see the company was not empty.
inline int expectRowsMatchSettlement(data::TEmpresa& e, const std::string& desde, const std::string& hasta) {
  std::set<std::pair<std::string, std::string>> vehicles;
  auto c = e.GetCamiones();
  for (c->GoTop(); !c->Eof(); c->Skip()) vehicles.insert({c->GetText("TIPO"), c->GetText("CODIGO")});
  std::vector<std::string> months;
  for (Date d = Date::fromDtos(desde + "01").value(); settlements::MesDe(d) <= hasta; d = d.addMonths(1))
    months.push_back(settlements::MesDe(d));
  int cases = 0;
  settlements::Explotacion x(e);
  for (const auto& [tipo, codigo] : vehicles) {
    const auto rows = x.Filas(tipo, codigo, desde, hasta);
    std::string last;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].tipo + rows[i].codigo, tipo + codigo);
      EXPECT_LE(last, rows[i].mes) << tipo << codigo << ": months out of order";
      const bool lastOfMonth = i + 1 == rows.size() || rows[i + 1].mes != rows[i].mes;
      EXPECT_EQ(rows[i].Cierre(), lastOfMonth) << tipo << codigo << " " << rows[i].mes << " row " << i;
      last = rows[i].mes;
    }
    for (const std::string& mes : months) {
      SCOPED_TRACE(tipo + " " + codigo + " " + mes);
      const settlements::LiqCifras rowsSum = settlements::CifrasMes(rows, mes);
      const settlements::LiqCifras kept = settlements::LeerMes(e, tipo, codigo, mes);
      EXPECT_TRUE(rowsSum == kept) << "rows " << describeCifras(rowsSum) << "\nkept " << describeCifras(kept);
      EXPECT_TRUE(rowsSum == settlements::CalcularMes(e, tipo, codigo, mes));
      if (!(rowsSum == settlements::LiqCifras())) ++cases;
    }
  }
  return cases;
}

}  // namespace korvex::testfix
