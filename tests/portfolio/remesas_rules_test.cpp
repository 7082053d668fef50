// The remittance rules on real tables: the automatic selection's filters and ceiling,
// the pick list (stale or not), releasing a line, deleting and numbering remittances,
// and two processes filling remittances from one portfolio at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include "core/codepage.h"
#include "forms/forms_fixture.h"
#include "portfolio/remesa_fixture.h"

namespace korvex::operations {
namespace {

using testfix::D;
using testfix::Ymd;

class Remesas : public testfix::RemesaTest {};

TEST_F(Remesas, SeleccionAutomatica) {
  struct E {
    int n, dia;
    const char* importe;
    const char* tipo;
    const char* estado;
  };
  struct Caso {
    const char* nombre;
    std::vector<E> efectos;
    std::function<void(FiltroGenReme&)> filtro;
    std::set<int> esperados;
  };
  // Case one adds 400 + 500 = 900; adding 300 would make 1200, which is over 1000, so the
  // selection ends there. The later 50 is not taken even though 950 would fit.
  const Caso casos[] = {
      {"the ceiling ends the selection at the first amount that would exceed it",
       {{1, 1, "400.00", "R", ""}, {2, 2, "500.00", "R", ""}, {3, 3, "300.00", "R", ""}, {4, 4, "50.00", "R", ""}},
       [](FiltroGenReme& f) { f.nTotal = D("1000"); },
       {1, 2}},
      {"a receivable of an unticked type, due first and above the ceiling, ends it before anything",
       {{1, 1, "2000.00", "G", ""}, {2, 2, "100.00", "R", ""}},
       [](FiltroGenReme& f) {
         // The string lists the ticked letters, and G is not among them. The G receivable is due
         // first and is above the ceiling, so it ends the run before the R one is reached.
         f.cTipos = "CIRTPLO";
         f.nTotal = D("1000");
       },
       {}},
      {"an unticked type below the ceiling is passed over",
       {{1, 1, "200.00", "G", ""}, {2, 2, "100.00", "R", ""}},
       [](FiltroGenReme& f) { f.cTipos = "R"; },
       {2}},
      {"state * takes every state",
       {{1, 1, "1.00", "R", "A"}, {2, 2, "1.00", "R", "B"}, {3, 3, "1.00", "R", ""}},
       [](FiltroGenReme& f) { f.cEstado = "*"; },
       {1, 2, 3}},
      {"a state letter takes only that state",
       {{1, 1, "1.00", "R", "A"}, {2, 2, "1.00", "R", "B"}, {3, 3, "1.00", "R", ""}},
       [](FiltroGenReme& f) { f.cEstado = "A"; },
       {1}},
      {"due-date bounds are inclusive",
       {{1, 9, "1.00", "R", ""}, {2, 10, "1.00", "R", ""}, {3, 31, "1.00", "R", ""}},
       [](FiltroGenReme& f) {
         // Days 10 and 31 fall on the bounds and are taken; day 9 is not.
         f.dDeVto = Ymd(2024, 3, 10);
         f.dAVto = Ymd(2024, 3, 31);
       },
       {2, 3}},
      {"amount bounds are inclusive",
       {{1, 1, "99.99", "R", ""}, {2, 2, "100.00", "R", ""}, {3, 3, "200.00", "R", ""}, {4, 4, "200.01", "R", ""}},
       [](FiltroGenReme& f) {
         f.nMinimo = D("100");
         f.nMaximo = D("200");
       },
       {2, 3}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    {  // each case on an empty portfolio
      // Each case empties the portfolio first: every row is locked, deleted, committed and
      // unlocked, in that order. The remittances created by earlier cases remain, so each case
      // reads its number from r.
      auto t = e_->GetCartera();
      for (t->GoTop(); !t->Eof(); t->Skip()) {
        ASSERT_TRUE(t->RegLock());
        t->Delete();
        t->Commit();
        t->RegUnlock();
      }
    }
    std::map<uint32_t, int> numero;
    // Maps each record number back to the case's effect number, so added records can be compared
    // by n.
    for (const E& x : c.efectos) numero[efecto(x.n, x.dia, x.importe, x.tipo, x.estado)] = x.n;
    FiltroGenReme f;
    // The upper due bound is the end of 2024, so every March receivable qualifies unless the case
    // narrows it.
    f.dAVto = Ymd(2024, 12, 31);
    c.filtro(f);
    const Remesa r = remesa();
    const ResultadoSeleccion res = GENREME(*e_, r, f);
    std::set<int> got;
    Decimal suma;
    for (uint32_t rec : res.aAnadidos) got.insert(numero[rec]);
    // The expected total comes from the case's own amounts; case one gives 400.00 + 500.00 =
    // 900.00.
    for (const E& x : c.efectos)
      if (c.esperados.count(x.n)) suma += D(x.importe);
    EXPECT_EQ(got, c.esperados);
    EXPECT_EQ(res.nImporte, suma);
    EXPECT_EQ(TotalRemesa(*e_, r.cPeriodo, r.cNumero), suma);
    EXPECT_TRUE(res.aOmitidos.empty());
    // Every row of the case is checked: a selected row carries this remittance, bank 000001 and 5
    // March; any other row stays "||".
    for (const auto& [rec, n] : numero)
      EXPECT_EQ(enRemesa(rec), c.esperados.count(n) ? "24" + r.cNumero + "|000001|20240305" : "||")
          << "receivable " << n;
  }
}

TEST_F(Remesas, EmisionYRemesasYaHechas) {
  Efecto x;
  x.numero = "000001";
  x.vto = Ymd(2024, 3, 1);
  x.fecha = Ymd(2024, 2, 1);
  const uint32_t antes = efecto(x);
  x.numero = "000002";
  x.fecha = Ymd(2024, 2, 15);
  const uint32_t dentro = efecto(x);
  x.numero = "000003";
  x.fecha = Ymd(2024, 2, 29);
  const uint32_t limite = efecto(x);
  FiltroGenReme f;
  f.dAVto = Ymd(2024, 12, 31);
  f.dDeEmision = Ymd(2024, 2, 15);
  // The emission bounds are inclusive: rows issued on 15 and 29 February are taken, and the one of
  // 1 February is not.
  f.dAEmision = Ymd(2024, 2, 29);
  const Remesa r1 = remesa();
  EXPECT_EQ(GENREME(*e_, r1, f).aAnadidos, (std::vector<uint32_t>{dentro, limite}));
  // A second remittance finds only what the first left pending.
  f.dDeEmision = Date();
  const Remesa r2 = remesa();
  EXPECT_EQ(r2.cNumero, "000002");
  EXPECT_EQ(GENREME(*e_, r2, f).aAnadidos, (std::vector<uint32_t>{antes}));
  EXPECT_EQ(enRemesa(dentro), "24000001|000001|20240305");
}

TEST_F(Remesas, ListaDePendientesMarcadaAMano) {
  std::vector<uint32_t> recs;
  // n falls due on day 10 − n, so 1 is due on the 9th and 6 on the 4th, and the list starts with
  // 000006.
  for (int n = 1; n <= 6; ++n) recs.push_back(efecto(n, 10 - n, "10.00"));  // due in reverse order
  clienteCartera("000001", "TRANSPORTES ÑANDÚ");
  const std::vector<EfectoPendiente> lista = EfectosPendientes(*e_);
  ASSERT_EQ(lista.size(), 6u);
  EXPECT_EQ(lista[0].cNumero, "000006") << "due-date order";
  EXPECT_EQ(lista[0].cNombre, cp1252::fromUtf8("TRANSPORTES ÑANDÚ"));
  const Remesa r = remesa();
  // Rows 2 and 5 of the list.
  const ResultadoSeleccion res = ADDREMESA(*e_, r, {lista[1], lista[4]});
  EXPECT_EQ(res.aAnadidos, (std::vector<uint32_t>{lista[1].nRecno, lista[4].nRecno}));
  EXPECT_EQ(numeroDe(lista[1].nRecno), "000005");
  EXPECT_EQ(numeroDe(lista[4].nRecno), "000002");
  EXPECT_EQ(res.Mensaje(), "");
  EXPECT_EQ(EfectosPendientes(*e_).size(), 4u);
  EXPECT_EQ(TotalRemesa(*e_, r.cPeriodo, r.cNumero), D("20.00"));
}

TEST_F(Remesas, UnaListaAtrasadaSaltaLoQueYaNoEstaPendiente) {
  for (int n = 1; n <= 4; ++n) efecto(n, n, "10.00");
  const std::vector<EfectoPendiente> lista = EfectosPendientes(*e_);
  const Remesa mia = remesa();
  // Meanwhile, elsewhere: receivable 1 joins another remittance, 2 has its amount
  // changed, 3 is deleted.
  const Remesa otra = remesa("000002");
  ASSERT_EQ(ADDREMESA(*e_, otra, {lista[0]}).aAnadidos.size(), 1u);
  {
    auto t = e_->GetCartera();
    t->Goto(lista[1].nRecno);
    ASSERT_TRUE(t->RegLock());
    t->PutNumber("IMPORTE", D("12.00"));
    t->Commit();
    t->RegUnlock();
    t->Goto(lista[2].nRecno);
    ASSERT_TRUE(t->RegLock());
    t->Delete();
    t->Commit();
    t->RegUnlock();
  }
  const ResultadoSeleccion res = ADDREMESA(*e_, mia, lista);
  EXPECT_EQ(res.aAnadidos, (std::vector<uint32_t>{lista[3].nRecno}));
  EXPECT_EQ(res.nImporte, D("10.00"));
  // Skipped rows are named number/period in list order; only receivable 4 is added, for 10.00.
  EXPECT_EQ(res.aOmitidos, (std::vector<std::string>{"000001/24", "000002/24", "000003/24"}));
  EXPECT_EQ(res.Mensaje(),
            "Estos efectos ya no estaban pendientes de remesar, o su importe ha cambiado, y no se han añadido: "
            "000001/24, 000002/24, 000003/24.");
  // Receivable 1 stays in the other remittance, on bank 000002, and that remittance's total is
  // unchanged.
  EXPECT_EQ(enRemesa(lista[0].nRecno), "24" + otra.cNumero + "|000002|20240305") << "the other remittance keeps it";
  EXPECT_EQ(TotalRemesa(*e_, otra.cPeriodo, otra.cNumero), D("10.00"));
}

TEST_F(Remesas, LiberarSoloUnaLineaQueSigueSiendoSuya) {
  const uint32_t a = efecto(1, 1, "40.00");
  const uint32_t b = efecto(2, 2, "60.00");
  const Remesa r = remesa();
  ASSERT_EQ(GENREME(*e_, r, FiltroGenReme{.dAVto = Ymd(2024, 12, 31)}).aAnadidos.size(), 2u);
  auto c = e_->GetClone("CARTER", "NREMESA");
  c->Goto(a);
  // Each release runs with the record locked on a clone keyed by NREMESA, and the lock is dropped
  // right after.
  ASSERT_TRUE(c->RegLock(true));
  EXPECT_TRUE(LiberarLinea(*c, r));
  c->RegUnlock(true);
  // Releasing a clears remittance, bank and date, and r's total falls from 100.00 to 60.00.
  EXPECT_EQ(enRemesa(a), "||") << "pending again, without bank or date";
  EXPECT_EQ(TotalRemesa(*e_, r.cPeriodo, r.cNumero), D("60.00"));

  // A window still showing line b of r, while another workstation has released it and
  // put it in another remittance: releasing it from r must not take it from the other.
  c->Goto(b);
  {
    auto otro = e_->GetClone("CARTER", "NREMESA");
    otro->Goto(b);
    ASSERT_TRUE(otro->RegLock(true));
    ASSERT_TRUE(LiberarLinea(*otro, r));
    otro->RegUnlock(true);
  }
  const Remesa r2 = remesa("000002");
  // Both a and b are pending again, so r2 takes two lines. Clone c, still on b, is then refused,
  // and b stays in r2.
  ASSERT_EQ(ADDREMESA(*e_, r2, EfectosPendientes(*e_)).aAnadidos.size(), 2u);
  ASSERT_TRUE(c->RegLock(true));
  const Status s = LiberarLinea(*c, r);
  c->RegUnlock(true);
  EXPECT_FALSE(s);
  EXPECT_EQ(s.message(), "El efecto 000002/24 ya no pertenece a esta remesa: no se ha liberado.");
  EXPECT_EQ(enRemesa(b), "24" + r2.cNumero + "|000002|20240305");
}

TEST_F(Remesas, BorrarLiberaTodasLasLineasYActualizarCambiaElBanco) {
  std::vector<uint32_t> recs;
  for (int n = 1; n <= 3; ++n) recs.push_back(efecto(n, n, "5.00"));
  const uint32_t fuera = efecto(4, 4, "5.00");
  const Remesa r = remesa();
  // The first three pending rows, in due-date order, are receivables 1–3, due on days 1–3;
  // receivable 4 stays out.
  ASSERT_EQ(ADDREMESA(*e_, r, {EfectosPendientes(*e_)[0], EfectosPendientes(*e_)[1], EfectosPendientes(*e_)[2]})
                .aAnadidos.size(),
            3u);
  Remesa cambiada = r;
  cambiada.cBanco = "000009";
  cambiada.dFecha = Ymd(2024, 4, 1);
  // Only r's lines get the new bank 000009 and the date of 1 April 2024; the row outside r keeps
  // "||".
  EXPECT_TRUE(ActualizarLineas(*e_, cambiada));
  for (uint32_t rec : recs) EXPECT_EQ(enRemesa(rec), "24" + r.cNumero + "|000009|20240401");
  EXPECT_EQ(enRemesa(fuera), "||");

  EXPECT_TRUE(BorrarRemesa(*e_, r));
  for (uint32_t rec : recs) EXPECT_EQ(enRemesa(rec), "||");
  EXPECT_FALSE(LeerRemesa(*e_, r.cPeriodo, r.cNumero));
  EXPECT_EQ(EfectosPendientes(*e_).size(), 4u);
  // Once the header is gone, a second delete fails.
  EXPECT_FALSE(BorrarRemesa(*e_, r));
  // Blank period and number name no remittance: not the pending receivables either.
  EXPECT_EQ(TotalRemesa(*e_, "", ""), Decimal(0));
  // A blank period and number select nothing, so the pending row fuera is left untouched.
  EXPECT_FALSE(ActualizarLineas(*e_, {"", "", "000009", Ymd(2024, 4, 1)}));
  EXPECT_FALSE(BorrarRemesa(*e_, {"", "", "", Date()}));
  EXPECT_EQ(enRemesa(fuera), "||");
}

TEST_F(Remesas, UnaLineaBloqueadaEnOtroPuestoImpideBorrarYNoSueltaNinguna) {
  std::vector<uint32_t> recs;
  for (int n = 1; n <= 3; ++n) recs.push_back(efecto(n, n, "5.00"));
  const Remesa r = remesa();
  ASSERT_EQ(ADDREMESA(*e_, r, EfectosPendientes(*e_)).aAnadidos.size(), 3u);
  // A no-op sleep hook keeps lock retries from waiting. The user answers No to retrying, so the
  // delete gives up while receivable 2 is held.
  engine::TDbf::SetSleepHook([](int) {});
  {
    forms::test::LockHolder otro("CARTER01.DBF", "NUMERO", "C24000002");
    ui_.expectYesNo("bloqueado por otro usuario", false);
    const Status s = BorrarRemesa(*e_, r);
    EXPECT_FALSE(s);
    EXPECT_EQ(s.message(), "El efecto 000002/24 está bloqueado en otro puesto: la remesa no se ha eliminado.");
  }
  // The failed delete released none of the three lines, and the header is still there.
  for (uint32_t rec : recs) EXPECT_EQ(enRemesa(rec), "24" + r.cNumero + "|000001|20240305") << "no line released";
  EXPECT_TRUE(LeerRemesa(*e_, r.cPeriodo, r.cNumero));
  // Once the holder goes out of scope the lock is free, and the delete succeeds.
  EXPECT_TRUE(BorrarRemesa(*e_, r)) << "once it is free";
  engine::TDbf::SetSleepHook(nullptr);
}

TEST_F(Remesas, NumeracionPorPeriodo) {
  EXPECT_EQ(remesa("000001", "24").cNumero, "000001");
  EXPECT_EQ(remesa("000001", "24").cNumero, "000002");
  EXPECT_EQ(remesa("000001", "25").cNumero, "000001") << "numbering restarts every period";
  const auto r = LeerRemesa(*e_, "24", "000002");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cBanco, "000001");
  EXPECT_EQ(r->dFecha, Ymd(2024, 3, 5));
}

// Two workstations each list the pending receivables, then both accept the whole list.
TEST_F(Remesas, DosProcesosNuncaCompartenUnEfecto) {
  constexpr int kEfectos = 40;
  // Forty receivables of 1.00 each, due on days 1 + n % 28: n = 27 falls due on the 28th and n =
  // 28 on the 1st.
  for (int n = 1; n <= kEfectos; ++n) efecto(n, 1 + n % 28, "1.00");
  // Each child writes to listos once it has its list and then waits on seguir. The parent releases
  // both only after both have listed, so each child adds from a list taken before either one
  // added.
  int listos[2], seguir[2];
  ASSERT_EQ(pipe(listos), 0);
  ASSERT_EQ(pipe(seguir), 0);
  std::vector<pid_t> hijos;
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      StderrUi answers;
      setUi(&answers);
      // Child 0 uses bank 000001 and child 1 bank 000002. Exit code 3 means the header could not
      // be created, and 4 means a pipe failed.
      Result<std::string> n = CrearRemesa(*e_, {"24", "", i == 0 ? "000001" : "000002", Ymd(2024, 3, 5)});
      if (!n) _exit(3);
      const std::vector<EfectoPendiente> lista = EfectosPendientes(*e_);
      char b = 'x';
      if (write(listos[1], &b, 1) != 1 || read(seguir[0], &b, 1) != 1) _exit(4);
      const ResultadoSeleccion res = ADDREMESA(*e_, {"24", *n, "", Ymd(2024, 3, 5)}, lista);
      // Each child writes its remittance number and then the records it took, to tomados0 or
      // tomados1.
      std::ofstream out("tomados" + std::to_string(i));
      out << *n << "\n";
      for (uint32_t r : res.aAnadidos) out << r << "\n";
      out.close();  // _exit runs no destructor
      _exit(0);
    }
    hijos.push_back(pid);
  }
  char b;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(read(listos[0], &b, 1), 1);
  // Writes one byte for each waiting child.
  ASSERT_EQ(write(seguir[1], "yy", 2), 2);
  for (pid_t pid : hijos) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::map<uint32_t, std::string> duenio;
  int total = 0;
  for (int i = 0; i < 2; ++i) {
    std::ifstream in("tomados" + std::to_string(i));
    std::string numero;
    std::getline(in, numero);
    int cuenta = 0;
    for (uint32_t r; in >> r; ++cuenta) {
      // Maps each record to the remittance that claimed it; emplace fails if the other child had
      // already claimed it.
      EXPECT_TRUE(duenio.emplace(r, numero).second) << "receivable " << r << " claimed by both";
      // The first eight characters are period 24 plus the remittance number.
      EXPECT_EQ(enRemesa(r).substr(0, 8), "24" + numero);
    }
    // Every receivable is 1.00, so a remittance's total equals the number of receivables it
    // claimed.
    EXPECT_EQ(TotalRemesa(*e_, "24", numero), Decimal(cuenta)) << "each remittance holds exactly what it claimed";
    total += cuenta;
  }
  // Together the two remittances took all forty, and none is left pending.
  EXPECT_EQ(total, kEfectos);
  EXPECT_TRUE(EfectosPendientes(*e_).empty());
}

}  // namespace
}  // namespace korvex::operations
