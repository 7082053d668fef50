// Users, groups and access rights.
//
// Each company may switch on a user system of its own: the CONFIG memo USUARIOS holds
// its groups and users, and for every function of the access table (APPOPTIONS) a user
// or group holds up to five rights, C (view), A (add), M (modify), B (delete) and L
// (list). The user logged in to a company and his rights belong to that company only
// (TEmpresa::cUsuario/aDerechos): ACCEDER asks the company of the window or process
// that calls it, so a login in one company grants nothing in another.
//
// Passwords are stored as PBKDF2-HMAC-SHA256 of the blank-padded password, salted with
// the installation key, as 64 hex digits. The key, the iteration count and the initial
// password of "Administrador" are installation settings (section [Usuarios] of the
// program's settings file Korvex.ini in the data folder, where every workstation of the
// installation finds the same values); the key is made up at random the first time it
// is needed when the file has none, and saved there before any password is made with
// it. When the file cannot be read, or a new key cannot be saved, no password is set:
// a key that lived only in memory would lock everybody out at the next start. A company
// restored from another installation's backup keeps the key its passwords were made
// with (data/instalacion.h), and its logins use that one.
//
// Text here is Windows-1252 (names, the memo) except the captions of APPOPTIONS and the
// messages, which are UTF-8.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "data/instalacion.h"

namespace korvex::data {
class TEmpresa;
}

namespace korvex::shell {

struct AppOption {
  int code;             // 0: a heading row without rights
  int level;            // indentation: three blanks per level in the rights grid
  const char* caption;  // UTF-8
  const char* templ;    // five characters for C A M B L: "N" applies, blank does not
};

// The access table, in order (91 rows). Rights are looked up by code, first row wins.
const std::vector<AppOption>& APPOPTIONS();
// Index of the first row with that code, or -1.
int optionRow(int code);
// Position (0..4) of a right letter in "CAMBL", or -1.
int rightIndex(char letter);

// One rights text per row of the access table.
using Rights = std::vector<std::string>;
Rights templateRights();           // "(Sin acceso)": the templates as they are
Rights fullRights();               // "(Con acceso a todo)": every "N" turned into "S"
Rights lowered(const Rights& r);   // every character lower-cased (taken from the group)

inline constexpr std::string_view kGrupoTodo = "(Con acceso a todo)";
inline constexpr std::string_view kGrupoNada = "(Sin acceso)";
inline constexpr std::string_view kAdministrador = "Administrador";

struct Grupo {
  std::string name;  // trimmed
  Rights rights;
};
struct Usuario {
  std::string name;      // trimmed
  std::string group;     // trimmed
  std::string password;  // stored value: 64 hex digits, or blanks for "none given yet"
  Rights rights;
};

// How user records start before their own entries are overlaid: from their group's
// rights lower-cased (the login), or from the templates lower-cased (the users window).
enum class UserBase { kGroup, kTemplate };
struct UsersText {
  std::vector<Grupo> groups;  // stored groups only, in text order
  std::vector<Usuario> users;
};
UsersText parseUsuarios(std::string_view memo, UserBase base);
// The memo: the groups (built-in ones skipped), then the users, each with its entries.
std::string writeUsuarios(const std::vector<Grupo>& groups, const std::vector<Usuario>& users);

// The user search of the login: the first user whose name equals `name` ignoring case
// (names are not trimmed: a trailing blank does not match) and whose stored value is
// ENCRIPTA(password, code) (the key of company `code`). Nobody matches while there is
// no key.
std::optional<Usuario> findUser(std::string_view memo, std::string_view name,
                                std::string_view password, std::string_view code = {});

// The installation key, ENCRIPTA (with a company's own key when it has one) and the
// installation settings file live with the company data (data/instalacion.h).
using data::ENCRIPTA;
using data::initialAdminPassword;
using data::installationKey;
using data::installationSettingsFile;
using data::setInstallationSettingsFile;
// The value of a user who was never given a password: matches no ENCRIPTA result, so
// he cannot log in until someone sets one.
std::string noPassword();

// Whether the user logged in to the company holds the right. Null company: the
// current one. Empty rights (no user system, or no company): allowed. A refusal shows
// "¡ Acceso no autorizado !" with the code and letter unless lMessage is false.
bool ACCEDER(int nCode, char cRight = 'C', bool lMessage = true,
             const data::TEmpresa* empresa = nullptr);

// What the login dialog returns: the typed name and password (Windows-1252), or
// nothing for "Cancelar". `attempt` counts from 1.
struct Credentials {
  std::string name, password;
};
using LoginPrompt = std::function<std::optional<Credentials>(data::TEmpresa& empresa, int attempt)>;
// The program installs the dialog; tests a script. Without one every login is refused.
void setLoginPrompt(LoginPrompt prompt);

// The login of a company just opened: true when it has no users or a user logged in
// within three tries (then the company carries his name and rights). A failed try
// shows nothing; the dialog simply comes up again. Without an installation key the
// reason is shown and nobody logs in.
bool IDENTIFICACION(data::TEmpresa& empresa);

// The CONFIG USUARIOS memo of an open company (Windows-1252), and writing it under
// the record lock; an error (Spanish) when the record cannot be locked or written.
std::string readUsuarios(data::TEmpresa& empresa);
Status writeUsuariosMemo(data::TEmpresa& empresa, const std::string& memo);

}  // namespace korvex::shell
