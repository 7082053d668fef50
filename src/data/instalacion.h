// Installation settings shared by every workstation: the program's settings file
// (Korvex.ini in the data folder) and, in its section [Usuarios], the key and the
// iteration count with which the users' passwords are stored.
//
// A company brought in from another installation (a restored backup) keeps the key its
// passwords were made with: it is written as Clave<code>/Iteraciones<code> beside the
// installation's own, and every password of that company is checked and made with it.
// The installation's key is never replaced: other companies' passwords depend on it.
// Renaming a company moves its entries; deleting it removes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/status.h"

namespace korvex::data {

// Korvex.ini in the current folder unless set (tests and the program may point it
// elsewhere).
void setInstallationSettingsFile(std::string path);
std::string installationSettingsFile();

// The key (hex digits) and iteration count of stored passwords.
struct ClaveUsuarios {
  std::string clave;
  int iteraciones = 100000;
  bool operator==(const ClaveUsuarios&) const = default;
};

// The installation key, made and saved first when the settings file has none. An error,
// with the reason in Spanish, when the file cannot be read or the new key cannot be saved.
Result<std::string> installationKey();

// What the settings file holds now, without making anything: the installation's key,
// or the one of company `code` (its own entries only). Nothing when there is none.
std::optional<ClaveUsuarios> claveInstalacion();
std::optional<ClaveUsuarios> claveEmpresa(std::string_view code);

// The stored form of a password (64 upper-case hex digits) for company `code`: with the
// company's own key when it has one, otherwise with the installation key (made when
// missing). An empty code means the installation key.
Result<std::string> ENCRIPTA(std::string_view password, std::string_view code = {});

// Gives company `code` its own key (writes Clave<code>/Iteraciones<code>), or removes
// it; moving follows a change of code. Each saves the settings file at once.
Status guardarClaveEmpresa(std::string_view code, const ClaveUsuarios& clave);
Status quitarClaveEmpresa(std::string_view code);
Status moverClaveEmpresa(std::string_view from, std::string_view to);

// Makes `clave` the installation's key when the installation has none yet (the first
// company of a new installation comes from a backup); false when it had one, which is
// never replaced.
Result<bool> adoptarClaveInstalacion(const ClaveUsuarios& clave);

// The initial password of "Administrador", when the installation sets one.
std::optional<std::string> initialAdminPassword();

}  // namespace korvex::data
