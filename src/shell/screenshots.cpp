#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QScreen>
#include <QThread>
#include <cstdio>

#include "core/codepage.h"
#include "data/empresa.h"
#include "shell/acercade.h"
#include "shell/accesos.h"
#include "shell/config_dlg.h"
#include "shell/configlocal.h"
#include "shell/copias_dlg.h"
#include "shell/conventions.h"
#include "shell/empresa_dlg.h"
#include "shell/parametros.h"
#include "shell/principal.h"
#include "shell/startup.h"
#include "shell/usuarios_dlg.h"

namespace korvex::shell {

namespace {

void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

struct Shooter {
  QDir dir;
  int n = 0;
  void shot(QWidget* w, const QString& name) {
    pump(150);
    const QString file = dir.filePath(QString("%1-%2.png").arg(++n, 2, 10, QChar('0')).arg(name));
    w->grab().save(file);
    std::fprintf(stderr, "captura: %s\n", file.toLocal8Bit().constData());
  }
  void menu(TPrincipal& w, size_t index, const QString& name) {
    QMenu* m = w.topMenus()[index];
    QRect r = w.menuBar()->actionGeometry(m->menuAction());
    m->popup(w.menuBar()->mapToGlobal(r.bottomLeft()));
    shot(m, name);
    m->hide();
  }
};

}  // namespace

int runScreenshots(const char* folder) {
  Shooter s;
  s.dir = QDir(QString::fromLocal8Bit(folder));
  if (!s.dir.exists() && !QDir().mkpath(s.dir.absolutePath())) return 1;
  setAutoContinue(true);

  TPrincipal w(true);
  w.showMaximized();
  // Without a window manager nothing maximises: the screen's size by hand.
  if (QScreen* scr = QGuiApplication::primaryScreen()) w.setGeometry(scr->availableGeometry());
  pump(300);
  if (w.splash()) s.shot(w.splash(), "splash");
  pump(2300);
  s.shot(&w, "principal-sin-empresa");
  s.menu(w, 0, "menu-archivo-sin-empresa");

  // A new company through the create dialog.
  auto created = std::make_unique<data::TEmpresa>();
  {
    TCrearEmpresa dlg(*created, &w);
    dlg.show();
    dlg.codeEdit()->setText("1");
    dlg.codeExit(false);
    dlg.nameEdit()->setText("TRANSPORTES EJEMPLO, S.L.");
    dlg.CrearUpdate();
    s.shot(&dlg, "crear-empresa");
    setProgressWindowObserver([&](QDialog* d) { s.shot(d, "creando-ficheros"); });
    if (!dlg.crear()) return 2;
    setProgressWindowObserver({});
  }
  data::openCompanies().insert(data::openCompanies().begin(), std::move(created));
  data::SETEMPRESA();
  s.shot(&w, "principal-con-empresa");
  s.menu(w, 0, "menu-archivo-con-empresa");
  s.menu(w, 2, "menu-partes");
  s.menu(w, 4, "menu-maestros");
  s.menu(w, 5, "menu-extractos");

  // A user system: an office group and a clerk in it.
  {
    Rights office = templateRights();
    for (int code : {21, 22, 23, 31, 501, 502, 503, 504}) {
      int r = optionRow(code);
      for (char& c : office[r])
        if (c == 'N') c = 'S';
    }
    Rights ana = lowered(office);
    ana[optionRow(22)] = "SNNNN";
    Result<std::string> adminValue = ENCRIPTA("admin"), anaValue = ENCRIPTA("ana");
    if (!adminValue || !anaValue) {
      std::fprintf(stderr, "%s\n", (adminValue ? anaValue : adminValue).message().c_str());
      return 2;
    }
    Usuario admin{"Administrador", std::string(kGrupoTodo), *adminValue, fullRights()};
    Usuario clerk{"Ana", "Oficina", *anaValue, ana};
    (void)writeUsuariosMemo(*data::OEMPRE(), writeUsuarios({{"Oficina", office}}, {admin, clerk}));
  }
  data::EMPCERRAR();
  data::companyHooks().chooseCompany = [](const std::string&, bool) { return std::string("01"); };
  setLoginPrompt([&](data::TEmpresa& e, int) -> std::optional<Credentials> {
    TIdentificacion dlg(QString::fromStdString(cp1252::toUtf8(e.cCodigo + " - " + e.cNombre)), "Ana", &w);
    dlg.show();
    dlg.passwordEdit()->setText("ana");
    s.shot(&dlg, "identificacion");
    return dlg.credentials();
  });
  {
    ProgressScope progress;
    data::EMPABRIR();
  }
  s.shot(&w, "principal-usuario-restringido");
  s.menu(w, 0, "menu-archivo-usuario-restringido");
  s.menu(w, 1, "menu-compras-usuario-restringido");

  {
    TUsuarios dlg(*data::OEMPRE(), &w);
    dlg.Load(readUsuarios(*data::OEMPRE()));
    dlg.show();
    dlg.list()->setCurrentRow(1);
    s.shot(&dlg, "usuarios");
    dlg.tabs()->setCurrentIndex(1);
    s.shot(&dlg, "usuarios-grupos");
    TAccesos acc(dlg.aGrupos, &dlg);
    acc.SetGrupo(false);
    acc.nUser = 2;
    acc.nGrupo = 2;
    acc.Load(dlg.aUsers[1].name, &dlg.aUsers[1].rights);
    acc.show();
    s.shot(&acc, "privilegios-usuario");
    dlg.lModif = false;
  }
  {
    TSelEmpresa dlg("Abrir empresa", false, &w);
    dlg.show();
    s.shot(&dlg, "abrir-empresa");
  }
  {
    TConfigLocal dlg(oParametros(), &w);
    dlg.show();
    s.shot(&dlg, "configuracion-puesto");
  }
  {
    TConfig dlg(*data::OEMPRE(), &w);
    dlg.show();
    const char* const pages[12] = {"empresa", "contabilidad", "grupos", "tipos-vehiculo", "cuentas-ventas",
                                   "documentos", "listados", "correo", "adjuntos", "valores", "actualizaciones",
                                   "errores"};
    for (int page = 1; page <= 12; ++page) {
      dlg.showPage(page);
      s.shot(&dlg, QString("configuracion-empresa-%1").arg(pages[page - 1]));
    }
  }
  {
    TCalculadora* calc = openCalculator();
    calc->expression()->setText("125,50 * 3 - 10");
    s.shot(calc, "calculadora");
    calc->close();
  }
  {
    QWidget* help = openHelp("USUARIOS");
    s.shot(help, "ayuda");
    help->close();
  }
  {
    TAcercade about(false, &w);
    about.show();
    s.shot(&about, "acerca-de");
  }
  {
    TCopias dlg(&w);
    dlg.show();
    if (dlg.oEmpresas->count() > 0) dlg.oEmpresas->item(0)->setCheckState(Qt::Checked);
    s.shot(&dlg, "copias-empresas");
    dlg.Continuar();
    s.shot(&dlg, "copias-destino");
    dlg.Continuar();
    s.shot(&dlg, "copias-resultado");
    if (dlg.resultado.ok) {
      TRestaurar rest(&w);
      rest.show();
      rest.oArchivo->setText(QString::fromStdString(dlg.resultado.destino));
      rest.LeerArchivo();
      rest.oCodigo->setText("02");
      s.shot(&rest, "restaurar-copia");
      // The session's user may not create companies: the administrator restores.
      data::TEmpresa* e = data::OEMPRE();
      const auto rights = e ? e->aDerechos : std::vector<std::string>{};
      if (e) e->aDerechos.clear();
      rest.Continuar();
      if (e) e->aDerechos = rights;
      s.shot(&rest, "restaurar-resultado");
    }
  }
  {
    setProgressWindowObserver([&](QDialog* d) { s.shot(d, "indexar"); });
    {
      ProgressScope progress;
      data::TEmpresa* e = data::OEMPRE();
      if (e->Indexar()) e->Open();
    }
    setProgressWindowObserver({});
  }
  w.CLOSEAPP();
  pump(100);
  return data::HAYEMPRESAS() ? 3 : 0;
}

}  // namespace korvex::shell
