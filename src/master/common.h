// What the master windows share: the buttons that wait for later parts of the
// program (listings, attached documents), the web, mail and map buttons behind their
// safety checks, the letter, the exit checks of codes, names and numbers.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "forms/tstdform.h"
#include "extractos/extractos.h"
#include "kit/controls.h"

class QAction;
class QLabel;

namespace korvex::master {

// The tooltip of the actions that come with the listing formats.
extern const char* const kListadosMasTarde;

// The listing button (and F9) stays visible, disabled, with a hint that listings come
// later. For a record form.
void ListadoPendiente(forms::TStdForm* form);
// The listing action is offered only when listing formats can run (reports/listar.h);
// otherwise it stays as ListadoPendiente leaves it.
void PrepararListado(forms::TStdForm& form);
// Adds the attached-documents button "Documentos  (F12)", disabled with its hint.
QAction* DocumentosPendiente(forms::TForm* form);
// Adds a separator and "Escribir una carta".
QAction* BotonCarta(forms::TForm* form, std::function<void()> action);

// Opens a typed web address in the system's browser after SafeWebUrl; a refused
// address is told to the user. Windows-1252 in.
bool AbrirWeb(const std::string& cp1252);
// Opens the mail program on an address (VALIDEMAIL first).
bool AbrirEmail(const std::string& cp1252);
// A map search for a place (Windows-1252) through the map service of the settings,
// checked like any web address.
bool AbrirMapa(const std::string& cp1252);

// Writes a letter (CartaRtf) with the address lines (Windows-1252) into a temporary
// RTF file and opens it with the system's word processor.
bool EscribirCarta(const std::vector<std::string>& address, const std::string& name);

// Exit checks of the e-mail and web edits: malformed addresses are told with the
// shared messages and keep the focus.
void ChequearEmail(kit::KEdit* edit);
void ChequearWeb(kit::KEdit* edit);
// Exit check of a postal code edit (ValidCPostal).
void ChequearCPostal(kit::KEdit* edit);
// A number edit (the builder Number's) that refuses, on leaving, a value with more
// whole digits than its picture shows, before showing it: the field never receives
// a number it cannot hold.
kit::KNumEdit* NumeroLimitado(forms::TForm* form, const QString& label, std::string field, std::string picture);

// A read-only name shown beside a code edit, on the open row of the form.
QLabel* NombreAlLado(forms::TForm* form, int chars = 40);
void MostrarNombre(QLabel* label, const std::string& cp1252);

// The name of a TABLAS record ("PA" countries, "FP" payment forms, "RU" places,
// "SF" series) through a cursor on order CODIGO; blank when not found. The cursor's
// position is kept.
std::string NombreTablas(engine::TDbf& tablas, const std::string& tipo, const std::string& code);
// Whether the TABLAS record of that kind and code exists.
bool ExisteTablas(engine::TDbf& tablas, const std::string& tipo, const std::string& code);
// Whether a record with that key exists (the cursor's position is kept).
bool ExisteClave(engine::TDbf& table, const std::string& key);
// The name of a record found by its code in a cursor on order CODIGO (clients,
// suppliers, concepts, drivers); blank when not found. The position is kept.
std::string NombrePorCodigo(engine::TDbf& table, const std::string& code, const char* field = "NOMBRE");

// The name of a place ("RU" record of TABLAS): the company's lookup of places used by
// the price windows and invoicing.
std::string _RUTA(const std::string& code, engine::TDbf& tablas);

std::string Trim(std::string s);
std::string RTrim(std::string s);

}  // namespace korvex::master

namespace korvex::master {

// The action of a statement key: the window's statement of that kind on the record
// shown (one of each kind per window; a second press brings it forward).
std::function<void()> AbrirExtracto(forms::TStdForm* form, extractos::Clase clase, char tipo = 0);

// Edits with a button of their own: a map of the place given by `place`, the mail
// program, the browser. E-mail and web edits carry their exit checks.
kit::KButtonEdit* EditMapa(forms::TForm* form, const QString& label, std::string field, int width,
                           std::function<std::string()> place, std::string picture = "@K");
kit::KButtonEdit* EditEmail(forms::TForm* form, const QString& label, std::string field);
kit::KButtonEdit* EditWeb(forms::TForm* form, const QString& label, std::string field);

// Memo text without trailing white space (what is stored).
void RecortarMemo(kit::KMemo* memo);

}  // namespace korvex::master
