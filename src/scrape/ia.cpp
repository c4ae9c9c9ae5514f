/*
 * Summarizing goes straight to fatal(), with neither parameter read.
 */
#include "scrape/ia.hpp"

#include "core/failure.hpp"

namespace pressby {
std::expected<void, Error> summarize_text(std::string_view, const Context&) { fatal("not available yet"); }
}  // namespace pressby
