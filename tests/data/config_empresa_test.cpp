// The company configuration record and its rules: the choices of the window's lists,
// the print-format lists read from the folder, and saving only what the window changed.
#include "data/config_empresa.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/ini.h"
#include "data/empresa_fixture.h"
#include "engine/tdbf.h"

namespace korvex::data {
namespace {

using engine::TDbf;
using testutil::EmpresaTest;
using testutil::OtherWorkstation;
using testutil::TempDir;
using testutil::trimmed;

// Checks the sales-account mapping both ways, from stored text to the window's choice and from
// choice back to text. For example, stored "2" loads as choice 3, and choice 4 stores "3", so each
// stored value is one below its choice. Empty, blank and "0" all load as choice 1. Any other text,
// such as "4" or "X", loads as 0.
TEST(ConfigEmpresaRules, SalesAccountChoicesAndStoredValues) {
  struct Case {
    std::string stored;
    int choice;
  };
  for (const Case& c : std::vector<Case>{{"", 1}, {" ", 1}, {"0", 1}, {"1", 2}, {"2", 3}, {"3", 4}, {"4", 0}, {"X", 0}})
    EXPECT_EQ(EleccionCtbVentas(c.stored), c.choice) << "\"" << c.stored << "\"";
  // Each choice stores a value that loads as that same choice.
  for (int choice = 1; choice <= 4; ++choice) EXPECT_EQ(EleccionCtbVentas(ValorCtbVentas(choice)), choice);
  // Choice 1 stores "0", not an empty string, even though an empty stored value also loads as
  // choice 1.
  EXPECT_EQ(ValorCtbVentas(1), "0");
  EXPECT_EQ(ValorCtbVentas(4), "3");
  // Choices outside 1..4, on either side, store an empty string.
  EXPECT_EQ(ValorCtbVentas(0), "");
  EXPECT_EQ(ValorCtbVentas(5), "");

  // EleccionConta passes 1..4 through unchanged and turns everything else into 0, including 0
  // itself and negatives.
  for (int stored : {-1, 0, 5, 9}) EXPECT_EQ(EleccionConta(stored), 0) << stored;
  for (int stored = 1; stored <= 4; ++stored) EXPECT_EQ(EleccionConta(stored), stored);
  // One exporter for each of the four valid stored values checked just above.
  EXPECT_EQ(ExportadoresConta().size(), 4u);
}

// The header of a format file: signature (with the given "ñ" byte and version), then
// the counted description.
std::string header(unsigned char enye, const std::string& version, const std::string& description,
                   int count = -1) {
  // The byte that varies sits between two fixed texts, so a case can change that one byte and keep
  // the rest of the signature.
  std::string h = "Dise";
  h += static_cast<char>(enye);
  h += "o de impreso.  Ver. " + version;
  // A 0x1A byte closes the signature. The single byte after it gives the description's length.
  h += '\x1a';
  // The default count of -1 writes the real length. Passing a count lets a case claim more bytes
  // than follow. The cast keeps only the low byte of the length.
  h += static_cast<char>(count < 0 ? description.size() : count);
  h += description;
  // The explicit length of 8 covers the 0x05 byte and the seven characters after it.
  return h + std::string("\x05" "A4   VH", 8);  // the rest of a header, which the list ignores
}

// Offsets for version "1.40": the signature ends with 0x1A at index 29, the count byte is at 30,
// and the description starts at 31. So "Factura con membrete" (20 bytes) ends at 51. A cut at 20
// falls inside the signature. A cut at 30 drops the count. A cut at 36 keeps only 5 of the 20
// counted bytes. The "abc" case claims 200 bytes while only 3 follow.
TEST(ConfigEmpresaRules, FormatDescriptionFromTheSignatureHeader) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    std::string description;
  };
  const std::string full = header(241, "1.40", "Factura con membrete");
  const std::vector<Case> cases = {
      {"current release", full, true, "Factura con membrete"},
      {"release 1.30", header(241, "1.30", "Remesa"), true, "Remesa"},
      // The first release spelt the signature and its texts in the DOS code page.
      {"DOS release", header(164, "1.00", "Recibo peque\xa4o"), true, "Recibo peque\xf1o"},
      {"empty description", header(241, "1.40", ""), true, ""},
      {"no signature", "Formato de otro programa cualquiera, con texto", false, ""},
      {"other byte for the enye", header('n', "1.40", "X"), false, ""},
      {"cut inside the signature", full.substr(0, 20), false, ""},
      {"cut before the count", full.substr(0, 30), false, ""},
      {"count past the end", full.substr(0, 36), false, ""},
      {"count past the end of a short file", header(241, "1.40", "abc", 200).substr(0, 34), false, ""},
  };
  for (const Case& c : cases) {
    // Result converts to bool for success. It is dereferenced only after that check.
    Result<std::string> d = DescripcionFormato(c.bytes);
    EXPECT_EQ(static_cast<bool>(d), c.ok) << c.what;
    // The text is compared only when the case expects success and gets it, so a wrong outcome is
    // reported once and a failed Result is never dereferenced.
    if (d && c.ok) {
      EXPECT_EQ(*d, c.description) << c.what;
    }
  }
}

