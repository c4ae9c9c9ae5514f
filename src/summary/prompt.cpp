#include "summary/prompt.hpp"

#include <string>

#include "base/utf8.hpp"

namespace pressby {

std::string_view cut_for_chat(std::string_view text, std::size_t limit) {
  // Byte offset of the code point after the first `limit` ones (continuation bytes do not start one).
  std::size_t points = 0;
  std::size_t end = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (base::is_utf8_continuation(static_cast<unsigned char>(text[i]))) continue;
    if (points == limit) {
      end = i;
      break;
    }
    ++points;
  }
  if (end == text.size()) return text;
  // A line break right at the limit still ends a whole line.
  std::size_t line_break = text.substr(0, end + 1).rfind('\n');
  if (line_break == std::string_view::npos) return text.substr(0, end);
  if (line_break > 0 && text[line_break - 1] == '\r') --line_break;
  return text.substr(0, line_break);
}

nlohmann::ordered_json chat_messages(std::string_view text, std::size_t limit) {
  nlohmann::ordered_json system;
  system["role"] = "system";
  system["content"] = kChatInstruction;
  nlohmann::ordered_json user;
  user["role"] = "user";
  user["content"] = std::string(cut_for_chat(text, limit));
  return nlohmann::ordered_json::array({std::move(system), std::move(user)});
}

}  // namespace pressby
