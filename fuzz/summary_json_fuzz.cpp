// libFuzzer target: the configuration file and the summary service's answers accept any bytes and never
// crash, recurse without bound or loop forever. Also checks what holds for every input: the depth limit
// refuses exactly the texts nested too deep, the token has no white space around it, both request
// bodies carry the text back unchanged (the Chat one cut at a line break and never inside a character).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/config.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "summary/cohere.hpp"
#include "summary/prompt.hpp"

namespace {

// C's white space and UTF-8's continuation bytes, written out rather than taken from base/ascii and
// base/utf8, which the code under test uses: the oracle must not share the rules it checks.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }

std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += starts_character(c) ? 1 : 0;
  return count;
}

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The same bytes as a configuration file and as an answer of either endpoint.
  const bool too_deep = pressby::json_nesting_exceeds(input);
  auto document = pressby::parse_json(input);
  check(document.has_value() == (!too_deep && nlohmann::json::accept(input)));
  if (auto config = pressby::parse_config(input)) {
    const std::string& token = config->cohere_token;
    check(token.empty() || (!is_blank(token.front()) && !is_blank(token.back())));
    check(!config->cohere_model.empty());
  }
  for (auto endpoint : {pressby::Endpoint::Summarize, pressby::Endpoint::Chat}) {
    check(pressby::summary_from_answer(endpoint, input).has_value() == document.has_value());
  }

  // The same bytes, made valid UTF-8, as the text to summarise.
  const std::string text = pressby::to_valid_utf8(input);
  check(nlohmann::json::parse(pressby::summary_request_body(text))["text"] == text);
  const std::size_t limit = size == 0 ? 0 : data[0] % 64;
  const std::string_view cut = pressby::cut_for_chat(text, limit);
  check(std::string_view(text).starts_with(cut));
  if (cut.size() < text.size()) {
    check(characters(cut) <= limit);
    check(starts_character(text[cut.size()]));
    const bool whole_lines = text[cut.size()] == '\n' || text.substr(cut.size()).starts_with("\r\n");
    check(whole_lines || characters(cut) == limit);
  } else {
    check(characters(text) <= limit);
  }
  auto chat = nlohmann::json::parse(pressby::chat_request_body("model", text));
  check(chat["messages"][1]["content"] == std::string(pressby::cut_for_chat(text)));
  return 0;
}
