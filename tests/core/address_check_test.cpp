// VALIDEMAIL and VALIDWEB: each rule in its order, with the reason the user is shown.
#include <gtest/gtest.h>

#include "core/safe_url.h"

namespace korvex {
namespace {

TEST(AddressChecks, EmailRulesGiveTheirReasonsInOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"  Pedidos@Transportes.ES ", ""},  // tested trimmed and lower-cased
      {"oficina@servidor", ""},           // a server part without a dot passes
      {"xn--espaa-rta@xn--espaa-rta.es", ""},  // an internationalised domain in its ASCII form
      {"a_b.c-d@sub.example.com", ""},
      {"a b@c.es", "Contiene espacios"},
      {"\"Juan P\" <juan@c.es>", "Contiene espacios"},  // a quoted name is not an address
      {"sin-arroba.es", "No contiene una @"},
      {"a@@b.es", "Contiene más de una @"},
      {"a@b@c.es", "Contiene más de una @"},
      {"@b.es", "No contiene nombre de usuario"},
      {"a@", "No contiene nombre de servidor"},
      {".a@b.es", "Empieza con un carácter no válido"},
      {"-a@b.es", "Empieza con un carácter no válido"},
      {"a.@b.es", "Hay un carácter no válido antes de la @"},
      {"a@b.es.", "Termina con un carácter no válido"},
      {"a@.b.es", "Hay un carácter no válido después de la @"},
      {".a@b.es.", "Empieza con un carácter no válido"},  // the first rule that fails
      {"josé@b.es", "El nombre de usuario contiene vocales acentuadas"},
      {"JOSÉ@b.es", "El nombre de usuario contiene vocales acentuadas"},
      {"a@españa.es", "El nombre del servidor contiene eñes"},
      {"a@ESPAÑA.es", "El nombre del servidor contiene eñes"},
      {"a+b@c.es", "El nombre de usuario contiene caracteres no válidos"},
      {"a@b+c.es", "El nombre del servidor contiene caracteres no válidos"},
      {"ñá@b+c.es", "El nombre de usuario contiene eñes"},  // the user part is tested first
      {"a@b.es\r\nBcc: x@y.es", "Contiene espacios"},
      {"a@b.es\r\n", "El nombre del servidor contiene caracteres no válidos"},
      {"a..b@c.es", "El nombre de usuario contiene dos puntos seguidos"},
      {"a@日本.jp", "El nombre del servidor contiene caracteres no válidos"},
  };
  for (const auto& [address, reason] : cases) {
    Status s = VALIDEMAIL(address);
    EXPECT_EQ(s.message(), reason) << "\"" << address << "\"";
    EXPECT_EQ(s.isOk(), std::string(reason).empty()) << address;
  }
}

TEST(AddressChecks, WebRulesGiveTheirReasonsInOrderAndOnlyHttpPasses) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"www.transportes.es", ""},
      {"HTTPS://www.Transportes.es/tarifas", ""},
      {"www.trans portes.es", "Contiene espacios"},
      {"localhost", "No contiene un nombre de dominio"},
      {"-www.b.es", "Empieza con un carácter no válido"},
      {".b.es", "Empieza con un carácter no válido"},
      {"www.b.es.", "Termina con un carácter no válido"},
      {"www.camión.es", "Contiene vocales acentuadas"},
      {"www.españa.es", "Contiene eñes"},
  };
  for (const auto& [address, reason] : cases) EXPECT_EQ(VALIDWEB(address).message(), reason) << address;
  // Addresses the system would open as something other than a web page.
  for (const char* other : {"javascript:alert(1).x", "file:///etc/passwd.txt", "ftp://a.es"})
    EXPECT_FALSE(VALIDWEB(other)) << other;
}

}  // namespace
}  // namespace korvex