// Binary mode writes bytes such as 0x1A unchanged. The temporary stream closes the file at the end
// of the statement, before the list reads it.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The folder mixes matching names in several letter cases with unreadable files. It also holds a
// file of another kind (REME01.FTO) and one of another extension (FACT03.FRN), and neither may
// appear in the list.
TEST(ConfigEmpresaRules, FormatListOfAKindFromTheFolderInAnyCase) {
  TempDir dir;
  writeFile(dir.path() + "/FACT02.FTO", header(241, "1.40", "Segunda"));
  writeFile(dir.path() + "/fact01.fto", header(164, "1.10", "Primera"));
  writeFile(dir.path() + "/FACTROTA.FTO", "basura");
  // Cut at 33, the count byte says 7, but only 2 description bytes follow.
  writeFile(dir.path() + "/FactCorta.Fto", header(241, "1.40", "Cortada").substr(0, 33));
  writeFile(dir.path() + "/REME01.FTO", header(241, "1.40", "Remesa"));
  writeFile(dir.path() + "/FACT03.FRN", header(241, "1.40", "Listado"));
  writeFile(dir.path() + "/FACT.FTO", header(241, "1.40", "Sin sufijo"));

  const auto list = ListaFormatos(engine::FileSystem::get(), dir.path(), "FACT");
  std::vector<std::string> texts, names;
  for (const auto& i : list) {
    texts.push_back(i.cTexto);
    names.push_back(i.cNombre);
  }
  const std::string bad(kFormatoIlegible);
  // The no-format entry comes first. The files follow in name order ignoring case, which is why
  // "FACT.FTO" ('.' sorts before '0') leads and "fact01.fto" comes before "FACT02.FTO". Each name
  // is padded to 12 characters before " -> ". The 13-character "FactCorta.Fto" gets no padding.
  // Unreadable files are still listed, with the kFormatoIlegible text.
  EXPECT_EQ(texts, (std::vector<std::string>{std::string(kSinFormato), "FACT.FTO     -> Sin sufijo",
                                             "fact01.fto   -> Primera", "FACT02.FTO   -> Segunda",
                                             "FactCorta.Fto -> " + bad, "FACTROTA.FTO -> " + bad}));
  // The no-format entry has an empty name. The other names keep the case they have on disk.
  EXPECT_EQ(names, (std::vector<std::string>{"", "FACT.FTO", "fact01.fto", "FACT02.FTO", "FactCorta.Fto",
                                             "FACTROTA.FTO"}));

  // Lookup ignores case and trailing blanks. An empty stored name finds the no-format entry at
  // position 0. A name missing from the folder gives -1.
  EXPECT_EQ(PosicionFormato(list, ""), 0);
  EXPECT_EQ(PosicionFormato(list, "FACT01.FTO"), 2);  // stored upper, file lower
  EXPECT_EQ(PosicionFormato(list, "fact02.fto  "), 3);
  EXPECT_EQ(PosicionFormato(list, "FACT99.FTO"), -1);  // gone from this folder

  // A kind without files still offers the no-format entry.
  const auto cheques = ListaFormatos(engine::FileSystem::get(), dir.path(), "CHEQ");
  // The only entry is the no-format one.
  ASSERT_EQ(cheques.size(), 1u);
  EXPECT_EQ(cheques[0].cNombre, "");
}

