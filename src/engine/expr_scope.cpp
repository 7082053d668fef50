#include "engine/expr_scope.h"

#include <map>

namespace korvex::engine {

namespace {
std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}
}  // namespace

struct ExprScope::Data {
  std::map<std::string, std::shared_ptr<ScopeValue>> values;
  std::map<std::string, std::shared_ptr<ScopeFunction>> functions;

  // The slot stays the same object once created, so that compiled expressions holding
  // it see later values.
  ScopeValue& slot(std::string_view name, ValueType type, bool list) {
    auto& p = values[upperAscii(name)];
    if (!p) {
      p = std::make_shared<ScopeValue>();
      p->type = type;
      p->isList = list;
    }
    return *p;
  }
};

ExprScope::ExprScope() : data_(std::make_shared<Data>()) {}

void ExprScope::set(std::string_view name, Value value) {
  ScopeValue& s = data_->slot(name, value.type(), false);
  s.value = std::move(value);
}

void ExprScope::setList(std::string_view name, ValueType type, std::vector<Value> items) {
  ScopeValue& s = data_->slot(name, type, true);
  s.items = std::move(items);
}

void ExprScope::define(std::string_view name, ValueType result, std::vector<ValueType> args,
                       int minArgs, std::function<Value(const std::vector<Value>&)> fn) {
  auto f = std::make_shared<ScopeFunction>();
  f->name = upperAscii(name);
  f->result = result;
  f->args = std::move(args);
  f->minArgs = minArgs;
  f->call = std::move(fn);
  data_->functions[f->name] = std::move(f);
}

std::shared_ptr<const ScopeValue> ExprScope::findValue(std::string_view name) const {
  auto it = data_->values.find(upperAscii(name));
  return it == data_->values.end() ? nullptr : it->second;
}

std::shared_ptr<const ScopeFunction> ExprScope::findFunction(std::string_view name) const {
  auto it = data_->functions.find(upperAscii(name));
  return it == data_->functions.end() ? nullptr : it->second;
}

}  // namespace korvex::engine
