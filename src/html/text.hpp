#pragma once
// HTML to plain text in one left-to-right pass: block tags become CR LF, links "text (address)",
// head/style/script and comments dropped, other tags removed, character references decoded.

#include <string>
#include <string_view>

namespace pressby::html {

std::string html_to_text(std::string_view html);

// The text without Unicode white space (White_Space property) at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace pressby::html
