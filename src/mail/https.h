// One HTTPS request by libcurl, for the web services the program talks to (error
// reports, Gmail, the update check). https only; certificates always verified, against
// the system's store or the CA file named in Korvex.ini [Correo] CA; the whole answer
// is read, up to a limit, so that a long JSON answer is never cut in the middle.
#pragma once

#include <string>
#include <vector>

namespace korvex::mail {

struct HttpsAnswer {
  bool ok = false;      // the request went and an answer came back (any status)
  long status = 0;      // HTTP status
  std::string body;     // the answer, at most `maxBytes`
  std::string error;    // why there is no answer (UTF-8)
  bool truncated = false;
};

inline constexpr size_t kMaxAnswer = 1 << 20;

// POST `body` to `url` ("https://host[:port]/path") with the extra header lines.
HttpsAnswer httpsPost(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                      const std::string& agent, size_t maxBytes = kMaxAnswer);
// GET `url`.
HttpsAnswer httpsGet(const std::string& url, const std::string& agent, size_t maxBytes = kMaxAnswer);

// "https://" + host unless the setting already names its scheme.
std::string httpsUrl(const std::string& hostOrUrl, const std::string& path);

}  // namespace korvex::mail
