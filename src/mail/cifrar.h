// Enciphering of the company's e-mail settings and of the Gmail refresh token.
//
// The settings memo is shared by every workstation of the data folder, so the key is
// an installation setting (Korvex.ini [Correo] Clave, made on first use like the
// users' key), never a constant of the program. Values are AES-256-GCM with a random
// IV per value: a value changed on disk, or made with another key, fails its
// authentication and reads as empty, never as garbage.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"

namespace korvex::mail {

// Where the settings file lives (the program folder); tests point it elsewhere.
extern std::string settingsPath;

// The installation's mail key: 64 hex digits from [Correo] Clave, made and saved (then
// read back, so two workstations racing agree) when missing. An unreadable file is
// never written over.
Result<std::string> mailKey();

// The plain block for `text` with the length rule: nLen 16 (the default) keeps at most
// 32 characters, nLen 0 keeps all of it. The text is followed by the terminator
// character, repeated, and the whole cut to 2 x nLen characters (nLen 0: the length of
// the text rounded up to 16).
std::string plainBlock(std::string_view text, int nLen = 16);

// Hexadecimal text of the enciphered block; an error only when there is no key.
Result<std::string> cifrar(std::string_view text, int nLen = 16);
// The text back, cut before its first terminator. Bad hexadecimal, a wrong key or a
// changed value give an error with a Spanish reason; an empty value gives "".
Result<std::string> descifrar(std::string_view hex);

// The forms the rest of the program calls: CIFRAR gives "" without a key; DESCIFRAR
// gives "" for any value that fails, after telling the user why (once per call).
std::string CIFRAR(std::string_view text, int nLen = 16);
std::string DESCIFRAR(std::string_view hex);

}  // namespace korvex::mail
