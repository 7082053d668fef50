#include "shell/accesos.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <deque>
#include <memory>

#include "core/ini.h"
#include "engine/tdbf.h"
#include "shell/usuarios_dlg.h"
#include "shell_fixture.h"

namespace korvex::shell {
namespace {

using testing::ShellTest;

Rights grant(Rights r, std::initializer_list<int> codes, char c = 'S') {
  for (int code : codes)
    for (char& ch : r[optionRow(code)])
      if (ch == 'N') ch = c;
  return r;
}

// A memo as the users window writes it: group "Oficina" with purchases, and users.
std::string sampleMemo() {
  Rights office = grant(templateRights(), {21, 22});
  Rights ana = lowered(office);
  ana[optionRow(22)] = "SNNNN";  // her own: may see purchase invoices, nothing else
  Usuario admin{"Administrador", std::string(kGrupoTodo), ENCRIPTA("Clave").value(), fullRights()};
  Usuario clerk{"Ana", "Oficina", ENCRIPTA("secreto").value(), ana};
  Usuario orphan{"Luis", "Borrado", ENCRIPTA("x").value(), lowered(templateRights())};
  orphan.rights[optionRow(23)] = "SSNNN";
  return writeUsuarios({{"Oficina", office}}, {admin, clerk, orphan});
}

TEST(AppOptions, TableShapeAndLookups) {
  const auto& t = APPOPTIONS();
  ASSERT_EQ(t.size(), 91u);
  EXPECT_STREQ(t[optionRow(14)].templ, "N N  ");
  EXPECT_STREQ(t[optionRow(311)].templ, " NNN ");
  // 327 stands twice; the first row ("Facturar por albarán") governs it.
  EXPECT_STREQ(t[optionRow(327)].caption, "Facturar por albarán");
  EXPECT_EQ(optionRow(0), -1);
  EXPECT_EQ(optionRow(999), -1);
  EXPECT_EQ(rightIndex('L'), 4);
  EXPECT_EQ(rightIndex('X'), -1);
}

TEST_F(ShellTest, MemoRoundTripAndRightsFromTemplateGroupAndUser) {
  const std::string memo = sampleMemo();
  EXPECT_EQ(memo[0], 'G');
  UsersText t = parseUsuarios(memo, UserBase::kGroup);
  ASSERT_EQ(t.groups.size(), 1u);
  ASSERT_EQ(t.users.size(), 3u);
  const Usuario& ana = t.users[1];
  EXPECT_EQ(ana.rights[optionRow(21)], "sssss");  // taken from the group when saved
  EXPECT_EQ(ana.rights[optionRow(22)], "SNNNN");  // her own
  EXPECT_EQ(ana.rights[optionRow(31)], "nnnn ");  // template through the group
  // A group that no longer exists gives the templates for what the user lacks.
  const Usuario& luis = t.users[2];
  EXPECT_EQ(luis.rights[optionRow(23)], "SSNNN");
  EXPECT_EQ(luis.rights[optionRow(501)], "nnnnn");
  // Rewriting what was read gives the same records (the 327 quirk aside, tested below).
  const std::string again = writeUsuarios(t.groups, t.users);
  EXPECT_EQ(again.size(), memo.size());
  EXPECT_EQ(again.substr(0, 400), memo.substr(0, 400));
}

TEST_F(ShellTest, CodeTwoSevenTwoEntriesLandOnTheFirstRow) {
  Rights r = templateRights();
  const auto& t = APPOPTIONS();
  int second = -1;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].code == 327 && static_cast<int>(i) != optionRow(327)) second = static_cast<int>(i);
  ASSERT_GT(second, optionRow(327));
  r[optionRow(327)] = "N    ";
  r[second] = "S    ";
  Usuario u{"Pepe", "", ENCRIPTA("").value(), r};
  UsersText back = parseUsuarios(writeUsuarios({}, {u}), UserBase::kTemplate);
  EXPECT_EQ(back.users[0].rights[optionRow(327)], "S    ");
}

