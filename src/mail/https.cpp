/*
 * Sends one HTTPS GET or POST through libcurl and gathers the answer into an HttpsAnswer. perform
 * makes a new easy handle for each request, streams the answer through keep into a Sink capped at
 * maxBytes, and turns libcurl's result into ok, the status and a Spanish error text. httpsPost and
 * httpsGet differ only in whether a body goes, and httpsUrl builds the address they receive.
 */
#include "mail/https.h"

#include <curl/curl.h>

#include "mail/smtp.h"

namespace korvex::mail {

namespace {
struct Sink {
  std::string* out;
  size_t max;
  bool truncated = false;
};

size_t keep(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<Sink*>(user);
  const size_t len = size * n;
  // libcurl hands over size*n bytes per call, and returning fewer aborts the transfer with a write
  // error; what was kept stays in the body. With max 1,048,576 and 1,048,000 kept, a 1,000-byte
  // chunk makes 1,049,000, so the transfer stops.
  if (s->out->size() + len > s->max) {
    s->truncated = true;
    return 0;  // ends the transfer: more than we read
  }
  s->out->append(data, len);
  return len;
}

HttpsAnswer perform(const std::string& url, const std::vector<std::string>& headers, const std::string* body,
                    const std::string& agent, size_t maxBytes) {
  HttpsAnswer a;
  globalInit();
  CURL* curl = curl_easy_init();
  if (!curl) {
    a.error = "No se puede iniciar la conexión.";
    return a;
  }
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  Sink sink{&a.body, maxBytes};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  if (list) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // Without signals, libcurl's timeouts work in a threaded program; the low-speed pair aborts a
  // transfer slower than 10 bytes a second for 60 seconds.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 10L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  const std::string ca = configuredCaFile();
  if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  const CURLcode rc = curl_easy_perform(curl);
  // Read even after a failure; it stays 0 when no answer came.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &a.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  a.truncated = sink.truncated;
  if (rc == CURLE_OK) {
    a.ok = true;
  } else if (sink.truncated) {
    a.error = "La respuesta del servidor es demasiado larga.";
  } else {
    a.error = "No se puede conectar: " + std::string(curl_easy_strerror(rc));
  }
  return a;
}
}  // namespace

HttpsAnswer httpsPost(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                      const std::string& agent, size_t maxBytes) {
  return perform(url, headers, &body, agent, maxBytes);
}

HttpsAnswer httpsGet(const std::string& url, const std::string& agent, size_t maxBytes) {
  return perform(url, {}, nullptr, agent, maxBytes);
}

std::string httpsUrl(const std::string& hostOrUrl, const std::string& path) {
  std::string base = hostOrUrl;
  while (!base.empty() && (base.back() == '/' || base.back() == ' ')) base.pop_back();
  if (base.find("://") == std::string::npos) base = "https://" + base;
  return base + (path.empty() || path[0] == '/' ? "" : "/") + path;
}

}  // namespace korvex::mail
