// What pressby says to and reads from an OpenAI-compatible chat server, without a server.
#include "summary/openai.hpp"
#include "summary/prompt.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "summary/cohere.hpp"

namespace pressby {
namespace {

// Both sides are parsed and dumped again, so spacing does not count but the order of the members
// does: ordered_json keeps it, where plain json would sort the keys and hide a change.
TEST(OpenAiRequest, AsksForAStreamedChatWithTheChatInstruction) {
  const auto body = nlohmann::ordered_json::parse(openai_request_body("qwen3", "Text \"quoted\"\n", 100));
  EXPECT_EQ(body.dump(), nlohmann::ordered_json::parse(R"({"model":"qwen3","messages":[)"
                                                       R"({"role":"system","content":)" +
                                                       nlohmann::json(std::string(kChatInstruction)).dump() +
                                                       R"(},{"role":"user","content":"Text \"quoted\"\n"}],)"
                                                       R"("temperature":0.3,"stream":true})")
                             .dump());
}

TEST(OpenAiRequest, CutsTheTextAtTheLimitInCodePoints) {
  // The first six code points are é, é, n, the line feed, t and w; the cut then goes back to the
  // line break, which leaves "één".
  const auto body = nlohmann::json::parse(openai_request_body("m", "één\ntwee drie", 6));
  EXPECT_EQ(body["messages"][1]["content"], "één");
}

// dump() writes a line feed in the content as an escape, so the event stays one data line, while ✓
// stays as raw UTF-8 bytes that a split can fall between.
std::string event(std::string_view content) {
  return "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump() + "\n\n";
}

// A stream fed whole and then cut into pieces at every byte boundary gives the same answer.
TEST(ChatStream, ReadsTheSameAnswerHoweverTheBytesAreSplit) {
  // done tells whether [DONE] was read, not whether the bytes ran out, so streams without that
  // line expect false.
  struct Case {
    std::string name, stream, content;
    bool done;
  };
  const std::vector<Case> cases = {
      {"plain", event("- one") + event("\n- two ✓") + "data: [DONE]\n\n", "- one\n- two ✓", true},
      {"CR LF lines", "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n\r\ndata: [DONE]\r\n\r\n", "a", true},
      {"comments, roles and reasoning",
       ": keep-alive\n\n"
       "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n"
       "data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"hmm\"}}]}\n\n" +
           event("b") + "data: [DONE]\n\n",
       "b", true},
      {"no space after the colon, no DONE", "data:{\"choices\":[{\"delta\":{\"content\":\"c\"}}]}\n\n", "c", false},
      {"bytes after DONE are not read", event("d") + "data: [DONE]\n\n" + event("e"), "d", true},
      {"a last event without its blank line", "data: {\"choices\":[{\"delta\":{\"content\":\"f\"}}]}", "f", false},
  };
  for (const auto& c : cases) {
    // Both ends are included, so empty first and last pieces are fed too; substr at the size
    // itself is valid and gives an empty view.
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
      // The second cut starts at the first, which makes the middle piece empty, and then moves on
      // by seven bytes: second cuts are sampled, first cuts are not.
      for (std::size_t second = cut; second <= c.stream.size(); second += 7) {
        ChatStream stream;
        stream.feed(std::string_view(c.stream).substr(0, cut));
        stream.feed(std::string_view(c.stream).substr(cut, second - cut));
        stream.feed(std::string_view(c.stream).substr(second));
        // The last case has no blank line to end its event, so its content is checked only after
        // finish().
        stream.finish();
        // ASSERT leaves the test at the first bad split, so one fault does not print a message for
        // each later one.
        ASSERT_EQ(stream.content(), c.content) << c.name << " cut at " << cut << " and " << second;
        ASSERT_EQ(stream.done(), c.done) << c.name;
        ASSERT_FALSE(stream.failed()) << c.name;
      }
    }
  }
}

TEST(ChatStream, AnErrorEventEndsTheStreamWithItsMessage) {
  ChatStream stream;
  // The error sits between two content events; the expected text is its message member alone,
  // without the code.
  stream.feed(event("partial") + "data: {\"error\":{\"message\":\"model not loaded\",\"code\":503}}\n\n" + event("x"));
  stream.finish();
  EXPECT_TRUE(stream.failed());
  EXPECT_EQ(stream.error(), "model not loaded");
}

TEST(ChatStream, AJsonBodyMakesNoEvent) {
  ChatStream stream;
  // The body has no data line, so saw_event() stays false, and the text under "message" is not
  // taken for streamed content.
  stream.feed(R"({"choices":[{"message":{"content":"whole"}}]})");
  stream.finish();
  EXPECT_FALSE(stream.saw_event());
  EXPECT_EQ(stream.content(), "");
}

TEST(OpenAiAnswer, ReadsTheMessageOrTheServersError) {
  struct Case {
    std::string_view body;
    bool ok;
    std::string_view text;
  };
  const Case cases[] = {
      {R"({"choices":[{"message":{"role":"assistant","content":"- a\n- b"}}]})", true, "- a\n- b"},
      {R"({"error":{"message":"Invalid API key","type":"auth"}})", false, "Invalid API key"},
      {R"({"error":"model 'x' not found"})", false, "model 'x' not found"},
      {R"({"choices":[]})", false, "the answer holds no message"},
      {R"([1,2])", false, "the answer holds no message"},
  };
  for (const auto& c : cases) {
    auto answer = openai_answer_text(c.body);
    // This has to stop the test on a mismatch: the next line reads the value or the error by c.ok,
    // and reading the wrong one is undefined.
    ASSERT_EQ(answer.has_value(), c.ok) << c.body;
    EXPECT_EQ(c.ok ? *answer : answer.error(), c.text) << c.body;
  }
  EXPECT_FALSE(openai_answer_text("not json").has_value());
  EXPECT_EQ(openai_error_message(R"({"error":{"message":"busy"}})"), "busy");
  // A body that is not JSON gives an empty message, not an error.
  EXPECT_EQ(openai_error_message("<html>Bad gateway</html>"), "");
}

TEST(DropThinkBlocks, KeepsOnlyTheAnswer) {
  struct Case {
    std::string_view in, out;
  };
  // The blank lines after a leading block go with it, but text without a block keeps its indent,
  // and a block in mid-text leaves the line feed after it. An unclosed block takes all the rest.
  const Case cases[] = {
      {"<think>\nLet me see.\n</think>\n\n- one\n- two", "- one\n- two"},
      {"- one\n- two", "- one\n- two"},
      {"  - indented stays", "  - indented stays"},
      {"<think>a</think>- one<think>b</think>\n- two", "- one\n- two"},
      {"<think>never closed", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(drop_think_blocks(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace pressby
