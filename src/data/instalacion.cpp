#include "data/instalacion.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

#include "core/codepage.h"
#include "core/ini.h"

namespace korvex::data {

namespace {

std::string settingsPath = "Korvex.ini";

constexpr std::string_view kSection = "Usuarios";

IniFile loadSettings() {
  IniFile ini;
  (void)ini.load(settingsPath);
  return ini;
}

std::string hexOf(const unsigned char* raw, size_t n) {
  std::string hex;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X", raw[i]);
    hex += b;
  }
  return hex;
}

int iterationsOf(const std::string& v) {
  int n = std::atoi(v.c_str());
  return n >= 1000 ? n : 100000;
}

std::optional<ClaveUsuarios> claveFrom(const IniFile& ini, const std::string& suffix) {
  std::string hex = ini.get(kSection, "Clave" + suffix);
  if (hex.size() < 32) return std::nullopt;
  return ClaveUsuarios{hex, iterationsOf(ini.get(kSection, "Iteraciones" + suffix))};
}

Status saveSettings(const IniFile& ini) {
  if (Status s = ini.save(settingsPath); !s)
    return Status::error("No se puede guardar " + cp1252::toUtf8(settingsPath) + ".\r\n" + s.message());
  return Status::ok();
}

}  // namespace

void setInstallationSettingsFile(std::string path) { settingsPath = std::move(path); }
std::string installationSettingsFile() { return settingsPath; }

Result<std::string> installationKey() {
  IniFile ini;
  // A file that is there but cannot be read is never written over: its key is the
  // one every stored password was made with.
  if (Status s = ini.load(settingsPath); !s) return s;
  std::string hex = ini.get(kSection, "Clave");
  if (hex.size() >= 32) return hex;
  unsigned char raw[32];
  if (RAND_bytes(raw, sizeof raw) != 1)
    return Status::error("No se puede generar la clave de la instalación (el sistema no da números aleatorios).");
  ini.set(kSection, "Clave", hexOf(raw, sizeof raw));
  // Saved before any password is made with it: a key that lived only in memory would
  // leave every password set with it unusable at the next start.
  if (Status s = ini.save(settingsPath); !s)
    return Status::error("No se puede guardar la clave de la instalación en " + cp1252::toUtf8(settingsPath) +
                         ".\r\n" + s.message());
  // Read back: when another workstation made its key at the same moment, the one on
  // the file is the one everybody uses from now on.
  IniFile back;
  if (Status s = back.load(settingsPath); !s) return s;
  hex = back.get(kSection, "Clave");
  if (hex.size() < 32)
    return Status::error("No se puede guardar la clave de la instalación en " + cp1252::toUtf8(settingsPath) + ".");
  return hex;
}

std::optional<ClaveUsuarios> claveInstalacion() { return claveFrom(loadSettings(), ""); }

std::optional<ClaveUsuarios> claveEmpresa(std::string_view code) {
  if (code.empty()) return std::nullopt;
  return claveFrom(loadSettings(), std::string(code));
}

Result<std::string> ENCRIPTA(std::string_view password, std::string_view code) {
  std::string padded(password);
  if (padded.size() < 32) padded.resize(32, ' ');
  ClaveUsuarios k;
  if (auto own = claveEmpresa(code)) {
    k = *own;
  } else {
    Result<std::string> key = installationKey();
    if (!key) return key.status();
    k.clave = *key;
    k.iteraciones = iterationsOf(loadSettings().get(kSection, "Iteraciones"));
  }
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(padded.data(), static_cast<int>(padded.size()),
                    reinterpret_cast<const unsigned char*>(k.clave.data()), static_cast<int>(k.clave.size()),
                    k.iteraciones, EVP_sha256(), sizeof out, out);
  return hexOf(out, sizeof out);
}

Status guardarClaveEmpresa(std::string_view code, const ClaveUsuarios& clave) {
  IniFile ini;
  if (Status s = ini.load(settingsPath); !s) return s;
  ini.set(kSection, "Clave" + std::string(code), clave.clave);
  ini.set(kSection, "Iteraciones" + std::string(code), std::to_string(clave.iteraciones));
  return saveSettings(ini);
}

Status quitarClaveEmpresa(std::string_view code) {
  IniFile ini;
  if (Status s = ini.load(settingsPath); !s) return s;
  bool changed = ini.remove(kSection, "Clave" + std::string(code));
  changed = ini.remove(kSection, "Iteraciones" + std::string(code)) || changed;
  return changed ? saveSettings(ini) : Status::ok();
}

Status moverClaveEmpresa(std::string_view from, std::string_view to) {
  IniFile ini;
  if (Status s = ini.load(settingsPath); !s) return s;
  const std::string f(from), t(to);
  bool changed = ini.remove(kSection, "Clave" + t);
  changed = ini.remove(kSection, "Iteraciones" + t) || changed;
  if (auto own = claveFrom(ini, f)) {
    ini.remove(kSection, "Clave" + f);
    ini.remove(kSection, "Iteraciones" + f);
    ini.set(kSection, "Clave" + t, own->clave);
    ini.set(kSection, "Iteraciones" + t, std::to_string(own->iteraciones));
    changed = true;
  }
  return changed ? saveSettings(ini) : Status::ok();
}

Result<bool> adoptarClaveInstalacion(const ClaveUsuarios& clave) {
  IniFile ini;
  if (Status s = ini.load(settingsPath); !s) return s;
  if (claveFrom(ini, "")) return false;
  ini.set(kSection, "Clave", clave.clave);
  ini.set(kSection, "Iteraciones", std::to_string(clave.iteraciones));
  if (Status s = saveSettings(ini); !s) return s;
  return true;
}

std::optional<std::string> initialAdminPassword() {
  IniFile ini = loadSettings();
  if (!ini.has(kSection, "ClaveAdministrador")) return std::nullopt;
  return ini.get(kSection, "ClaveAdministrador");
}

}  // namespace korvex::data
