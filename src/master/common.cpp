#include "master/common.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QToolBar>
#include <QUrl>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "master/cuentas.h"
#include "master/rtf.h"
#include "core/safe_url.h"
#include "reports/listar.h"
#include "shell/procs.h"

namespace korvex::master {

const char* const kListadosMasTarde = reports::kListadosPendientes;

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

std::string RTrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t'))
    s.pop_back();
  return s;
}

void ListadoPendiente(forms::TStdForm* form) {
  if (form->oBtnListado == nullptr) return;
  form->oBtnListado->setEnabled(false);
  form->oBtnListado->setToolTip(QString("Listado  (F9)\n") + QString::fromUtf8(kListadosMasTarde));
}

void PrepararListado(forms::TStdForm& form) {
  if (!reports::HayListarFrn()) ListadoPendiente(&form);
}

QAction* DocumentosPendiente(forms::TForm* form) {
  QAction* a = form->AddButton("Clip", "Documentos  (F12)", [] {});
  a->setEnabled(false);
  a->setToolTip("Documentos  (F12)\nLos documentos adjuntos estarán disponibles más adelante.");
  return a;
}

QAction* BotonCarta(forms::TForm* form, std::function<void()> action) {
  form->AddSeparator();
  return form->AddButton("Carta", "Escribir una carta", std::move(action));
}

namespace {

bool openChecked(const Result<std::string>& url) {
  if (!url) {
    ui().alert("No se puede abrir la dirección:\r\n\r\n" + url.message());
    return false;
  }
  const QUrl u = QUrl::fromEncoded(QByteArray::fromStdString(*url), QUrl::StrictMode);
  if (!u.isValid()) {
    ui().alert("No se puede abrir la dirección:\r\n\r\n" + u.errorString().toStdString());
    return false;
  }
  return QDesktopServices::openUrl(u);
}

}  // namespace

bool AbrirWeb(const std::string& cp1252) { return openChecked(SafeWebUrl(cp1252::toUtf8(cp1252))); }

bool AbrirEmail(const std::string& cp1252) { return openChecked(MailtoUrl(cp1252::toUtf8(cp1252))); }

bool AbrirMapa(const std::string& cp1252) {
  const std::string place = Trim(cp1252::toUtf8(cp1252));
  if (place.empty()) return false;
  return openChecked(SafeServiceUrl(shell::mapsUrl(place)));
}

bool EscribirCarta(const std::vector<std::string>& address, const std::string& name) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  QString base;
  for (QChar c : QString::fromStdString(cp1252::toUtf8(name)))
    if (c.isLetterOrNumber()) base += c;
  if (base.isEmpty()) base = "carta";
  const QString path = QDir(dir).filePath("Carta-" + base + ".rtf");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    ui().alert("No se puede escribir la carta en \"" + path.toStdString() + "\".");
    return false;
  }
  const std::string rtf = CartaRtf(address);
  f.write(rtf.data(), static_cast<qint64>(rtf.size()));
  f.close();
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void ChequearEmail(kit::KEdit* edit) {
  edit->onExit = [edit](QWidget*) {
    Status s = VALIDEMAIL(cp1252::toUtf8(edit->Value()));
    if (s) return true;
    ui().alert("La dirección de e-mail parece ser incorrecta a causa de:\r\n\r\n" + s.message());
    return false;
  };
}

void ChequearWeb(kit::KEdit* edit) {
  edit->onExit = [edit](QWidget*) {
    Status s = VALIDWEB(cp1252::toUtf8(edit->Value()));
    if (s) return true;
    ui().alert("La dirección web parece ser incorrecta a causa de:\r\n\r\n" + s.message());
    return false;
  };
}

void ChequearCPostal(kit::KEdit* edit) {
  edit->onExit = [edit](QWidget*) {
    const std::string v = ValidCPostal(edit->Value());
    if (v != edit->Value()) {
      edit->SetValue(v);
      edit->changed();
    }
    return true;
  };
}

kit::KNumEdit* NumeroLimitado(forms::TForm* form, const QString& label, std::string field, std::string picture) {
  // KNumEdit refuses on exit a number its picture cannot show.
  auto* e = new kit::KNumEdit(form, std::move(picture));
  const int chars = std::min<int>(static_cast<int>(e->Picture().size()), 50);
  e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(chars, '0')) + 16);
  form->Place(label, e);
  form->Bind(e, std::move(field));
  return e;
}

