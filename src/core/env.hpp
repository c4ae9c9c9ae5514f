#pragma once
// The process environment as a value, so decisions take it as an argument and tests build their own.

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pressby {

class Env {
 public:
  Env() = default;
  Env(std::initializer_list<std::pair<const std::string, std::string>> vars) : vars_(vars) {}
  static Env from_process();

  std::optional<std::string> get(std::string_view name) const;
  bool has(std::string_view name) const { return vars_.find(name) != vars_.end(); }
  void set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace pressby
