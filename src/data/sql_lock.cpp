#include "data/sql_lock.h"

namespace korvex::data {
namespace {

constexpr uint64_t kRebuildByte = 0;
constexpr uint64_t kUseByte = 1;

}  // namespace

std::string SqlFileGuard::lockPathFor(engine::FileSystem& fs, const std::string& dbPath) {
  const auto slash = dbPath.find_last_of('/');
  const auto dot = dbPath.find_last_of('.');
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? dbPath.substr(0, dot)
                         : dbPath;
  return engine::findFileAnyCase(fs, stem + ".$$$");
}

Result<std::unique_ptr<SqlFileGuard>> SqlFileGuard::forUse(engine::FileSystem& fs,
                                                           const std::string& dbPath) {
  auto file = fs.open(lockPathFor(fs, dbPath), engine::OpenMode::ReadWrite, true);
  if (!file) file = fs.open(lockPathFor(fs, dbPath), engine::OpenMode::ReadOnly, false);
  if (!file) return std::unique_ptr<SqlFileGuard>(new SqlFileGuard(nullptr));
  auto granted = (*file)->tryLock(kUseByte, 1, engine::LockKind::Shared);
  if (!granted) return granted.status();
  if (!*granted)
    return Status::error(
        "No se puede abrir la base de datos.\r\n\r\nEn este momento está siendo reconstruida por otro "
        "proceso o usuario.",
        kRebuilding);
  return std::unique_ptr<SqlFileGuard>(new SqlFileGuard(std::move(*file)));
}

Result<std::unique_ptr<SqlFileGuard>> SqlFileGuard::forRebuild(engine::FileSystem& fs,
                                                               const std::string& dbPath) {
  const std::string path = lockPathFor(fs, dbPath);
  auto file = fs.open(path, engine::OpenMode::ReadWrite, true);
  if (!file)
    return Status::error("No se puede crear el fichero de bloqueo " + path + ": " + file.message());
  auto rebuild = (*file)->tryLock(kRebuildByte, 1, engine::LockKind::Exclusive);
  if (!rebuild) return rebuild.status();
  if (!*rebuild)
    return Status::error(
        "No se puede reconstruir la base de datos.\r\n\r\nEn este momento está siendo reconstruida por "
        "otro proceso o usuario.",
        kRebuilding);
  auto use = (*file)->tryLock(kUseByte, 1, engine::LockKind::Exclusive);
  if (!use) return use.status();
  if (!*use)
    return Status::error(
        "No se puede reconstruir la base de datos.\r\n\r\nEn este momento está abierta por otro proceso o "
        "usuario.",
        kInUse);
  return std::unique_ptr<SqlFileGuard>(new SqlFileGuard(std::move(*file)));
}

SqlFileGuard::~SqlFileGuard() {
  if (!file_) return;
  file_->unlock(kUseByte, 1);
  file_->unlock(kRebuildByte, 1);
}

}  // namespace korvex::data