QLabel* NombreAlLado(forms::TForm* form, int chars) {
  auto* l = new QLabel(form);
  l->setFrameShape(QFrame::StyledPanel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QString(chars, 'n')));
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // As tall as the edit beside it, whatever room the page gives the row.
  l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  l->setFixedHeight(QLineEdit().sizeHint().height());
  form->Place(QString(), l);
  return l;
}

void MostrarNombre(QLabel* label, const std::string& cp1252) {
  if (label) label->setText(QString::fromStdString(cp1252::toUtf8(RTrim(cp1252))));
}

std::string NombrePorCodigo(engine::TDbf& t, const std::string& code, const char* field) {
  if (!t.lOpened || Trim(code).empty()) return {};
  const bool eof = t.Eof();
  const uint32_t rec = t.Recno();
  std::string key = code;
  std::string out;
  if (t.Seek(key)) out = RTrim(t.GetText(field));
  if (!eof) t.Goto(rec);
  return out;
}

std::string NombreTablas(engine::TDbf& t, const std::string& tipo, const std::string& code) {
  if (Trim(code).empty()) return {};
  std::string c = Trim(code);
  c.resize(6, ' ');
  return NombrePorCodigo(t, tipo + c);
}

bool ExisteClave(engine::TDbf& t, const std::string& key) {
  if (!t.lOpened || Trim(key).empty()) return false;
  const bool eof = t.Eof();
  const uint32_t rec = t.Recno();
  const bool found = t.Seek(key);
  if (!eof) t.Goto(rec);
  return found;
}

bool ExisteTablas(engine::TDbf& t, const std::string& tipo, const std::string& code) {
  if (Trim(code).empty()) return false;
  std::string c = Trim(code);
  c.resize(6, ' ');
  return ExisteClave(t, tipo + c);
}

std::string _RUTA(const std::string& code, engine::TDbf& tablas) { return NombreTablas(tablas, "RU", code); }

}  // namespace korvex::master

#include <QMenu>
#include <QStyle>
#include <QApplication>

namespace korvex::master {

std::function<void()> AbrirExtracto(forms::TStdForm* form, extractos::Clase clase, char tipo) {
  return [form, clase, tipo] {
    const std::string code = form->Table().Eof() ? std::string() : form->KeyValue();
    extractos::ExtractoDe(form, form->oEmpresa, clase, code, tipo);
  };
}

kit::KButtonEdit* EditMapa(forms::TForm* form, const QString& label, std::string field, int width,
                           std::function<std::string()> place, std::string picture) {
  kit::KButtonEdit* e = form->Lookup(label, std::move(field), width, [place](kit::KButtonEdit*) {
    AbrirMapa(place());
  }, std::move(picture));
  e->Button()->setIcon(QApplication::style()->standardIcon(QStyle::SP_DirHomeIcon));
  e->Button()->setToolTip("Ver en el mapa");
  return e;
}

kit::KButtonEdit* EditEmail(forms::TForm* form, const QString& label, std::string field) {
  kit::KButtonEdit* e = form->Lookup(label, std::move(field), 60, [](kit::KButtonEdit* self) {
    if (!self->Value().empty()) AbrirEmail(self->Value());
  });
  e->Button()->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
  e->Button()->setToolTip("Enviar un e-mail");
  ChequearEmail(e);
  return e;
}

kit::KButtonEdit* EditWeb(forms::TForm* form, const QString& label, std::string field) {
  kit::KButtonEdit* e = form->Lookup(label, std::move(field), 60, [](kit::KButtonEdit* self) {
    if (!self->Value().empty()) AbrirWeb(self->Value());
  });
  e->Button()->setIcon(QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon));
  e->Button()->setToolTip("Abrir la dirección web");
  ChequearWeb(e);
  return e;
}

void RecortarMemo(kit::KMemo* memo) {
  if (memo == nullptr) return;
  const std::string v = memo->Value();
  const std::string t = RTrim(v);
  if (t != v) {
    memo->lQuiet = true;
    memo->SetValue(t);
    memo->lQuiet = false;
  }
}

}  // namespace korvex::master