// Accepted names start with the kind, end in .FTO in any case, and have at most 12 characters, as
// "REMESA12.FTO" shows. An empty name (no format) is also accepted. Path separators of either
// slash, a drive colon and ".." are all refused.
TEST(ConfigEmpresaRules, FormatNamesAreBareNamesOfTheirKind) {
  struct Case {
    const char* kind;
    const char* name;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"FACT", "", true},
      {"FACT", "FACT01.FTO", true},
      {"FACT", "fact_a.fto", true},
      {"REME", "REMESA12.FTO", true},
      {"FACT", "FACTURA_1.FTO", false},  // 13 characters: the field would cut it
      {"FACT", "REME01.FTO", false},
      {"FACT", "FACT01.FRN", false},
      {"FACT", "FACT01", false},
      {"FACT", "../FACT1.FTO", false},
      {"FACT", "FACT/1.FTO", false},
      {"FACT", "FACT\\1.FTO", false},
      {"FACT", "C:FACT1.FTO", false},
      {"FACT", "FACT..FTO", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<bool>(ValidarNombreFormato(c.kind, c.name)), c.ok) << c.kind << " " << c.name;
}

// An empty ini gives the defaults 'P', true and 1. Section and key names match in any case, and a
// lower-case value comes back upper-case. An unknown report value such as 'Q' falls back to 'P'. A
// Periodo of 7 stored beside Automatico=S still reads as 1.
TEST(ConfigEmpresaRules, InstallationPreferencesWithTheirDefaults) {
  struct Case {
    const char* ini;
    char envio;
    bool actualizar;
    int periodo;
  };
  const std::vector<Case> cases = {
      {"", 'P', true, 1},
      {"[ERRORES]\r\nEnviarInforme=S\r\n", 'S', true, 1},
      {"[errores]\r\nenviarinforme=n\r\n", 'N', true, 1},
      {"[ERRORES]\r\nEnviarInforme=Q\r\n", 'P', true, 1},
      {"[ACTUALIZAR]\r\nAutomatico=N\r\nPeriodo=3\r\n", 'P', false, 3},
      {"[ACTUALIZAR]\r\nAutomatico=S\r\nPeriodo=7\r\n", 'P', true, 1},
  };
  for (const Case& c : cases) {
    IniFile ini;
    ini.parse(c.ini);
    PreferenciasInstalacion p = LeerPreferencias(ini);
    EXPECT_EQ(p.cEnviarInforme, c.envio) << c.ini;
    EXPECT_EQ(p.lActualizar, c.actualizar) << c.ini;
    EXPECT_EQ(p.nPeriodo, c.periodo) << c.ini;
  }

  // Only what changed is written: an entry missing stays missing (it means "ask").
  IniFile ini;
  // Only an unrelated entry is present, so afterwards it shows which entries PonerPreferencias
  // added and that it keeps what it does not own.
  ini.parse("[Usuarios]\r\nClave=AB\r\n");
  PreferenciasInstalacion antes = LeerPreferencias(ini), ahora = antes;
  ahora.nPeriodo = 2;
  // Only nPeriodo differs from antes, so only Periodo is written.
  PonerPreferencias(ini, antes, ahora);
  EXPECT_EQ(ini.get("ACTUALIZAR", "Periodo"), "2");
  EXPECT_FALSE(ini.has("ACTUALIZAR", "Automatico"));
  EXPECT_FALSE(ini.has("ERRORES", "EnviarInforme"));
  ahora.cEnviarInforme = 'N';
  ahora.lActualizar = false;
  // The comparison is still against the first antes, so all three fields now differ, and all three
  // are written and read back as ahora.
  PonerPreferencias(ini, antes, ahora);
  EXPECT_EQ(LeerPreferencias(ini), ahora);
  EXPECT_EQ(ini.get("Usuarios", "Clave"), "AB");
}

class ConfigEmpresaTest : public EmpresaTest {
 protected:
  // A second cursor on the company's CONFIG, as another window would hold.
  std::unique_ptr<TDbf> other(TEmpresa& e) {
    auto c = e.GetConfig();
    c->GoTop();
    return c;
  }
};

