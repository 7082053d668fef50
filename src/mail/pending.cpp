/*
 * Keeps each queued mail as its own folder under the company's pending folder. queueMail copies
 * the attachments and writes mail.json into a folder named id.tmp, then renames it to id.
 * listPending ignores .tmp folders, so it never reads a folder that is still being filled, and it
 * sorts what it reads by id, which starts with the queue time. recordAttempt rewrites mail.json
 * through a temporary file after each unsuccessful send. removePending renames the folder back to
 * a .tmp name before deleting it, and SendingLock keeps envio.lck open inside the folder while one
 * sender works on it.
 */
#include "mail/pending.h"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/codepage.h"
#include "data/catalogue.h"

namespace korvex::mail {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kDescription = "mail.json";
constexpr const char* kLockFile = "envio.lck";

// Local time as dd/mm/yyyy hh:mm:ss, the form kept in PendingMail::created. localtime_r avoids the
// shared buffer of localtime, since batches run on a worker thread.
std::string nowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%d/%m/%Y %H:%M:%S", &tm);
  return b;
}

std::string newId() {
  unsigned char r[6];
  RAND_bytes(r, sizeof r);
  // Nanoseconds first, so that the names sort in the order the mails were queued.
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
  char b[64];
  // The nanosecond count is zero-padded to 20 digits so that string order equals time order. For
  // example, 1700000000000000000 becomes 01700000000000000000-a1b2c3d4e5f6. The 12 random hex
  // digits keep apart two mails queued in the same nanosecond.
  std::snprintf(b, sizeof b, "%020lld-%02x%02x%02x%02x%02x%02x", ns, r[0], r[1], r[2], r[3], r[4], r[5]);
  return b;
}

json describe(const PendingMail& m) {
  json atts = json::array();
  for (const Attachment& a : m.attachments)
    atts.push_back({{"nombre", cp1252::toUtf8(a.name)}, {"fichero", fs::path(a.path).filename().string()}});
  json cc = json::array(), bcc = json::array();
  for (const auto& a : m.cc) cc.push_back(cp1252::toUtf8(a));
  for (const auto& a : m.bcc) bcc.push_back(cp1252::toUtf8(a));
  return {{"para", cp1252::toUtf8(m.to)}, {"cc", cc}, {"cco", bcc},
          {"asunto", cp1252::toUtf8(m.subject)}, {"texto", cp1252::toUtf8(m.text)}, {"html", m.html},
          {"adjuntos", atts}, {"intentos", m.attempts}, {"respuesta", m.lastAnswer}, {"creado", m.created}};
}

Status writeFile(const fs::path& path, const std::string& bytes) {
  // The bytes are written beside the target and renamed over it, so a crash leaves either the old
  // description or the new one, never a partial file.
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.flush();
    if (!out) return Status::error("No se puede escribir " + tmp.string() + ".");
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return Status::error("No se puede escribir " + path.string() + ": " + ec.message());
  return Status::ok();
}

bool readMail(const fs::path& dir, PendingMail& m) {
  std::ifstream in(dir / kDescription, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  // Parsing without exceptions yields a discarded value on bad JSON, which is_object rejects. A
  // list entry that is not a string still throws from get, hence the catch.
  json j = json::parse(ss.str(), nullptr, false);
  if (!j.is_object()) return false;
  try {
    m.id = dir.filename().string();
    m.dir = dir.string();
    m.to = cp1252::fromUtf8(j.value("para", ""));
    for (const auto& a : j.value("cc", json::array())) m.cc.push_back(cp1252::fromUtf8(a.get<std::string>()));
    for (const auto& a : j.value("cco", json::array())) m.bcc.push_back(cp1252::fromUtf8(a.get<std::string>()));
    m.subject = cp1252::fromUtf8(j.value("asunto", ""));
    m.text = cp1252::fromUtf8(j.value("texto", ""));
    m.html = j.value("html", false);
    for (const auto& a : j.value("adjuntos", json::array()))
      m.attachments.push_back({cp1252::fromUtf8(a.value("nombre", "")), (dir / a.value("fichero", "")).string()});
    m.attempts = j.value("intentos", 0);
    m.lastAnswer = j.value("respuesta", "");
    m.created = j.value("creado", "");
  } catch (const json::exception&) {
    return false;
  }
  return true;
}

}  // namespace

