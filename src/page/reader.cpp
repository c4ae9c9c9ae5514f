/*
 * Both functions end in a call to fatal with the same message, whatever their arguments.
 */
#include "page/reader.hpp"

#include "core/failure.hpp"

namespace pressby {
void show_markdown(std::string_view, const Context&) { fatal("not available yet"); }
std::expected<void, Error> run_viewer(std::string_view, const ReaderSkin&) { fatal("not available yet"); }
}  // namespace pressby
