#include "shell/dispatch.h"

#include <QDialog>
#include <map>

#include "data/empresa.h"
#include "shell/principal.h"

namespace korvex::shell {

namespace {

struct Target {
  WindowFactory window;
  std::function<void()> action;
};

std::map<std::string, Target>& registry() {
  static std::map<std::string, Target> r;
  return r;
}

void changed() {
  if (TPrincipal* p = oPrincipal()) p->UPDATETOOLBAR();
}

}  // namespace

void registerWindow(const std::string& function, WindowFactory factory) {
  registry()[function] = Target{std::move(factory), {}};
  changed();
}

void registerAction(const std::string& function, std::function<void()> action) {
  registry()[function] = Target{{}, std::move(action)};
  changed();
}

void unregisterFunction(const std::string& function) {
  registry().erase(function);
  changed();
}

bool isRegistered(const std::string& function) { return registry().count(function) > 0; }

QWidget* DISPATCH(const std::string& function) {
  auto it = registry().find(function);
  if (it == registry().end()) return nullptr;
  if (it->second.action) {
    auto action = it->second.action;  // the action may re-register functions
    action();
    return nullptr;
  }
  data::TEmpresa* empresa = data::OEMPRE();
  QWidget* w = it->second.window(empresa);
  if (!w) return nullptr;
  TPrincipal* frame = oPrincipal();
  if (auto* dlg = qobject_cast<QDialog*>(w)) {
    if (frame && !dlg->parentWidget()) dlg->setParent(frame, dlg->windowFlags() | Qt::Dialog);
    dlg->exec();
    delete dlg;
    return nullptr;
  }
  if (!frame) return w;
  frame->AddChild(w, empresa);
  return w;
}

}  // namespace korvex::shell
