/*
 * Each function here does nothing but call fatal with the same message, so no path, token or file
 * is looked up.
 */
#include "utils/config.hpp"

#include "core/failure.hpp"

namespace pressby {
std::string home_path(const Env&) { fatal("not available yet"); }
std::string config_path(const Env&) { fatal("not available yet"); }
bool config_exists(const Env&) { fatal("not available yet"); }
void report_missing_config(const Context&) { fatal("not available yet"); }
Config load_config(const Env&) { fatal("not available yet"); }
}  // namespace pressby
