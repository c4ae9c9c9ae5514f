/*
 * Parses JSON text and turns values back into display text. parse_json measures the nesting on the
 * raw text first, so the library builds only documents of bounded depth. That bound also limits
 * json_display_form, whose dump recurses at each level.
 */
#include "core/json.hpp"

#include <fmt/format.h>

namespace pressby {

bool json_nesting_exceeds(std::string_view text, std::size_t limit) {
  // Brackets open at once, not their total: with limit 2, "[[1],[2]]" passes, while "[[[" is
  // refused at its third bracket.
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        // A stray closing bracket makes the text invalid; the parser reports it.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

std::expected<nlohmann::json, std::string> parse_json(std::string_view text) {
  if (json_nesting_exceeds(text)) {
    return std::unexpected(fmt::format(
        "[json.exception.parse_error] parse error: arrays and objects nested deeper than {} levels", kJsonDepthLimit));
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    std::string message = error.what();
    // What follows this mark quotes the input, which may hold a token, so it is cut off.
    if (auto cut = message.find("; last read:"); cut != std::string::npos) message.erase(cut);
    return std::unexpected(std::move(message));
  }
}

std::string json_display_form(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Compact, on one line; invalid UTF-8 becomes U+FFFD, where the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string member_display_form(const nlohmann::json& document, std::string_view key) {
  if (!document.is_object()) return "null";
  auto found = document.find(key);
  // An absent member and one holding JSON null give the same text.
  if (found == document.end()) return "null";
  return json_display_form(*found);
}

}  // namespace pressby
