#include "core/ui.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scripted_ui.h"
#include "core/scripted_ui_gtest.h"

namespace korvex {
namespace {

// A stand-in for engine code that asks before it gives up on a busy record.
bool lockWithRetries(int busyTimes) {
  for (int attempt = 0;; ++attempt) {
    if (attempt >= busyTimes) return true;
    if (!ui().retry("El registro está en uso por otro usuario.", "")) return false;
  }
}

TEST(Ui, DefaultIsNonInteractiveAndCautious) {
  setUi(nullptr);
  Ui& u = ui();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(u.yesNo("¿Borrar?"));
  EXPECT_FALSE(u.noYes("¿Borrar?"));
  EXPECT_FALSE(u.retry("Fichero bloqueado"));
  EXPECT_EQ(u.input("Código", "", "01"), std::nullopt);
  EXPECT_EQ(u.chooseFile("Abrir", "Todos|*.*"), std::nullopt);
  u.stop("No se puede abrir la empresa 01.", "Empresas");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Empresas] No se puede abrir la empresa 01."), std::string::npos) << err;
  EXPECT_NE(err.find("[Confirme] ¿Borrar?"), std::string::npos) << err;
  EXPECT_NE(err.find("Fichero bloqueado"), std::string::npos) << err;
}

TEST(Ui, ScriptedAnswersInOrder) {
  ScriptedUi s;
  s.expectRetry("está en uso", true).expectRetry("está en uso", false);
  setUi(&s);
  EXPECT_FALSE(lockWithRetries(5));  // retried once, then cancelled
  s.verify();

  s.expectRetry("en uso", true);
  EXPECT_TRUE(lockWithRetries(1));
  s.expectYesNo("", true).expectNoYes("borrar", false).expectAlert("cuidado");
  s.expectInput("Nombre", std::string("Peña")).expectChooseFile("Abrir", std::nullopt);
  EXPECT_TRUE(ui().yesNo("¿Seguro?"));
  EXPECT_FALSE(ui().noYes("¿Quiere borrar el parte?"));
  ui().alert("Tenga cuidado");
  EXPECT_EQ(ui().input("Nombre del cliente"), "Peña");
  EXPECT_EQ(ui().chooseFile("Abrir fichero"), std::nullopt);
  EXPECT_TRUE(s.done());
  s.verify();
  EXPECT_EQ(s.transcript().size(), 8u);
  EXPECT_EQ(s.transcript().front(), "retry: El registro está en uso por otro usuario.");
}

TEST(Ui, ScriptedReportsSurprisesAndLeftovers) {
  std::vector<std::string> failures;
  {
    ScriptedUi s;
    s.setFailureHandler([&](const std::string& f) { failures.push_back(f); });
    setUi(&s);
    EXPECT_FALSE(ui().yesNo("¿Nadie lo esperaba?"));   // unexpected: cautious answer
    s.expectYesNo("otra cosa", true);
    EXPECT_FALSE(ui().yesNo("¿Esto?"));                // text does not match
    s.expectStop("grave");
    ui().alert("grave");                               // kind does not match
    s.expectInfo("nunca");
    s.verify();                                        // left over
    s.expectAlert("al destruir");
  }  // left over at destruction
  ASSERT_EQ(failures.size(), 5u);
  EXPECT_NE(failures[0].find("unexpected yesNo"), std::string::npos) << failures[0];
  EXPECT_NE(failures[1].find("otra cosa"), std::string::npos) << failures[1];
  EXPECT_NE(failures[2].find("expected stop"), std::string::npos) << failures[2];
  EXPECT_NE(failures[3].find("nunca"), std::string::npos) << failures[3];
  EXPECT_NE(failures[4].find("al destruir"), std::string::npos) << failures[4];
  // The destroyed script uninstalled itself: the default answers again.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ui().yesNo("¿Sigue ahí?"));
  testing::internal::GetCapturedStderr();
}

TEST(Ui, ScriptedFailuresBecomeTestFailures) {
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUi s;
        s.expectYesNo("está en uso", false);
      },
      "was never asked");
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedUi s;
        setUi(&s);
        ui().info("Proceso terminado");
      },
      "unexpected info");
}

TEST(Ui, DefaultTitles) {
  EXPECT_EQ(uiDefaultTitle(UiKind::kStop), "Error");
  EXPECT_EQ(uiDefaultTitle(UiKind::kAlert), "Atención");
  EXPECT_STREQ(uiKindName(UiKind::kNoYes), "noYes");
}

}  // namespace
}  // namespace korvex
