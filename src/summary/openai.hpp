#pragma once
// What is said to and read from an OpenAI-compatible chat server (llama.cpp's llama-server, Ollama,
// vLLM, LM Studio, hosted services): the request, the server-sent events of a streamed answer, a
// whole JSON answer, and the reasoning some models write before their answer.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace pressby {

// base + "/chat/completions": compact JSON with model, messages (the Chat path's system instruction,
// then the text cut at `max_chars` code points as the user's message), temperature 0.3 and stream
// true, in that order.
std::string openai_request_body(std::string_view model, std::string_view text, std::size_t max_chars);

// The events of a streamed answer, fed in chunks split anywhere (inside a line, a UTF-8 sequence,
// between CR and LF). Each `data:` event's choices[0].delta.content is appended; `reasoning_content`
// and other members are ignored; `data: [DONE]` ends the stream; an event holding an `error` ends it
// with that error's message.
class ChatStream {
 public:
  void feed(std::string_view bytes);
  // The end of the body: a last line without its line break still counts.
  void finish();

  bool done() const { return done_; }
  const std::string& content() const { return content_; }
  // The server's error.message (or the error's display form), when an event held one.
  const std::string& error() const { return error_; }
  bool failed() const { return failed_; }
  // True once at least one event came (a JSON body never makes one).
  bool saw_event() const { return saw_event_; }

 private:
  void line(std::string_view text);
  void dispatch();

  std::string pending_;  // a line not yet ended
  std::string data_;     // the data lines of the event being read
  bool has_data_ = false;
  bool after_cr_ = false;
  std::string content_;
  std::string error_;
  bool done_ = false;
  bool failed_ = false;
  bool saw_event_ = false;
};

// A whole (not streamed) answer: choices[0].message.content. The error is the server's
// error.message when the body holds one, else the JSON parser's message or "the answer holds no
// message".
std::expected<std::string, std::string> openai_answer_text(std::string_view body);

// The server's error.message in an error body (a JSON object with an `error` object or string);
// empty when there is none.
std::string openai_error_message(std::string_view body);

// The answer without its reasoning: every <think>…</think> block removed (an unclosed one runs to
// the end), and the white space that led the answer.
std::string drop_think_blocks(std::string_view text);

}  // namespace pressby
