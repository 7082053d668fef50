// The dispatch of menu functions to their windows.
//
// Every function of the menu tree has an upper-case name ("CLIENTES", "PARTES"...). A
// window module registers a factory under that name when the program starts; the menu
// entry (and the toolbar button) of a function with no factory stays disabled. The
// dispatch creates the window with the current company and adds it to the main frame
// as a child window of that company, unless the factory returns null (it showed a
// modal dialog itself, or refused to open).
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::shell {

// Builds the window of a function for a company (null when no company is open and the
// function needs none). A QDialog returned is shown modally over the main window and
// deleted afterwards; any other widget becomes an MDI child of that company.
using WindowFactory = std::function<QWidget*(data::TEmpresa* empresa)>;

// Registers (or replaces) the factory of a function. Safe before the main window
// exists; the menu is re-evaluated when it does exist.
void registerWindow(const std::string& function, WindowFactory factory);
// A function that opens no window of its own (EMPABRIR, AYUDA...).
void registerAction(const std::string& function, std::function<void()> action);
void unregisterFunction(const std::string& function);
bool isRegistered(const std::string& function);

// Runs the function with the current company: the window is created and shown (or the
// action runs). Returns the window added to the frame, or null.
QWidget* DISPATCH(const std::string& function);

// Registers at static-initialisation time: `static RegisterWindow r("CLIENTES", f);`.
struct RegisterWindow {
  RegisterWindow(const std::string& function, WindowFactory factory) {
    registerWindow(function, std::move(factory));
  }
};

}  // namespace korvex::shell
