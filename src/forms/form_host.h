// FormHost: what the record forms need from the program around them, kept behind an
// interface so that the forms run the same in the main frame, in a test and in a
// throw-away tool: the access rights of the company's user and the placement of a new
// window (a child of the main frame, in cascade).
//
// The default host asks the shell: ACCEDER for the rights (a window without an access
// code, nHelp 0, is open to everyone) and the main frame for the placement (a child
// window in cascade); without a main frame (tests, tools) windows open as top-level
// windows placed in cascade. Tests install their own host to script the rights.
#pragma once

#include <QPoint>

class QWidget;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::forms {

class FormHost {
 public:
  virtual ~FormHost() = default;
  // ACCEDER: whether the user logged in to `empresa` holds `right` (C, A, M, B, L) of
  // the function `code`; with `message`, a refusal is told to the user.
  virtual bool Acceder(data::TEmpresa* empresa, int code, char right, bool message);
  // Shows a window of the company: placed in cascade and made visible.
  virtual void ShowWindow(QWidget* window, data::TEmpresa* empresa);

 protected:
  // Cascade placement over an area of the given size: each window 1/25 of the area
  // further right and down than the last, restarting at 0 at an edge.
  QPoint nextCascade(int areaWidth, int areaHeight, int windowWidth, int windowHeight);

 private:
  int cascadeX_ = 999999, cascadeY_ = 999999;
};

FormHost& formHost();
// nullptr restores the default host. The caller keeps ownership.
void setFormHost(FormHost* host);

}  // namespace korvex::forms
