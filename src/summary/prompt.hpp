#pragma once
// What every chat model is asked, whichever provider sends it: the instruction, the cut that keeps the
// article within the model's context, and the two messages that carry them.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace pressby {

inline constexpr std::string_view kChatInstruction =
    "Summarize the article that follows as a long list of bullet points, one per line, each line starting "
    "with \"- \". Write in the language of the article. Answer with the bullet points only, without any "
    "preamble.";

// The Cohere Chat models read a bounded context: longer texts are cut.
inline constexpr std::size_t kChatTextLimit = 200'000;

// `text` when it holds at most `limit` code points; otherwise its longest prefix of at most `limit`
// code points that ends before a line break (CR LF or LF), or, without any line break there, exactly
// `limit` code points. Never cuts inside a UTF-8 sequence.
std::string_view cut_for_chat(std::string_view text, std::size_t limit = kChatTextLimit);

// [{"role":"system","content":kChatInstruction},{"role":"user","content":<text cut at `limit`>}]
nlohmann::ordered_json chat_messages(std::string_view text, std::size_t limit);

}  // namespace pressby