TEST_F(ConfigEmpresaTest, SavingWritesOnlyTheChangedFieldsOverWhatOthersSavedMeanwhile) {
  TEmpresa& e = create("41", "TRANSPORTES CONFIG");
  auto window = e.GetConfig();
  // antes is the window's snapshot. GuardarConfig later compares ahora against it, not against
  // what is on disk.
  const ConfigEmpresa antes = LeerConfig(*window);
  EXPECT_EQ(antes.cEmpresa, "TRANSPORTES CONFIG");
  EXPECT_EQ(antes.aGastos[12], "OTROS");

  // Meanwhile a mail send refreshes its token, the users window saves, and another
  // workstation picks an invoice format this one does not have.
  {
    auto c = other(e);
    ASSERT_TRUE(c->RegLock());
    c->PutText("SENDMAIL", "TOKEN-NUEVO");
    c->PutText("USUARIOS", "GGRUPO");
    c->PutText("FTO_FACT", "FACTOTRO.FTO");
    c->RegUnlock();
  }

  ConfigEmpresa ahora = antes;
  // 64 characters is the most the title accepts. The next-but-one test shows that 65 is refused.
  ahora.cTitulo = std::string(64, 'T');
  ahora.aGastos[1] = "GASOIL";
  ahora.aTipoVehic[3] = "G\xd3NDOLA";
  ahora.nTipoIrpf = Decimal::parse("1.5").value();
  ahora.lMarcarAlb = !antes.lMarcarAlb;
  ahora.cCtbVentas = ValorCtbVentas(4);
  ahora.aVentas[3] = "7000000003";
  std::vector<std::string> escritos;
  // The written list follows GuardarConfig's own field order, not the order of the assignments
  // above. Indexed members map to numbered fields, for example aGastos[1] becomes GASTOS02. None
  // of the three fields written by the other cursor appears in it.
  ASSERT_TRUE(GuardarConfig(*window, antes, ahora, &escritos));
  EXPECT_EQ(escritos, (std::vector<std::string>{"CTBVENTAS", "VENTAS3", "GASTOS02", "TIPOVEHIC3", "MARCARALB",
                                                "TIPOIRPF", "TITULO"}));

  auto c = other(e);
  c->Refresh();
  // The second cursor needed Refresh to see the window's write.
  ConfigEmpresa leido = LeerConfig(*c);
  EXPECT_EQ(leido.cSendMail, "TOKEN-NUEVO");
  EXPECT_EQ(trimmed(c->GetText("USUARIOS")), "GGRUPO");
  EXPECT_EQ(leido.cFtoFact, "FACTOTRO.FTO");
  // The values the other cursor saved survived. Once these two are copied over from ahora, the
  // whole record must equal what the window meant to save.
  leido.cSendMail = ahora.cSendMail;
  leido.cFtoFact = ahora.cFtoFact;
  EXPECT_EQ(leido, ahora);
  // The logical field is stored as the text "S" or "N".
  EXPECT_EQ(trimmed(c->GetText("MARCARALB")), ahora.lMarcarAlb ? "S" : "N");
  EXPECT_FALSE(c->IsLocked());
  EXPECT_FALSE(window->IsLocked());

  // Nothing changed: nothing written, no lock asked for.
  escritos = {"x"};
  ASSERT_TRUE(GuardarConfig(*window, ahora, ahora, &escritos));
  EXPECT_TRUE(escritos.empty());
}

// CONTA 7 and CTBVENTAS "9" both load as choice 0. The stored format carries a path, which a later
// test shows is refused as a change. Saving only a new phone number keeps all three as stored.
TEST_F(ConfigEmpresaTest, ValuesOutsideTheWindowsChoicesSurviveWhenLeftAlone) {
  TEmpresa& e = create("42", "RAROS");
  {
    auto c = other(e);
    ASSERT_TRUE(c->RegLock());
    c->PutNumber("CONTA", Decimal(7));
    c->PutText("CTBVENTAS", "9");
    c->PutText("FTO_RECI", "..\\RECI.FTO");
    c->RegUnlock();
  }
  auto window = e.GetConfig();
  const ConfigEmpresa antes = LeerConfig(*window);
  EXPECT_EQ(EleccionConta(antes.nConta), 0);
  EXPECT_EQ(EleccionCtbVentas(antes.cCtbVentas), 0);
  ConfigEmpresa ahora = antes;
  ahora.cTelefono = "976000000";
  ASSERT_TRUE(GuardarConfig(*window, antes, ahora));
  auto c = other(e);
  c->Refresh();
  EXPECT_EQ(c->GetNumber("CONTA"), Decimal(7));
  EXPECT_EQ(trimmed(c->GetText("CTBVENTAS")), "9");
  EXPECT_EQ(trimmed(c->GetText("FTO_RECI")), "..\\RECI.FTO");
  EXPECT_EQ(trimmed(c->GetText("TELEFONO")), "976000000");
}

