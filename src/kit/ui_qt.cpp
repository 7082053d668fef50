#include "kit/ui_qt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

namespace korvex {

namespace {

QString q(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString caption(UiKind kind, const std::string& title) {
  return q(title.empty() ? uiDefaultTitle(kind) : title);
}

QWidget* owner() { return QApplication::activeWindow(); }

// A window manager hands the activation back to the owner when a box closes; without
// one (a bare X server, some remote desktops) the program would be left with no active
// window, and the keyboard would reach a control without its Enter/Tab handling.
class GiveActivationBack {
 public:
  GiveActivationBack() : window_(QApplication::activeWindow()) {}
  ~GiveActivationBack() {
    if (window_ && QApplication::activeWindow() == nullptr) window_->activateWindow();
  }

 private:
  QPointer<QWidget> window_;
};

void message(QMessageBox::Icon icon, UiKind kind, const std::string& text,
             const std::string& title) {
  GiveActivationBack back;
  QMessageBox box(icon, caption(kind, title), q(text), QMessageBox::NoButton, owner());
  QPushButton* ok = box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
}

// Two buttons; true when the first was chosen. Escape chooses the second, and the
// underlined letter (S or N) chooses its button, so a clerk answers from the keyboard
// whichever the default is.
bool question(QMessageBox::Icon icon, UiKind kind, const std::string& text,
              const std::string& title, const QString& first, QMessageBox::ButtonRole firstRole,
              const QString& second, QMessageBox::ButtonRole secondRole, bool firstIsDefault) {
  GiveActivationBack back;
  QMessageBox box(icon, caption(kind, title), q(text), QMessageBox::NoButton, owner());
  QPushButton* a = box.addButton(first, firstRole);
  QPushButton* b = box.addButton(second, secondRole);
  box.setDefaultButton(firstIsDefault ? a : b);
  box.setEscapeButton(b);
  box.exec();
  return box.clickedButton() == a;
}

}  // namespace

QString qtFileFilter(const std::string& filter) {
  const QStringList parts = q(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");  // every file, with a dot or not
    }
    out << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
               QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}

void QtUi::alert(const std::string& text, const std::string& title) {
  message(QMessageBox::Warning, UiKind::kAlert, text, title);
}

void QtUi::stop(const std::string& text, const std::string& title) {
  message(QMessageBox::Critical, UiKind::kStop, text, title);
}

void QtUi::info(const std::string& text, const std::string& title) {
  message(QMessageBox::Information, UiKind::kInfo, text, title);
}

bool QtUi::yesNo(const std::string& text, const std::string& title) {
  return question(QMessageBox::Question, UiKind::kYesNo, text, title, QStringLiteral("&Sí"),
                  QMessageBox::YesRole, QStringLiteral("&No"), QMessageBox::NoRole, true);
}

bool QtUi::noYes(const std::string& text, const std::string& title) {
  return question(QMessageBox::Question, UiKind::kNoYes, text, title, QStringLiteral("&Sí"),
                  QMessageBox::YesRole, QStringLiteral("&No"), QMessageBox::NoRole, false);
}

bool QtUi::retry(const std::string& text, const std::string& title) {
  return question(QMessageBox::Warning, UiKind::kRetry, text, title,
                  QStringLiteral("&Reintentar"), QMessageBox::AcceptRole,
                  QStringLiteral("&Cancelar"), QMessageBox::RejectRole, true);
}

std::optional<std::string> QtUi::input(const std::string& prompt, const std::string& title,
                                       const std::string& initial) {
  QInputDialog dialog(owner());
  dialog.setWindowTitle(caption(UiKind::kInput, title));
  dialog.setLabelText(q(prompt));
  dialog.setTextValue(q(initial));
  dialog.setOkButtonText(QStringLiteral("Aceptar"));
  dialog.setCancelButtonText(QStringLiteral("Cancelar"));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue().toStdString();
}

std::optional<std::string> QtUi::chooseFile(const std::string& title, const std::string& filter,
                                            bool save) {
  QFileDialog dialog(owner(), caption(UiKind::kChooseFile, title));
  if (!filter.empty()) dialog.setNameFilter(qtFileFilter(filter));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setLabelText(QFileDialog::Accept,
                      save ? QStringLiteral("Guardar") : QStringLiteral("Abrir"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nombre:"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace korvex
