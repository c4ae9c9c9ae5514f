/*
 * Writes the streaming chat request and reads answers that come as server-sent events or as one
 * JSON body. In ChatStream, feed cuts the bytes into lines, line collects the data fields, and
 * dispatch acts on them at each blank line, adding to the content or ending the stream. finish has
 * to follow the last feed, or an event without its closing blank line is lost. drop_think_blocks
 * needs the complete text, because a tag may be split between two events.
 */
#include "summary/openai.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "summary/prompt.hpp"

namespace pressby {
namespace {

constexpr std::string_view kThinkOpen = "<think>";
constexpr std::string_view kThinkClose = "</think>";

// The message of an `error` member: its `message` when it is an object that has one, a string's
// content, the display form otherwise.
std::string error_member_message(const nlohmann::json& error) {
  if (error.is_object()) {
    auto message = error.find("message");
    // A null message is passed over, so the whole error object is shown instead.
    if (message != error.end() && !message->is_null()) return json_display_form(*message);
  }
  return json_display_form(error);
}

// choices[0].<member>.content when it is a string; nothing otherwise.
const std::string* first_choice_content(const nlohmann::json& answer, std::string_view member) {
  if (!answer.is_object()) return nullptr;
  auto choices = answer.find("choices");
  // Emptiness is tested before the index below, since reading past the end of a const array is
  // undefined.
  if (choices == answer.end() || !choices->is_array() || choices->empty()) return nullptr;
  const auto& choice = (*choices)[0];
  if (!choice.is_object()) return nullptr;
  auto part = choice.find(member);
  if (part == choice.end() || !part->is_object()) return nullptr;
  auto content = part->find("content");
  if (content == part->end() || !content->is_string()) return nullptr;
  // Points into the parsed answer, so it is valid only while that document lives.
  return &content->get_ref<const std::string&>();
}

}  // namespace

std::string openai_request_body(std::string_view model, std::string_view text, std::size_t max_chars) {
  nlohmann::ordered_json body;
  body["model"] = std::string(model);
  body["messages"] = chat_messages(text, max_chars);
  body["temperature"] = 0.3;
  body["stream"] = true;
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ChatStream::feed(std::string_view bytes) {
  // The LF of a CR LF whose CR ended the previous chunk.
  if (after_cr_ && !bytes.empty() && bytes.front() == '\n') bytes.remove_prefix(1);
  after_cr_ = false;
  while (!done_ && !bytes.empty()) {
    // A line may end in CR, LF or both. In "data: a" followed by CR LF, end is 7 and next moves
    // from 8 to 9, so the pair counts as one line end.
    const auto end = bytes.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      // The piece may stop inside a UTF-8 sequence. Nothing is decoded until the line is whole,
      // and the bytes of CR and LF never occur within such a sequence.
      pending_.append(bytes);
      return;
    }
    pending_.append(bytes.substr(0, end));
    std::size_t next = end + 1;
    if (bytes[end] == '\r') {
      // Whether an LF follows is not known until the next chunk. Taken for a line of its own, that
      // LF would be an empty line and end the event too early.
      if (next == bytes.size())
        after_cr_ = true;
      else if (bytes[next] == '\n')
        ++next;
    }
    bytes.remove_prefix(next);
    std::string text = std::move(pending_);
    // A moved-from string has an unspecified value, so it is cleared before new bytes are
    // appended.
    pending_.clear();
    line(text);
  }
}

void ChatStream::finish() {
  if (done_) return;
  if (!pending_.empty()) {
    std::string text = std::move(pending_);
    pending_.clear();
    line(text);
  }
  dispatch();
}

void ChatStream::line(std::string_view text) {
  if (text.empty()) {
    dispatch();
    return;
  }
  if (text.front() == ':') return;  // a comment, such as a keep-alive
  const auto colon = text.find(':');
  // Without a colon, the whole line is the field name, and a bare "data" line carries an empty
  // value.
  const std::string_view field = text.substr(0, colon);
  if (field != "data") return;  // event, id, retry: nothing to read in them
  std::string_view value = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  // Tests the flag and not data_.empty(), because an empty first data line counts too: "data:" and
  // then "data: x" give a line feed followed by "x".
  if (has_data_) data_ += '\n';
  data_.append(value);
  has_data_ = true;
}

void ChatStream::dispatch() {
  if (!has_data_) return;
  std::string data = std::move(data_);
  data_.clear();
  has_data_ = false;
  // Set before the data is looked at, so even an event that is not JSON marks the body as a
  // stream.
  saw_event_ = true;
  if (data == "[DONE]") {
    done_ = true;
    return;
  }
  auto event = parse_json(data);
  if (!event) return;  // a line the server did not mean as JSON: nothing in it for the answer
  if (event->is_object()) {
    if (auto error = event->find("error"); error != event->end() && !error->is_null()) {
      error_ = error_member_message(*error);
      failed_ = true;
      done_ = true;
      return;
    }
  }
  if (const std::string* piece = first_choice_content(*event, "delta")) content_ += *piece;
}

std::expected<std::string, std::string> openai_answer_text(std::string_view body) {
  auto answer = parse_json(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->is_object()) {
    if (auto error = answer->find("error"); error != answer->end() && !error->is_null()) {
      return std::unexpected(error_member_message(*error));
    }
  }
  if (const std::string* content = first_choice_content(*answer, "message")) return *content;
  return std::unexpected(std::string("the answer holds no message"));
}

std::string openai_error_message(std::string_view body) {
  auto answer = parse_json(body);
  if (!answer || !answer->is_object()) return {};
  auto error = answer->find("error");
  if (error == answer->end() || error->is_null()) return {};
  return error_member_message(*error);
}

std::string drop_think_blocks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool removed = false;
  while (!text.empty()) {
    const auto open = text.find(kThinkOpen);
    if (open == std::string_view::npos) {
      out.append(text);
      break;
    }
    out.append(text.substr(0, open));
    removed = true;
    const auto close = text.find(kThinkClose, open + kThinkOpen.size());
    if (close == std::string_view::npos) break;
    text.remove_prefix(close + kThinkClose.size());
  }
  // Text without a block is returned unchanged, leading blanks included. For "<think>a</think>",
  // two line feeds and "Hi", close is 8, 16 bytes are removed, first is 2 and "Hi" remains.
  if (!removed) return out;
  // The answer that followed the reasoning starts after the line breaks that set it apart.
  const auto first = out.find_first_not_of(" \t\r\n");
  return first == std::string::npos ? std::string{} : out.substr(first);
}

}  // namespace pressby
