// The run-time error of the table layer. Unlike the Status values the engine returns,
// these are programming faults or states the caller cannot go on from (a field name
// the table lacks, a lock function with no table behind the current alias); they go to
// the application's error handler, which shows and logs them.
#pragma once

#include <stdexcept>
#include <string>

namespace korvex::engine {

enum class Severity { Warning = 1, Error = 2, Catastrophic = 3 };

class EngineError : public std::runtime_error {
 public:
  EngineError(std::string subsystem, int genCode, int subCode, std::string description,
              std::string operation, Severity severity = Severity::Error);

  std::string subsystem;    // "BASE", "TDBF" ...
  int genCode;              // general error code (0 when none applies)
  int subCode;              // subsystem's own code: 1004 read / 1005 write of an unknown field...
  Severity severity;
  std::string description;  // "Field not found"
  std::string operation;    // "TDBF:NOMBRE", or the alias involved
};

}  // namespace korvex::engine