std::string pendingFolder(const std::string& code) { return data::pendingMailFolder(code); }

Result<PendingMail> queueMail(const std::string& code, PendingMail m) {
  const fs::path root = pendingFolder(code);
  std::error_code ec;
  // create_directories does not fail when the folder already exists.
  fs::create_directories(root, ec);
  if (ec) return Status::error("No se puede crear la carpeta del correo pendiente " + root.string() + ": " + ec.message());
  m.id = newId();
  m.created = nowText();
  const fs::path tmp = root / (m.id + ".tmp");
  const fs::path dir = root / m.id;
  fs::create_directory(tmp, ec);
  if (ec) return Status::error("No se puede guardar el correo en " + root.string() + ": " + ec.message());
  auto fail = [&](const std::string& why) {
    std::error_code ignore;
    fs::remove_all(tmp, ignore);
    return Status::error("No se puede guardar el correo en " + root.string() + ": " + why);
  };
  for (size_t i = 0; i < m.attachments.size(); ++i) {
    // Numbered copies: the name shown to the recipient may hold anything.
    const std::string file = std::to_string(i + 1) + fs::path(m.attachments[i].path).extension().string();
    fs::copy_file(m.attachments[i].path, tmp / file, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(cp1252::toUtf8(m.attachments[i].name) + ": " + ec.message());
    // The path already points into the final folder, which exists only after the rename below. On
    // any failure, fail removes the whole tmp folder.
    m.attachments[i].path = (dir / file).string();
  }
  if (Status s = writeFile(tmp / kDescription, describe(m).dump()); !s) return fail(s.message());
  // Until this rename the folder still ends in .tmp, and listPending skips it.
  fs::rename(tmp, dir, ec);
  if (ec) return fail(ec.message());
  m.dir = dir.string();
  return m;
}

std::vector<PendingMail> listPending(const std::string& code) {
  std::vector<PendingMail> all;
  std::error_code ec;
  // A missing pending folder sets ec and gives an empty list.
  for (const auto& e : fs::directory_iterator(pendingFolder(code), ec)) {
    // Folders ending in .tmp are either being written by queueMail or being deleted by
    // removePending.
    if (!e.is_directory() || e.path().extension() == ".tmp") continue;
    PendingMail m;
    // A folder whose mail.json is missing or unreadable is left out without any report.
    if (readMail(e.path(), m)) all.push_back(std::move(m));
  }
  // Because the ids are zero-padded, this string order is the queue order.
  std::sort(all.begin(), all.end(), [](const PendingMail& a, const PendingMail& b) { return a.id < b.id; });
  return all;
}

Status recordAttempt(PendingMail& m, const std::string& answer) {
  ++m.attempts;
  m.lastAnswer = answer;
  return writeFile(fs::path(m.dir) / kDescription, describe(m).dump());
}

Status removePending(const PendingMail& m) {
  std::error_code ec;
  // Out of the list first, in one step: a half-removed mail is never sent again.
  const fs::path gone = m.dir + ".tmp";
  fs::rename(m.dir, gone, ec);
  if (ec) return Status::error("No se puede borrar el correo pendiente " + m.dir + ": " + ec.message());
  // Once renamed, the mail is already out of the list, so a failing remove_all is not reported.
  fs::remove_all(gone, ec);
  return Status::ok();
}

std::unique_ptr<SendingLock> SendingLock::acquire(const PendingMail& m) {
  auto& files = engine::FileSystem::get();
  auto f = files.open((fs::path(m.dir) / kLockFile).string(), engine::OpenMode::ReadWrite, true);
  if (!f) return nullptr;
  auto got = (*f)->tryLock(0, 1, engine::LockKind::Exclusive);
  // An open or lock error and a lock held elsewhere both yield null, which sendPending reports as
  // another workstation sending.
  if (!got || !*got) return nullptr;
  std::unique_ptr<SendingLock> lock(new SendingLock);
  // The lock lasts as long as the SendingLock keeps this file.
  lock->file_ = std::move(f).value();
  return lock;
}

SendingLock::~SendingLock() = default;

}  // namespace korvex::mail
