// Addresses the web and map buttons may hand to the system's browser.
//
// A record's web field is typed by anybody with access to the window, and the map
// service's address comes from a settings file; either could carry "file:",
// "javascript:" or a program path that the system would happily open. Only http and
// https addresses with a host are let through, with everything outside the URL
// syntax percent-encoded, so that no typed text can become another kind of link.
#pragma once

#include <string>
#include <string_view>

#include "core/status.h"

namespace korvex {

// The address to open for a typed web address (UTF-8): "www.example.es" gets
// "http://" in front; "http:" and "https:" addresses pass; any other scheme, a
// missing or malformed host, user credentials in the address or control characters
// are refused with a Spanish reason. The result is plain ASCII.
Result<std::string> SafeWebUrl(std::string_view utf8);

// The same check for an address that must already carry its http/https scheme (the
// map service's address built from the settings).
Result<std::string> SafeServiceUrl(std::string_view utf8);

// "mailto:" + the percent-encoded address; the address must pass VALIDEMAIL.
Result<std::string> MailtoUrl(std::string_view utf8);

// The shared address checks of the record windows: success, or the reason (Spanish)
// a malformed address is refused, the first rule that fails in a fixed order (blanks,
// the @, empty parts, a part beginning or ending with "." or "-", then the characters
// of the user part and of the server part, each with its own reason). An empty address
// is accepted by both. A server part without a dot passes: a name on the local network
// is a server too. A web address that passes must still be an http/https address.
Status VALIDWEB(std::string_view utf8);
Status VALIDEMAIL(std::string_view utf8);

// Percent-encodes every byte of `utf8` outside the URL syntax (unreserved and
// reserved ASCII characters stay, a '%' stays only before two hex digits).
std::string PercentEncodeUrl(std::string_view utf8);

}  // namespace korvex