TEST_F(ConfigEmpresaTest, InvalidChangesAreRefusedAndNothingIsWritten) {
  TEmpresa& e = create("43", "LIMITES");
  auto window = e.GetConfig();
  const ConfigEmpresa antes = LeerConfig(*window);
  struct Case {
    const char* what;
    std::function<void(ConfigEmpresa&)> change;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"title of 65", [](ConfigEmpresa& c) { c.cTitulo = std::string(65, 'x'); }, "64 caracteres"},
      {"registry data of 121", [](ConfigEmpresa& c) { c.cDatosReg = std::string(121, 'x'); }, "120 caracteres"},
      {"account of 11", [](ConfigEmpresa& c) { c.cVentas = "70000000001"; }, "10 caracteres"},
      {"format with a path", [](ConfigEmpresa& c) { c.cFtoCheq = "../CHEQ1.FTO"; }, "sin ruta"},
      {"format of another kind", [](ConfigEmpresa& c) { c.cFtoReme = "FACT01.FTO"; }, "REME*.FTO"},
      {"VAT rate of 100", [](ConfigEmpresa& c) { c.nTipoIva = Decimal(100); }, "Tipo de IVA"},
      {"negative limit", [](ConfigEmpresa& c) { c.nLimiteImg = -1; }, "entre 0 y 99"},
      {"exporter 5", [](ConfigEmpresa& c) { c.nConta = 5; }, "contabilidad"},
      {"unknown sales mode", [](ConfigEmpresa& c) { c.cCtbVentas = "8"; }, "Cuentas de ventas"},
  };
  for (const Case& c : cases) {
    ConfigEmpresa ahora = antes;
    // The phone change is valid on its own. Because the record is unchanged at the end, it shows
    // that one invalid field blocks the whole save.
    ahora.cTelefono = "600000000";  // a valid change beside it is not written either
    c.change(ahora);
    Status s = GuardarConfig(*window, antes, ahora);
    ASSERT_FALSE(s) << c.what;
    // Each refusal names its rule in the message: 64 and 120 characters, 10 for an account, 0 to
    // 99 for the limit, the REME*.FTO pattern for a remittance format.
    EXPECT_NE(s.message().find(c.message), std::string::npos) << c.what << ": " << s.message();
    EXPECT_FALSE(window->IsLocked()) << c.what;
  }
  auto c = other(e);
  c->Refresh();
  // Nothing from any refused case reached the file.
  EXPECT_EQ(LeerConfig(*c), antes);
}

TEST_F(ConfigEmpresaTest, ARecordLockedElsewhereIsNotSavedAndSaysSo) {
  TEmpresa& e = create("44", "BLOQUEO");
  auto window = e.GetConfig();
  const ConfigEmpresa antes = LeerConfig(*window);
  ConfigEmpresa ahora = antes;
  ahora.cEmpresa = "NUEVO NOMBRE";
  {
    // The holder opens company 44's CONFIG table on its own handle and locks its first record. The
    // static keeps that handle and its lock alive after the lambda returns.
    OtherWorkstation holder([] {
      static TDbf held;
      held.New("CONFIG44.DBF", "OTRO", false);
      if (!held.Open(false, false)) return false;
      held.GoTop();
      return held.RegLock();
    });
    ASSERT_TRUE(holder.holding());
    // The no-op sleep hook makes lock retries return at once instead of waiting.
    TDbf::SetSleepHook([](int) {});
    ui_.expectYesNo("", true).expectYesNo("", false);  // one more try, then give up
    Status s = GuardarConfig(*window, antes, ahora);
    ASSERT_FALSE(s);
    // The failure carries exactly kConfigBloqueada, so the window can show it as is.
    EXPECT_EQ(s.message(), kConfigBloqueada);
    ui_.verify();
  }
  auto c = other(e);
  c->Refresh();
  // Leaving the block ends the holder. The name still shows the failed save wrote nothing.
  EXPECT_EQ(trimmed(c->GetText("EMPRESA")), "BLOQUEO");
  // Once the other workstation lets go, the same save goes through.
  ASSERT_TRUE(GuardarConfig(*window, antes, ahora));
  c->Refresh();
  EXPECT_EQ(trimmed(c->GetText("EMPRESA")), "NUEVO NOMBRE");
}

}  // namespace
}  // namespace korvex::data