TEST_F(ShellTest, LoginNamesIgnoreCasePasswordsDoNot) {
  const std::string memo = sampleMemo();
  struct Case {
    const char* name;
    const char* password;
    bool found;
  } cases[] = {
      {"Ana", "secreto", true},   {"ANA", "secreto", true},        {"ana", "secreto  ", true},
      {"Ana", "Secreto", false},  {"Ana ", "secreto", false},      {"Ana", "", false},
      {"Luis", "x", true},        {"Nadie", "secreto", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findUser(memo, c.name, c.password).has_value(), c.found) << c.name << "/" << c.password;
  // A user who was never given a password cannot log in, not even with an empty one.
  Usuario fresh{"Nuevo", "", noPassword(), lowered(templateRights())};
  EXPECT_FALSE(findUser(writeUsuarios({}, {fresh}), "Nuevo", "").has_value());
}

TEST_F(ShellTest, PasswordValueIsKeyedAndFitsTheField) {
  const std::string a = ENCRIPTA("clave").value();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(ENCRIPTA("clave   ").value(), a);  // padded to 32 anyway
  FILE* f = std::fopen("Korvex.ini", "wb");
  std::fputs("[Usuarios]\r\nClave=FFEEDDCCBBAA99887766554433221100\r\nIteraciones=1000\r\n", f);
  std::fclose(f);
  EXPECT_NE(ENCRIPTA("clave").value(), a);
}

TEST_F(ShellTest, IdentificacionThreeTriesAndPerCompanyRights) {
  data::TEmpresa* b = company("02", "SEGUNDA");
  data::TEmpresa* a = company("01", "PRIMERA");
  ASSERT_TRUE(writeUsuariosMemo(*a, sampleMemo()));

  int asked = 0;
  setLoginPrompt([&](data::TEmpresa&, int attempt) -> std::optional<Credentials> {
    ++asked;
    EXPECT_EQ(attempt, asked);
    return Credentials{"ana", "mal"};
  });
  EXPECT_FALSE(IDENTIFICACION(*a));
  EXPECT_EQ(asked, 3);

  asked = 0;
  setLoginPrompt([&](data::TEmpresa&, int) -> std::optional<Credentials> {
    return ++asked < 2 ? Credentials{"ana", "mal"} : Credentials{"ANA", "secreto"};
  });
  ASSERT_TRUE(IDENTIFICACION(*a));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(a->cUsuario, "Ana");

  setLoginPrompt([](data::TEmpresa&, int) { return std::optional<Credentials>(); });
  EXPECT_FALSE(IDENTIFICACION(*a));  // "Cancelar"
  EXPECT_TRUE(IDENTIFICACION(*b));   // no users: no dialog
  setLoginPrompt({});

  // Ana's rights hold in her company only; the other has no user system.
  EXPECT_TRUE(ACCEDER(21, 'B', false, a));
  EXPECT_TRUE(ACCEDER(22, 'C', false, a));
  EXPECT_FALSE(ACCEDER(22, 'A', false, a));
  EXPECT_FALSE(ACCEDER(501, 'C', false, a));
  EXPECT_TRUE(ACCEDER(501, 'C', false, b));
  EXPECT_FALSE(ACCEDER(21, 'X', false, a));
  EXPECT_FALSE(ACCEDER(4242, 'C', false, a));
  // Without a company named, the current one (a) answers.
  ui_.expectAlert("¡ Acceso no autorizado !\r\n\r\n       501C");
  EXPECT_FALSE(ACCEDER(501));
  ui_.verify();
}

TEST(TAccesosStatus, ChangeStatusTable) {
  struct Case {
    bool grupo;
    int from;
    char group;
    int to;
  } cases[] = {
      {true, 1, 'S', 4}, {true, 1, 'N', 4}, {true, 4, 'S', 1}, {true, 4, 'N', 1},
      {false, 1, 'S', 3}, {false, 1, 'N', 2}, {false, 2, 'S', 1}, {false, 2, 'N', 4},
      {false, 3, 'S', 2}, {false, 4, 'N', 1}, {false, 4, 'S', 2}, {false, 0, 'S', 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TAccesos::ChangeStatus(c.from, c.group, c.grupo), c.to) << c.grupo << " " << c.from << c.group;
}

TEST_F(ShellTest, RightsGridStatesKeysAndSave) {
  std::vector<Grupo> groups = {{std::string(kGrupoTodo), fullRights()},
                               {std::string(kGrupoNada), templateRights()},
                               {"Oficina", grant(templateRights(), {21})}};
  TAccesos dlg(groups, nullptr);
  dlg.SetGrupo(false);
  dlg.nGrupo = 2;
  dlg.Load("Ana", nullptr);
  const int r21 = optionRow(21), r22 = optionRow(22), r14 = optionRow(14);
  EXPECT_EQ(dlg.state(r21, 0), 3);  // granted through the group
  EXPECT_EQ(dlg.state(r22, 0), 4);
  EXPECT_EQ(dlg.state(r14, 1), 0);  // does not apply

  dlg.grid()->setCurrentCell(r22, 0);
  QKeyEvent keyA(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(dlg.grid(), &keyA);
  EXPECT_EQ(dlg.state(r22, 1), 1);
  dlg.changeCell(r21, 0);  // group grants: to refused for her
  EXPECT_EQ(dlg.state(r21, 0), 2);
  dlg.keyOnRow(r21, Qt::Key_Space);  // all applicable rights like the first's next state
  for (int c = 0; c < 5; ++c) EXPECT_EQ(dlg.state(r21, c), 1);
  dlg.keyOnRow(optionRow(0) + 1, Qt::Key_Space);

  Rights saved = dlg.rights();
  EXPECT_EQ(saved[r21], "SSSSS");
  EXPECT_EQ(saved[r22], "nSnnn");
  EXPECT_EQ(saved[r14], "n n  ");
  // Changing the group recomputes the cells taken from it only.
  dlg.GroupChange(0);
  EXPECT_EQ(dlg.state(r22, 0), 3);
  EXPECT_EQ(dlg.state(r22, 1), 1);

  TAccesos g(groups, nullptr);
  g.SetGrupo(true);
  g.Load("Oficina", &groups[2].rights);
  EXPECT_EQ(g.state(r21, 0), 1);
  g.changeCell(r21, 0);
  EXPECT_EQ(g.rights()[r21], "NSSSS");
}

TEST_F(ShellTest, UsersWindowActivationAndProtectedEntries) {
  data::TEmpresa* e = company("01", "PRIMERA");
  FILE* f = std::fopen("Korvex.ini", "ab");
  std::fputs("ClaveAdministrador=inicial\r\n", f);
  std::fclose(f);
  TUsuarios dlg(*e, nullptr);
  ui_.expectYesNo("activar el sistema de usuarios", true);
  ASSERT_TRUE(dlg.Load(""));
  ASSERT_EQ(dlg.aUsers.size(), 1u);
  EXPECT_EQ(dlg.aUsers[0].password, ENCRIPTA("inicial").value());
  dlg.list()->setCurrentRow(0);
  ui_.expectAlert("No se puede modificar el usuario Administrador");
  dlg.BtnEditClick();
  dlg.BtnOkClick();
  EXPECT_TRUE(findUser(readUsuarios(*e), "administrador", "inicial").has_value());

  // A new user through the rights window has no password until one is given.
  TUsuarios again(*e, nullptr);
  ASSERT_TRUE(again.Load(readUsuarios(*e)));
  again.execDialog = [](QDialog& d) {
    if (auto* acc = qobject_cast<TAccesos*>(&d)) acc->userEdit()->setText("Pepe");
    return int(QDialog::Accepted);
  };
  again.BtnNewClick();
  ASSERT_EQ(again.aUsers.size(), 2u);
  EXPECT_EQ(again.aUsers[1].password, noPassword());
  EXPECT_TRUE(again.lModif);
  ui_.expectNoYes("descartar los cambios", true);
  static_cast<QDialog&>(again).reject();
  ui_.verify();
}

// The new-password dialog filled in as the user types it: each showing takes the
// next pair (new password, the same typed again) and presses "Aceptar".
std::function<int(QDialog&)> typing(std::deque<std::pair<const char*, const char*>> entries) {
  auto left = std::make_shared<std::deque<std::pair<const char*, const char*>>>(std::move(entries));
  return [left](QDialog& d) {
    auto* fresh = d.findChild<QLineEdit*>("oNueva");
    auto* again = d.findChild<QLineEdit*>("oRepetir");
    if (left->empty() || !fresh || !again) {
      ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
      return int(QDialog::Rejected);
    }
    fresh->setText(QString::fromUtf8(left->front().first));
    again->setText(QString::fromUtf8(left->front().second));
    left->pop_front();
    return int(QDialog::Accepted);
  };
}

// A company restored from another installation keeps that installation's key: its
// users log in with their old passwords, and a password changed in it is made with it,
// while the other companies go on with the installation's key.
TEST_F(ShellTest, ACompanyWithItsOwnKeyLogsInWithIt) {
  data::TEmpresa* other = company("02", "SEGUNDA");
  data::TEmpresa* a = company("01", "PRIMERA");
  ASSERT_TRUE(data::guardarClaveEmpresa("01", {"FFEEDDCCBBAA99887766554433221100", 2000}));
  Usuario admin{"Administrador", std::string(kGrupoTodo), ENCRIPTA("vieja", "01").value(), fullRights()};
  ASSERT_TRUE(writeUsuariosMemo(*a, writeUsuarios({}, {admin})));
  ASSERT_TRUE(writeUsuariosMemo(*other, writeUsuarios({}, {{"Administrador", std::string(kGrupoTodo),
                                                            ENCRIPTA("vieja").value(), fullRights()}})));
  EXPECT_NE(ENCRIPTA("vieja", "01").value(), ENCRIPTA("vieja").value());
  setLoginPrompt([](data::TEmpresa&, int) -> std::optional<Credentials> {
    return Credentials{"Administrador", "vieja"};
  });
  EXPECT_TRUE(IDENTIFICACION(*a));
  EXPECT_TRUE(IDENTIFICACION(*other));
  setLoginPrompt({});
  IniFile ini;
  ASSERT_TRUE(ini.load("Korvex.ini"));
  EXPECT_EQ(ini.get("Usuarios", "Clave"), "00112233445566778899AABBCCDDEEFF");
}

TEST_F(ShellTest, NobodyIsLockedOutOfTheUserSystem) {
  data::TEmpresa* e = company("01", "PRIMERA");
  FILE* f = std::fopen("Korvex.ini", "wb");
  std::fputs("[Usuarios]\r\nIteraciones=1000\r\n", f);  // no key yet
  std::fclose(f);
  engine::TDbf::SetSleepHook([](int) {});

  // Where the settings file cannot be written, no password is made with a key that
  // would be gone at the next start: switching the user system on is refused.
  setInstallationSettingsFile("sin-carpeta/Korvex.ini");
  {
    TUsuarios dlg(*e, nullptr);
    dlg.execDialog = typing({{"inicial", "inicial"}});
    ui_.expectYesNo("activar el sistema de usuarios", true);
    ui_.expectStop("No se puede guardar la clave de la instalación");
    EXPECT_FALSE(dlg.Load(""));
    ui_.verify();
    EXPECT_FALSE(ENCRIPTA("inicial").isOk());
  }
  setInstallationSettingsFile("Korvex.ini");

  // The first password is typed twice, again after a slip; the key is on file before
  // the password is made with it.
  TUsuarios dlg(*e, nullptr);
  dlg.execDialog = typing({{"inicial", "inicail"}, {"inicial", "inicial"}});
  ui_.expectYesNo("activar el sistema de usuarios", true);
  ui_.expectAlert("no la ha escrito igual las dos veces");
  ASSERT_TRUE(dlg.Load(""));
  ui_.verify();
  IniFile ini;
  ASSERT_TRUE(ini.load("Korvex.ini"));
  EXPECT_EQ(ini.get("Usuarios", "Clave").size(), 64u);
  ASSERT_EQ(dlg.aUsers.size(), 1u);
  EXPECT_EQ(dlg.aUsers[0].password, ENCRIPTA("inicial").value());

  // "Aceptar" while another workstation holds the configuration: told so, and the
  // changes stay on screen until an "Aceptar" that can store them.
  {
    auto other = e->GetConfig();
    other->GoTop();
    ASSERT_TRUE(other->RegLock());
    ui_.expectYesNo("bloqueado por otro usuario", false);
    ui_.expectStop("No se puede bloquear la configuración");
    dlg.BtnOkClick();
    ui_.verify();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.lModif);
    EXPECT_EQ(dlg.aUsers.size(), 1u);
    EXPECT_EQ(readUsuarios(*e), "");
  }
  dlg.BtnOkClick();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(findUser(readUsuarios(*e), "Administrador", "inicial").has_value());
  engine::TDbf::SetSleepHook(nullptr);
}

}  // namespace
}  // namespace korvex::shell
