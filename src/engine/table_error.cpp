#include "engine/table_error.h"

namespace korvex::engine {

namespace {
std::string compose(const std::string& subsystem, int subCode, const std::string& description,
                    const std::string& operation) {
  std::string s = subsystem + "/" + std::to_string(subCode) + "  " + description;
  if (!operation.empty()) s += ": " + operation;
  return s;
}
}  // namespace

EngineError::EngineError(std::string subsystem_, int genCode_, int subCode_, std::string description_,
                         std::string operation_, Severity severity_)
    : std::runtime_error(compose(subsystem_, subCode_, description_, operation_)),
      subsystem(std::move(subsystem_)),
      genCode(genCode_),
      subCode(subCode_),
      severity(severity_),
      description(std::move(description_)),
      operation(std::move(operation_)) {}

}  // namespace korvex::engine
