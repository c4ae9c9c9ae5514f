/*
 * Every prompt here passes the same message to fatal without reading its arguments, so no option
 * list is shown or answered.
 */
#include "tui/menus.hpp"

#include "core/failure.hpp"

namespace pressby {
Lang select_lang(const Context&) { fatal("not available yet"); }
std::string select_or_exit(std::string_view, std::vector<std::string>, std::string_view, const Context&) {
  fatal("not available yet");
}
std::string select_view(const Context&) { fatal("not available yet"); }
bool ask_more(const Context&) { fatal("not available yet"); }
}  // namespace pressby
