// Exclusion between the rebuild of a company SQL data base and everybody else.
//
// SQLite's own locking shares the data base file between workstations statement by
// statement, but a rebuild replaces the whole file: nobody may have it open meanwhile,
// and two rebuilds must never run at once. Both are decided by byte-range locks on a
// lock file beside the data base ("Korvex01.db" -> "Korvex01.$$$"), which is created
// when missing and never erased: erasing it would let one process lock the old file
// while another locks a new one of the same name.
//
// A separate file rather than the data base's own bytes, because SQLite locks those
// with process-wide POSIX locks, which the engine's open-file-description locks would
// conflict with even inside this process.
//
//   byte 0  rebuild: exclusive, held by the one rebuild running
//   byte 1  use: shared by every open connection for as long as it is open; exclusive
//           for the whole rebuild, so a rebuild waits for nobody and nobody connects
//           during one
//
// Locks are never waited for: a refusal is reported at once.
#pragma once

#include <memory>
#include <string>

#include "core/status.h"
#include "engine/file.h"

namespace korvex::data {

class SqlFileGuard {
 public:
  // Status codes of a refusal.
  static constexpr int kRebuilding = 1;  // another process is rebuilding the data base
  static constexpr int kInUse = 2;       // a rebuild was refused: the data base is open

  // The lock file of a data base file: its name with ".$$$" for the extension, in the
  // spelling an existing one has.
  static std::string lockPathFor(engine::FileSystem& fs, const std::string& dbPath);

  // For a connection: the shared use lock. Refused (kRebuilding) while a rebuild runs.
  // A lock file that cannot be created (a read-only folder, where no rebuild can run
  // either) leaves the guard empty and the connection unguarded.
  static Result<std::unique_ptr<SqlFileGuard>> forUse(engine::FileSystem& fs, const std::string& dbPath);

  // For a rebuild: both locks, exclusive. Refused with kRebuilding when another rebuild
  // runs, kInUse when a connection is open (here or on another workstation).
  static Result<std::unique_ptr<SqlFileGuard>> forRebuild(engine::FileSystem& fs, const std::string& dbPath);

  ~SqlFileGuard();  // releases the locks

  SqlFileGuard(const SqlFileGuard&) = delete;
  SqlFileGuard& operator=(const SqlFileGuard&) = delete;

 private:
  explicit SqlFileGuard(std::unique_ptr<engine::File> file) : file_(std::move(file)) {}
  std::unique_ptr<engine::File> file_;  // null for an unguarded connection
};

}  // namespace korvex::data
