/*
 * Turns a message and a source place into a thrown FatalError, and a caught one into lines for
 * standard error; the helpers hand `where` on, so the place reported is their caller's.
 */
#include "core/failure.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.hpp"

namespace pressby {

void fatal(std::string_view message, std::source_location where) { throw FatalError(std::string(message), where); }

void fatal(std::string_view message, std::string_view cause, std::source_location where) {
  throw FatalError(fmt::format("{}: {}", message, cause), where);
}

void fatal_missing_value(std::source_location where) { fatal("a required value is missing", where); }

void fatal_failed_result(std::string_view cause, std::source_location where) {
  fatal("a required step failed", cause, where);
}

// Makes no check itself: called with 3 and 3, it stops with "removal index (is 3) should be < len
// (is 3)".
void fatal_removal_out_of_range(std::size_t index, std::size_t length, std::source_location where) {
  fatal(fmt::format("removal index (is {}) should be < len (is {})", index, length), where);
}

std::string format_fatal(const FatalError& error) {
  const auto& w = error.where();
  return fmt::format("pressby: fatal: {} at {}:{}:{}", error.message(), w.file_name(), w.line(), w.column());
}

std::string format_hint(const FatalError& error) {
  if (error.hint().empty()) return {};
  // Hints quote addresses from pages: one line, whatever they hold.
  std::string hint = strip_controls(error.hint());
  // A tab or line break still present becomes a space instead of vanishing, so the words beside it
  // stay apart.
  std::ranges::replace_if(
      hint, [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  return fmt::format("pressby: hint: {}", hint);
}

}  // namespace pressby
