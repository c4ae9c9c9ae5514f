#pragma once
// JSON as the program reads it (the configuration file, the summary service's answers): a parse that
// refuses deep nesting, and the display form of values.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace pressby {

// Deepest nesting of arrays and objects accepted. Writing a value back as text recurses once per
// level, so a document from a file or the network must be bounded before anything walks it.
inline constexpr std::size_t kJsonDepthLimit = 512;

// True when `text` opens more than `limit` arrays or objects inside each other. A linear scan that
// skips strings (and the escapes in them); it never looks further than it needs to.
bool json_nesting_exceeds(std::string_view text, std::size_t limit = kJsonDepthLimit);

// Parses a JSON text. The error is the parser's message without its "last read" excerpt (which would
// quote the text, a token perhaps); nesting beyond kJsonDepthLimit is a parse error of its own.
std::expected<nlohmann::json, std::string> parse_json(std::string_view text);

// Display form of a JSON value: a string's content, "null" for null, compact JSON text otherwise.
std::string json_display_form(const nlohmann::json& value);
// Display form of a top-level member; "null" when it is missing or the document is not an object.
std::string member_display_form(const nlohmann::json& document, std::string_view key);

}  // namespace pressby
