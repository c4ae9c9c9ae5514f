/*
 * Conversion is a call to fatal; the input is not read.
 */
#include "page/text.hpp"

#include "core/failure.hpp"

namespace pressby {
std::string html_to_text(std::string_view) { fatal("not available yet"); }
}  // namespace pressby
