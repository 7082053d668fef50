#include "shell/usuarios_dlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/codepage.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "shell/icons.h"
#include "shell/principal.h"

namespace korvex::shell {

namespace {

QString fromCp(const std::string& s) { return QString::fromStdString(cp1252::toUtf8(s)); }
std::string toCp(const QString& s) { return cp1252::fromUtf8(s.toStdString()); }

QFont passwordFont() {
  QFont f("Arial", 9);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

// The "Aceptar" / "Cancelar" row along the bottom of a dialog; Cancelar rejects it,
// and what Aceptar does is the caller's.
QPushButton* addAcceptRow(QDialog* dlg, QVBoxLayout* lay) {
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton("Aceptar", dlg);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancelar", dlg);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  lay->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
  return ok;
}

std::string networkUser() {
  for (const char* v : {"USERNAME", "USER", "LOGNAME"})
    if (const char* s = std::getenv(v); s && *s) return cp1252::fromUtf8(s);
  return {};
}

// The cell images: granted, refused for the user, granted through the group, refused.
QIcon stateIcon(int state) {
  static QIcon icons[5];
  if (state <= 0 || state > 4) return {};
  if (icons[state].isNull()) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 110, 120), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    if (state == 1 || state == 3) {
      p.setPen(QPen(state == 1 ? QColor(0, 140, 40) : QColor(120, 200, 140), 2.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(4, 8.5), QPointF(7, 11.5));
      p.drawLine(QPointF(7, 11.5), QPointF(12.5, 4.5));
    } else if (state == 2) {
      p.setPen(QPen(QColor(200, 30, 30), 2.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
      p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5));
    }
    icons[state] = QIcon(pm);
  }
  return icons[state];
}

// "Cambiar clave de acceso", and the choice of the first password of "Administrador":
// the user's name, the current password (only when there is one to check) and the new
// one typed twice.
class TCambiarClave : public QDialog {
 public:
  // withCurrent: a password to check first; without one the field is shown disabled,
  // or not at all when there is no user yet to have one (the first password).
  TCambiarClave(const QString& title, const QString& user, bool withCurrent, QWidget* parent,
                bool firstPassword = false)
      : QDialog(parent) {
    setWindowTitle(title);
    setObjectName("TCambiarClave");
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* name = new QLineEdit(user, this);
    name->setReadOnly(true);
    current = makePass("oActual");
    fresh = makePass("oNueva");
    again = makePass("oRepetir");
    current->setEnabled(withCurrent);
    form->addRow("Nombre de usuario", name);
    form->addRow("Clave actual", current);
    form->addRow("Nueva clave", fresh);
    form->addRow("Repetir nueva clave", again);
    if (firstPassword) form->setRowVisible(current, false);
    lay->addLayout(form);
    connect(addAcceptRow(this, lay), &QPushButton::clicked, this, &QDialog::accept);
    (withCurrent ? current : fresh)->setFocus();
  }
  bool typedTwice() const { return fresh->text() == again->text(); }

  QLineEdit* current;
  QLineEdit* fresh;
  QLineEdit* again;

