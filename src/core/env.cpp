#include "core/env.hpp"

#include "sys/environment.hpp"

namespace pressby {

Env Env::from_process() {
  Env env;
  // A name given twice keeps its first value.
  for (auto& [name, value] : sys::environment_variables()) env.vars_.emplace(std::move(name), std::move(value));
  return env;
}

std::optional<std::string> Env::get(std::string_view name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

}  // namespace pressby
