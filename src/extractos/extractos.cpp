/*
 * Turns a statement kind into its window and opens statement windows in two ways. NuevoExtracto
 * builds the concrete statement; for the three vehicle kinds it passes on a nonzero tipo.
 * ExtractoDe serves the statement key of master windows: a static map keeps one statement per
 * owner and kind. An entry goes null when its statement closes, because it is a QPointer, and all
 * of an owner's entries are erased when the owner is destroyed. The factories registered with the
 * shell make and show a fresh statement on each call.
 */
#include "extractos/extractos.h"

#include <QPointer>

#include <map>
#include <utility>

#include "extractos/gastos.h"
#include "extractos/partes.h"
#include "extractos/portes.h"
#include "shell/dispatch.h"

namespace korvex::extractos {

// A tipo of 0 leaves a vehicle statement in truck mode with the title from its own Initialize;
// only an explicit SetTipo puts the kind in the title.
TExtractoBase* NuevoExtracto(Clase clase, data::TEmpresa* empresa, char tipo) {
  switch (clase) {
    case Clase::GastosCam: {
      auto* w = new TExtGastosCam(empresa);
      if (tipo != 0) w->SetTipo(tipo);
      return w;
    }
    case Clase::GastosCond: return new TExtGastosCond(empresa);
    case Clase::GastosPais: return new TExtGastosPais(empresa);
    case Clase::GastosProv: return new TExtGastosProv(empresa);
    case Clase::GastosConcepto: return new TExtGastosConcepto(empresa);
    case Clase::PortesCam: {
      auto* w = new TExtPortesCam(empresa);
      if (tipo != 0) w->SetTipo(tipo);
      return w;
    }
    case Clase::PortesCond: return new TExtPortesCond(empresa);
    case Clase::PortesCli: return new TExtPortesCli(empresa);
    case Clase::PortesDest: return new TExtPortesDest(empresa);
    case Clase::PartesCam: {
      auto* w = new TExtPartesCam(empresa);
      if (tipo != 0) w->SetTipo(tipo);
      return w;
    }
    case Clase::PartesCond: return new TExtPartesCond(empresa);
  }
  // Reached only when clase holds a value outside the enum.
  return nullptr;
}

TExtractoBase* ExtractoDe(QWidget* owner, data::TEmpresa* empresa, Clase clase, const std::string& codigo, char tipo) {
  // The statements each master window opened, forgotten with the window.
  static std::map<std::pair<QObject*, Clase>, QPointer<TExtractoBase>> abiertos;
  const auto key = std::make_pair(static_cast<QObject*>(owner), clase);
  // operator[] inserts a null QPointer on first use, so a first call and a statement closed since
  // then both take the creation branch below.
  QPointer<TExtractoBase>& w = abiertos[key];
  if (w.isNull()) {
    // The lambda captures nothing; it reaches the static map directly. Entries keyed by a null
    // owner are never erased this way.
    if (owner != nullptr)
      QObject::connect(owner, &QObject::destroyed, [](QObject* gone) {
        for (auto it = abiertos.begin(); it != abiertos.end();)
          it = it->first.first == gone ? abiertos.erase(it) : std::next(it);
      });
    TExtractoBase* nuevo = NuevoExtracto(clase, empresa, tipo);
    // When Show refuses, the entry inserted above is erased, so the next call tries again rather
    // than finding a stale key.
    if (!nuevo->Show()) {
      abiertos.erase(key);
      return nullptr;
    }
    w = nuevo;
  }
  // New and reused statements alike are moved to the code, brought forward and reset.
  w->SetCodigo(codigo);
  w->raise();
  w->activateWindow();
  w->Reset();
  return w.data();
}

namespace {
shell::WindowFactory abrir(Clase clase, char tipo = 0) {
  return [clase, tipo](data::TEmpresa* empresa) -> QWidget* {
    if (empresa == nullptr) return nullptr;
    NuevoExtracto(clase, empresa, tipo)->Show();
    // The statement places itself, so the shell gets null and has nothing to place.
    return nullptr;  // shown by its own Show (view right, placement)
  };
}
}  // namespace

// Each 'R' entry opens the same vehicle class in trailer mode.
void registerExtractoWindows() {
  shell::registerWindow("EXTGASTOSCAM", abrir(Clase::GastosCam));
  shell::registerWindow("EXTGASTOSREM", abrir(Clase::GastosCam, 'R'));
  shell::registerWindow("EXTGASTOSCOND", abrir(Clase::GastosCond));
  shell::registerWindow("EXTGASTOSPAIS", abrir(Clase::GastosPais));
  shell::registerWindow("EXTGASTOSPROV", abrir(Clase::GastosProv));
  shell::registerWindow("EXTGASTOSCONCEPTO", abrir(Clase::GastosConcepto));
  shell::registerWindow("EXTPORTESCAM", abrir(Clase::PortesCam));
  shell::registerWindow("EXTPORTESREM", abrir(Clase::PortesCam, 'R'));
  shell::registerWindow("EXTPORTESCOND", abrir(Clase::PortesCond));
  shell::registerWindow("EXTPORTESCLI", abrir(Clase::PortesCli));
  shell::registerWindow("EXTPORTESDEST", abrir(Clase::PortesDest));
  shell::registerWindow("EXTPARTESCAM", abrir(Clase::PartesCam));
  shell::registerWindow("EXTPARTESREM", abrir(Clase::PartesCam, 'R'));
  shell::registerWindow("EXTPARTESCOND", abrir(Clase::PartesCond));
}

}  // namespace korvex::extractos