 private:
  QLineEdit* makePass(const char* obj) {
    auto* e = new QLineEdit(this);
    e->setObjectName(obj);
    e->setMaxLength(30);
    e->setEchoMode(QLineEdit::Password);
    e->setFont(passwordFont());
    return e;
  }
};

int stateOf(char c) {
  switch (c) {
    case 'S': return 1;
    case 'N': return 2;
    case 's': return 3;
    case 'n': return 4;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Login

TIdentificacion::TIdentificacion(const QString& company, const QString& user, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Identificación");
  setObjectName("TIdentificacion");
  auto* lay = new QVBoxLayout(this);
  auto* box = new QGroupBox(company, this);
  auto* form = new QFormLayout(box);
  oUser = new QLineEdit(user, box);
  oUser->setObjectName("oUser");
  oUser->setMaxLength(30);
  oUser->setMinimumWidth(220);
  oPassword = new QLineEdit(box);
  oPassword->setObjectName("oPassword");
  oPassword->setMaxLength(30);
  oPassword->setEchoMode(QLineEdit::Password);
  oPassword->setFont(passwordFont());
  form->addRow("Nombre de usuario", oUser);
  form->addRow("Clave de acceso", oPassword);
  lay->addWidget(box);
  connect(addAcceptRow(this, lay), &QPushButton::clicked, this, &QDialog::accept);
  oPassword->clear();
  oUser->setFocus();
  oUser->selectAll();
}

Credentials TIdentificacion::credentials() const {
  return {toCp(oUser->text()), toCp(oPassword->text())};
}

void installLoginDialog() {
  setLoginPrompt([](data::TEmpresa& e, int) -> std::optional<Credentials> {
    static std::string last = networkUser();
    TIdentificacion dlg(fromCp(e.cCodigo + " - " + e.cNombre), fromCp(last), oPrincipal());
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    Credentials c = dlg.credentials();
    last = c.name;
    return c;
  });
}

// ---------------------------------------------------------------------------------------
// Rights grid

TAccesos::TAccesos(const std::vector<Grupo>& groups, QWidget* parent) : QDialog(parent), groups_(groups) {
  setWindowTitle("Privilegios de acceso");
  setObjectName("TAccesos");
  setWindowIcon(shellIcon("Llave"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  oLabel1 = new QLabel("Usuario", this);
  oUser = new QLineEdit(this);
  oUser->setObjectName("oUser");
  oUser->setMaxLength(30);
  form->addRow(oLabel1, oUser);
  oLabel2 = new QLabel("Grupo", this);
  oGroup = new QComboBox(this);
  oGroup->setObjectName("oGroup");
  for (const auto& g : groups_) oGroup->addItem(fromCp(g.name));
  form->addRow(oLabel2, oGroup);
  lay->addLayout(form);

  const auto& opts = APPOPTIONS();
  oLineas = new QTableWidget(static_cast<int>(opts.size()), 6, this);
  oLineas->setObjectName("oLineas");
  oLineas->setHorizontalHeaderLabels({"Función", "C", "A", "M", "B", "L"});
  oLineas->verticalHeader()->hide();
  oLineas->setShowGrid(false);
  oLineas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  oLineas->setSelectionBehavior(QAbstractItemView::SelectRows);
  oLineas->setSelectionMode(QAbstractItemView::SingleSelection);
  oLineas->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c <= 5; ++c) oLineas->setColumnWidth(c, 28);
  oLineas->verticalHeader()->setDefaultSectionSize(20);
  cells_.assign(opts.size(), {0, 0, 0, 0, 0});
  for (size_t r = 0; r < opts.size(); ++r) {
    QString caption = QString(3 * opts[r].level, ' ') + QString::fromUtf8(opts[r].caption);
    auto* item = new QTableWidgetItem(caption);
    if (opts[r].code == 0) {
      QFont f = item->font();
      f.setBold(true);
      item->setFont(f);
    }
    oLineas->setItem(static_cast<int>(r), 0, item);
    for (int c = 0; c < 5; ++c) {
      cells_[r][c] = opts[r].templ[c] == 'N' ? 4 : 0;
      oLineas->setItem(static_cast<int>(r), c + 1, new QTableWidgetItem);
    }
    redraw(static_cast<int>(r));
  }
  lay->addWidget(oLineas, 1);
  QPushButton* ok = addAcceptRow(this, lay);
  ok->setAutoDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (oUser->text().trimmed().isEmpty()) {
      oUser->setFocus();
      return;
    }
    accept();
  });
  connect(oGroup, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0) GroupChange(i);
  });
  connect(oLineas, &QTableWidget::cellClicked, this, [this](int r, int c) {
    if (c >= 1) changeCell(r, c - 1);
  });
  oLineas->installEventFilter(this);
  resize(520, 600);
}

void TAccesos::SetGrupo(bool grupo) {
  lGrupo = grupo;
  oLabel1->setText(grupo ? "Grupo" : "Usuario");
  oLabel2->setVisible(!grupo);
  oGroup->setVisible(!grupo);
  setProperty("helpId", windowTitle() + (grupo ? " del grupo" : " del usuario"));
}

char TAccesos::groupChar(int row, int col) const {
  if (nGrupo < 0 || static_cast<size_t>(nGrupo) >= groups_.size()) return ' ';
  const auto& r = groups_[nGrupo].rights;
  if (static_cast<size_t>(row) >= r.size() || static_cast<size_t>(col) >= r[row].size()) return ' ';
  return r[row][col];
}

void TAccesos::Load(const std::string& name, const Rights* rights) {
  oUser->setText(fromCp(name));
  if (!lGrupo) {
    oGroup->blockSignals(true);
    oGroup->setCurrentIndex(nGrupo);
    oGroup->blockSignals(false);
  }
  const auto& opts = APPOPTIONS();
  for (size_t r = 0; r < opts.size(); ++r) {
    for (int c = 0; c < 5; ++c) {
      if (opts[r].templ[c] != 'N') {
        cells_[r][c] = 0;
        continue;
      }
      if (lGrupo) {
        cells_[r][c] = rights && (*rights)[r].size() > static_cast<size_t>(c) && (*rights)[r][c] == 'S' ? 1 : 4;
      } else if (!rights) {
        cells_[r][c] = groupChar(static_cast<int>(r), c) == 'S' ? 3 : 4;
      } else {
        char ch = (*rights)[r].size() > static_cast<size_t>(c) ? (*rights)[r][c] : 'n';
        cells_[r][c] = stateOf(ch) ? stateOf(ch) : 4;
      }
    }
  }
  if (!lGrupo) LoadGrupo();
  for (size_t r = 0; r < opts.size(); ++r) redraw(static_cast<int>(r));
}

void TAccesos::LoadGrupo() {
  for (size_t r = 0; r < cells_.size(); ++r) {
    for (int c = 0; c < 5; ++c)
      if (cells_[r][c] == 3 || cells_[r][c] == 4) cells_[r][c] = groupChar(static_cast<int>(r), c) == 'S' ? 3 : 4;
    redraw(static_cast<int>(r));
  }
}

void TAccesos::GroupChange(int index) {
  nGrupo = index;
  LoadGrupo();
}

int TAccesos::ChangeStatus(int state, char g, bool grupo) {
  if (state == 0) return 0;
  if (grupo) return state == 1 ? 4 : 1;
  switch (state) {
    case 1: return g == 'S' ? 3 : 2;
    case 2: return g == 'S' ? 1 : 4;
    default: return g == 'S' ? 2 : 1;
  }
}

void TAccesos::changeCell(int row, int col) {
  if (row < 0 || static_cast<size_t>(row) >= cells_.size() || col < 0 || col > 4) return;
  cells_[row][col] = ChangeStatus(cells_[row][col], groupChar(row, col), lGrupo);
  redraw(row);
}

void TAccesos::keyOnRow(int row, int key) {
  if (row < 0 || static_cast<size_t>(row) >= cells_.size()) return;
  if (key == Qt::Key_Space) {
    for (int c = 0; c < 5; ++c) {
      if (cells_[row][c] == 0) continue;
      const int s = ChangeStatus(cells_[row][c], groupChar(row, c), lGrupo);
      for (int k = 0; k < 5; ++k)
        if (cells_[row][k] != 0) cells_[row][k] = s;
      break;
    }
    redraw(row);
    return;
  }
  static const int keys[5] = {Qt::Key_C, Qt::Key_A, Qt::Key_M, Qt::Key_B, Qt::Key_L};
  for (int c = 0; c < 5; ++c)
    if (keys[c] == key) changeCell(row, c);
}

bool TAccesos::eventFilter(QObject* o, QEvent* e) {
  if (o == oLineas && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int key = k->key();
    if (key == Qt::Key_Space || key == Qt::Key_C || key == Qt::Key_A || key == Qt::Key_M || key == Qt::Key_B ||
        key == Qt::Key_L) {
      keyOnRow(oLineas->currentRow(), key);
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TAccesos::redraw(int row) {
  for (int c = 0; c < 5; ++c)
    if (QTableWidgetItem* it = oLineas->item(row, c + 1)) it->setIcon(stateIcon(cells_[row][c]));
}

Rights TAccesos::rights() const {
  const char* map = lGrupo ? " SNSN" : " SNsn";
  Rights out;
  for (const auto& row : cells_) {
    std::string t(5, ' ');
    for (int c = 0; c < 5; ++c) t[c] = map[row[c]];
    out.push_back(t);
  }
  return out;
}

std::string TAccesos::name() const { return toCp(oUser->text().trimmed()); }
std::string TAccesos::groupName() const { return toCp(oGroup->currentText()); }

// ---------------------------------------------------------------------------------------
// Users window

TUsuarios::TUsuarios(data::TEmpresa& empresa, QWidget* parent) : QDialog(parent), empresa_(empresa) {
  setWindowTitle("Usuarios");
  setObjectName("TUsuarios");
  setWindowIcon(shellIcon("Llave"));
  auto* lay = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  oTabCtrl1 = new QTabBar(this);
  oTabCtrl1->addTab("Usuarios");
  oTabCtrl1->addTab("Grupos");
  oUser = new QListWidget(this);
  oUser->setObjectName("oUser");
  oUser->setMinimumSize(260, 260);
  left->addWidget(oTabCtrl1);
  left->addWidget(oUser, 1);
  lay->addLayout(left, 1);
  auto* buttons = new QVBoxLayout;
  auto* bNew = new QPushButton("&Nuevo", this);
  auto* bEdit = new QPushButton("&Modificar", this);
  auto* bDelete = new QPushButton("&Eliminar", this);
  oBtnPassword = new QPushButton("Cambiar c&lave", this);
  auto* ok = new QPushButton("Aceptar", this);
  auto* cancel = new QPushButton("Cancelar", this);
  for (QPushButton* b : {bNew, bEdit, bDelete, oBtnPassword}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  for (QPushButton* b : {bNew, bEdit, bDelete, oBtnPassword, ok, cancel}) b->setAutoDefault(false);
  connect(oTabCtrl1, &QTabBar::currentChanged, this, [this](int t) { TabCtrl1Change(t); });
  connect(oUser, &QListWidget::itemDoubleClicked, this, [this] { BtnEditClick(); });
  connect(bNew, &QPushButton::clicked, this, [this] { BtnNewClick(); });
  connect(bEdit, &QPushButton::clicked, this, [this] { BtnEditClick(); });
  connect(bDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
  connect(oBtnPassword, &QPushButton::clicked, this, [this] { BtnPasswordClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  oUser->installEventFilter(this);
  aGrupos = {{std::string(kGrupoTodo), fullRights()}, {std::string(kGrupoNada), templateRights()}};
}

bool TUsuarios::Load(const std::string& memo) {
  UsersText t = parseUsuarios(memo, UserBase::kTemplate);
  for (auto& g : t.groups) aGrupos.push_back(std::move(g));
  aUsers = std::move(t.users);
  if (aUsers.empty() && memo.find_first_not_of(' ') == std::string::npos) {
    if (!ui().yesNo("¿ Desea activar el sistema de usuarios ?", "Usuarios")) return false;
    std::optional<std::string> initial = initialAdminPassword();
    while (!initial) {
      // No installation setting: whoever switches the system on chooses it, typed
      // twice, since a slip here locks everybody out of the company.
      TCambiarClave dlg("Clave inicial del usuario Administrador", fromCp(std::string(kAdministrador)), false, this,
                        true);
      if (execDialog(dlg) != QDialog::Accepted) return false;
      if (!dlg.typedTwice()) {
        ui().alert("La clave que ha introducido no la ha escrito igual las dos veces !");
        continue;
      }
      initial = toCp(dlg.fresh->text());
    }
    Result<std::string> value = ENCRIPTA(*initial, empresa_.cCodigo);
    if (!value) {
      ui().stop(value.message() + "\r\n\r\nNo se activará el sistema de usuarios.", "Usuarios");
      return false;
    }
    Usuario admin{std::string(kAdministrador), std::string(kGrupoTodo), *value, fullRights()};
    aUsers.push_back(std::move(admin));
    lModif = true;  // stored by "Aceptar", like any other change
  }
  oTabCtrl1->setCurrentIndex(0);
  TabCtrl1Change(0);
  return true;
}

void TUsuarios::refresh(const std::string& select, int row) {
  oUser->clear();
  int found = -1;
  if (oTabCtrl1->currentIndex() == 0) {
    for (size_t i = 0; i < aUsers.size(); ++i) {
      oUser->addItem(fromCp(aUsers[i].name));
      if (!select.empty() && aUsers[i].name == select && found < 0) found = static_cast<int>(i);
    }
  } else {
    for (size_t i = 0; i < aGrupos.size(); ++i) {
      oUser->addItem(fromCp(aGrupos[i].name));
      if (!select.empty() && aGrupos[i].name == select && found < 0) found = static_cast<int>(i);
    }
  }
  if (found < 0) found = std::min(row, oUser->count() - 1);
  if (found < 0 && oUser->count() > 0) found = 0;
  oUser->setCurrentRow(found);
}

void TUsuarios::TabCtrl1Change(int tab) {
  oBtnPassword->setVisible(tab == 0);
  refresh();
  oUser->setFocus();
}

void TUsuarios::BtnNewClick() {
  const bool grupo = oTabCtrl1->currentIndex() == 1;
  TAccesos dlg(aGrupos, this);
  dlg.SetGrupo(grupo);
  dlg.nUser = 0;
  dlg.nGrupo = 1;  // "(Sin acceso)": a new user starts with nothing granted
  dlg.Load("", nullptr);
  if (execDialog(dlg) != QDialog::Accepted) return;
  const std::string name = dlg.name();
  if (grupo) {
    aGrupos.push_back({name, dlg.rights()});
    std::sort(aGrupos.begin() + 2, aGrupos.end(), [](auto& a, auto& b) { return a.name < b.name; });
  } else {
    aUsers.push_back({name, dlg.groupName(), noPassword(), dlg.rights()});
    std::stable_sort(aUsers.begin(), aUsers.end(), [](auto& a, auto& b) { return a.name < b.name; });
  }
  lModif = true;
  refresh(name);
}

void TUsuarios::BtnEditClick() {
  const int row = oUser->currentRow();
  if (row < 0) return;
  const bool grupo = oTabCtrl1->currentIndex() == 1;
  if (!grupo && aUsers[row].name == kAdministrador) {
    ui().alert("No se puede modificar el usuario Administrador !");
    return;
  }
  if (grupo && row < 2) {
    ui().alert("No se puede modificar este grupo de usuarios !");
    return;
  }
  TAccesos dlg(aGrupos, this);
  dlg.SetGrupo(grupo);
  dlg.nUser = row + 1;
  if (grupo) {
    dlg.Load(aGrupos[row].name, &aGrupos[row].rights);
  } else {
    int g = 1;
    for (size_t i = 0; i < aGrupos.size(); ++i)
      if (aGrupos[i].name == aUsers[row].group) {
        g = static_cast<int>(i);
        break;
      }
    dlg.nGrupo = g;
    dlg.Load(aUsers[row].name, &aUsers[row].rights);
  }
  if (execDialog(dlg) != QDialog::Accepted) return;
  const std::string name = dlg.name();
  if (grupo) {
    aGrupos[row] = {name, dlg.rights()};
    std::sort(aGrupos.begin() + 2, aGrupos.end(), [](auto& a, auto& b) { return a.name < b.name; });
  } else {
    aUsers[row].name = name;
    aUsers[row].group = dlg.groupName();
    aUsers[row].rights = dlg.rights();
    std::stable_sort(aUsers.begin(), aUsers.end(), [](auto& a, auto& b) { return a.name < b.name; });
  }
  lModif = true;
  refresh(name);
}

void TUsuarios::BtnDeleteClick() {
  const int row = oUser->currentRow();
  if (row < 0) return;
  if (oTabCtrl1->currentIndex() == 0) {
    if (aUsers.size() == 1) {
      if (!ui().noYes("¿ Desea desactivar completamente el sistema de usuarios ?", "Usuarios")) return;
      // Written at once: switching the system off needs no "Aceptar".
      if (Status s = writeUsuariosMemo(empresa_, ""); s) {
        empresa_.cUsuario.clear();
        empresa_.aDerechos.clear();
      } else {
        ui().alert(s.message() + "\r\nEl sistema de usuarios sigue activo.");
      }
      lModif = false;
      closing_ = true;
      done(QDialog::Accepted);
      if (TPrincipal* p = oPrincipal()) p->UPDATETOOLBAR();
      return;
    }
    const std::string& name = aUsers[row].name;
    if (name == kAdministrador) {
      ui().alert("No se puede eliminar el usuario Administrador !");
      return;
    }
    if (!empresa_.cUsuario.empty() && cp1252::upper(name) == cp1252::upper(empresa_.cUsuario)) {
      ui().alert("No se puede eliminar el usuario activo !\r\n\r\nSi desea eliminar este usuario, deberá acceder al "
                 "programa\r\nidentificándose con otro usuario, p.ej. Administrador");
      return;
    }
    if (!ui().noYes("¿ Desea eliminar este usuario ?", "Usuarios")) return;
    aUsers.erase(aUsers.begin() + row);
  } else {
    if (row < 2) {
      ui().alert("No se puede eliminar este grupo de usuarios !");
      return;
    }
    if (!ui().noYes("¿ Desea eliminar este grupo de usuarios ?", "Usuarios")) return;
    aGrupos.erase(aGrupos.begin() + row);
  }
  lModif = true;
  refresh("", row);
}

void TUsuarios::BtnPasswordClick() {
  const int row = oUser->currentRow();
  if (row < 0 || oTabCtrl1->currentIndex() != 0) return;
  Usuario& u = aUsers[row];
  const bool none = u.password == noPassword();
  // A user who never had a password has no current one to type.
  TCambiarClave dlg("Cambiar clave de acceso", fromCp(u.name), !none, this);
  if (execDialog(dlg) != QDialog::Accepted) return;
  if (!none) {
    Result<std::string> typed = ENCRIPTA(toCp(dlg.current->text()), empresa_.cCodigo);
    if (!typed) {
      ui().stop(typed.message() + "\r\n\r\nNo se modificará la clave de acceso.", "Usuarios");
      return;
    }
    if (*typed != u.password) {
      ui().alert("La clave actual que ha introducido no es correcta !\r\n\r\nNo se modificará la clave de acceso.");
      return;
    }
  }
  if (!dlg.typedTwice()) {
    ui().alert("La nueva clave que ha introducido no la ha escrito igual las dos veces !\r\n\r\nNo se modificará la "
               "clave de acceso.");
    return;
  }
  Result<std::string> value = ENCRIPTA(toCp(dlg.fresh->text()), empresa_.cCodigo);
  if (!value) {
    ui().stop(value.message() + "\r\n\r\nNo se modificará la clave de acceso.", "Usuarios");
    return;
  }
  u.password = *value;
  lModif = true;
}

std::string TUsuarios::memoText() const {
  std::vector<Grupo> stored(aGrupos.begin() + 2, aGrupos.end());
  return writeUsuarios(stored, aUsers);
}

void TUsuarios::BtnOkClick() {
  const std::string memo = memoText();
  if (Status s = writeUsuariosMemo(empresa_, memo); !s) {
    // Nothing typed is lost: the window stays with its changes, for another try once
    // the configuration is free or for a deliberate "Cancelar".
    ui().stop(s.message() +
                  "\r\n\r\nLa configuración de usuarios no se ha guardado; los cambios siguen en pantalla.\r\n"
                  "Pulse \"Aceptar\" para intentarlo de nuevo o \"Cancelar\" para descartarlos.",
              "Usuarios");
    return;
  }
  // The logged-in user's rights follow what was just stored.
  if (!empresa_.cUsuario.empty()) {
    for (auto& u : parseUsuarios(memo, UserBase::kGroup).users)
      if (cp1252::upper(u.name) == cp1252::upper(empresa_.cUsuario)) {
        empresa_.aDerechos = u.rights;
        break;
      }
  }
  lModif = false;
  closing_ = true;
  done(QDialog::Accepted);
  if (TPrincipal* p = oPrincipal()) p->UPDATETOOLBAR();
}

bool TUsuarios::confirmClose() {
  if (closing_ || !lModif) return true;
  return ui().noYes("La configuración de usuarios ha cambiado.\r\n\r\n¿Desea descartar los cambios y salir?",
                    "Usuarios");
}

void TUsuarios::closeEvent(QCloseEvent* e) {
  if (!confirmClose()) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TUsuarios::reject() {
  if (!confirmClose()) return;
  closing_ = true;
  QDialog::reject();
}

bool TUsuarios::eventFilter(QObject* o, QEvent* e) {
  if (o == oUser && e->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(e)->key()) {
      case Qt::Key_Insert: BtnNewClick(); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: BtnEditClick(); return true;
      case Qt::Key_Delete: BtnDeleteClick(); return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

bool USUARIOS() {
  data::TEmpresa* e = data::OEMPRE();
  if (!e) return false;
  if (!ACCEDER(15, 'C', true, e)) return false;
  TUsuarios dlg(*e, oPrincipal());
  if (!dlg.Load(readUsuarios(*e))) return false;
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace korvex::shell
