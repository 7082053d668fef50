// The menu tree of the main window as data: every caption (with its access letter),
// the function it dispatches, the toolbar image it shows, the access code whose view
// right enables it, and its status-bar hint. The main window builds its menu bar from
// this; tests compare it entry by entry.
#pragma once

#include <string>
#include <vector>

namespace korvex::data {
class TEmpresa;
}

namespace korvex::shell {

struct MenuEntry {
  enum Kind { kItem, kSeparator, kSubmenu };
  Kind kind = kItem;
  std::string caption;   // UTF-8; '&' marks the access letter
  std::string function;  // dispatch name; empty for submenus and separators
  std::string image;     // toolbar image name, empty for none
  int code = 0;          // access code whose view right enables it; 0 none
  bool needsCompany = false;
  std::string hint;      // status-bar hint
  std::string shortcut;  // shortcut text shown ("Alt+F4"), empty for none
  std::vector<MenuEntry> children;
};

// The menu bar's items in order: Archivo, Compras, Partes, Efectos, Maestros,
// Extractos, Listados, Ventana, Ayuda.
const std::vector<MenuEntry>& menuTree();
// Functions the shell carries out itself (always present).
bool isShellFunction(const std::string& function);
// Whether an entry is enabled: its function exists (shell function or registered
// window), the company it needs is open and its user holds the view right of its code.
bool entryEnabled(const MenuEntry& e, const data::TEmpresa* current);
// Top-level items 2 to 7 (Compras to Listados) need an open company.
bool topLevelNeedsCompany(size_t index);

}  // namespace korvex::shell
