/*
 * Enciphers short texts with AES-256-GCM under a per-installation key, kept as 64 hex digits in
 * the settings file, and deciphers them back. mailKey reads or creates that key. cifrar pads the
 * text to a fixed block, puts a fresh 12-byte IV before it and appends the 16-byte tag, all as
 * hexadecimal text. descifrar reverses that layout and drops the padding. CIFRAR and DESCIFRAR
 * wrap the two, alerting the user and returning "" on failure.
 */
#include "mail/cifrar.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/codepage.h"
#include "core/ini.h"
#include "core/ui.h"

namespace korvex::mail {

std::string settingsPath = "Korvex.ini";

namespace {

// Never part of a settings text: JSON escapes every control character.
constexpr char kTerminator = '\0';
constexpr size_t kIvLen = 12;
constexpr size_t kTagLen = 16;

// Upper-case hex, two digits per byte, high nibble first: byte 0x3A gives "3A".
std::string hexOf(const unsigned char* raw, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    hex += digits[raw[i] >> 4];
    hex += digits[raw[i] & 15];
  }
  return hex;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An odd length or any non-hex digit fails, and out may then be left partly filled.
bool unhex(std::string_view hex, std::vector<unsigned char>& out) {
  if (hex.size() % 2) return false;
  out.resize(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// One message serves every deciphering failure, so a bad tag and malformed hex read alike.
const Status kBadValue = Status::error(
    "Los datos cifrados no son válidos o se cifraron con otra clave de la instalación "
    "([Correo] Clave de Korvex.ini).");

}  // namespace

Result<std::string> mailKey() {
  IniFile ini;
  if (Status s = ini.load(settingsPath); !s) return s;
  std::string hex = ini.get("Correo", "Clave");
  std::vector<unsigned char> raw;
  // A stored key counts only if it is exactly 64 valid hex digits (32 bytes); anything else is
  // replaced by a fresh key.
  if (hex.size() == 64 && unhex(hex, raw)) return hex;
  unsigned char fresh[32];
  if (RAND_bytes(fresh, sizeof fresh) != 1)
    return Status::error("No se puede generar la clave del correo (el sistema no da números aleatorios).");
  ini.set("Correo", "Clave", hexOf(fresh, sizeof fresh));
  // Saved before anything is enciphered with it: a key that lived only in memory would
  // leave the stored settings unreadable at the next start.
  if (Status s = ini.save(settingsPath); !s)
    return Status::error("No se puede guardar la clave del correo en " + cp1252::toUtf8(settingsPath) + ".\r\n" +
                         s.message());
  // Reads the file back, so the key returned is the one stored, whichever workstation wrote last.
  IniFile back;
  if (Status s = back.load(settingsPath); !s) return s;
  hex = back.get("Correo", "Clave");
  if (hex.size() != 64 || !unhex(hex, raw))
    return Status::error("No se puede guardar la clave del correo en " + cp1252::toUtf8(settingsPath) + ".");
  return hex;
}

std::string plainBlock(std::string_view text, int nLen) {
  // nLen 16 gives 32 characters. nLen 0 rounds the text's length up to a multiple of 16 and
  // doubles it: 20 characters round to 32 and give 64. A longer text is cut to that length.
  size_t len = nLen > 0 ? static_cast<size_t>(nLen) * 2 : (text.size() + 15) / 16 * 16 * 2;
  std::string block(text.substr(0, len));
  block.resize(len, kTerminator);
  return block;
}

Result<std::string> cifrar(std::string_view text, int nLen) {
  Result<std::string> keyHex = mailKey();
  if (!keyHex) return keyHex.status();
  std::vector<unsigned char> key;
  // mailKey has already checked the key's 64 hex digits, so unhex here gives 32 bytes.
  unhex(*keyHex, key);
  const std::string plain = plainBlock(text, nLen);
  unsigned char iv[kIvLen];
  if (RAND_bytes(iv, sizeof iv) != 1) return Status::error("No se puede cifrar: el sistema no da números aleatorios.");
  // Layout: the IV, then ciphertext as long as the plain block, then the tag.
  std::vector<unsigned char> out(kIvLen + plain.size() + kTagLen);
  std::copy(iv, iv + kIvLen, out.begin());
  Ctx ctx(EVP_CIPHER_CTX_new());
  int n = 0, fin = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), iv) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data() + kIvLen, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + kIvLen + n, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, out.data() + kIvLen + plain.size()) != 1)
    return Status::error("No se puede cifrar el valor.");
  return hexOf(out.data(), out.size());
}

Result<std::string> descifrar(std::string_view hex) {
  if (hex.empty()) return std::string();
  std::vector<unsigned char> raw;
  // Anything shorter than the IV plus the tag cannot hold a value.
  if (!unhex(hex, raw) || raw.size() < kIvLen + kTagLen) return kBadValue;
  Result<std::string> keyHex = mailKey();
  if (!keyHex) return keyHex.status();
  std::vector<unsigned char> key;
  unhex(*keyHex, key);
  const size_t len = raw.size() - kIvLen - kTagLen;
  std::string plain(len, '\0');
  Ctx ctx(EVP_CIPHER_CTX_new());
  int n = 0, fin = 0;
  unsigned char* body = raw.data() + kIvLen;
  // The tag is set before the final step, which fails when the tag does not match.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), raw.data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n, body,
                        static_cast<int>(len)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, body + len) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &fin) != 1)
    return kBadValue;
  // Drops the padding: everything from the first terminator on.
  if (size_t t = plain.find(kTerminator); t != std::string::npos) plain.resize(t);
  return plain;
}

std::string CIFRAR(std::string_view text, int nLen) {
  Result<std::string> r = cifrar(text, nLen);
  if (!r) {
    ui().alert(r.message());
    return {};
  }
  return *r;
}

std::string DESCIFRAR(std::string_view hex) {
  Result<std::string> r = descifrar(hex);
  if (!r) {
    ui().alert(r.message());
    return {};
  }
  return *r;
}

}  // namespace korvex::mail
