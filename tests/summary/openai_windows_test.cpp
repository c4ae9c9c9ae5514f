// Summaries from an OpenAI-compatible server over WinHTTP, under wine: the answer read piece by piece
// as it streams, and the idle limit instead of the rate floor. (Closing the request under way, which is
// how Ctrl-C ends a blocked wait on Windows, is not checked here: wine's WinHTTP finishes a blocked
// receive before it honours the close.)
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "core/env.hpp"
#include "core/settings.hpp"
#include "summary/openai_client.hpp"
#include "support/http_server.hpp"

namespace pressby::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kStreamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";

std::string content(const std::string& text) {
  return "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + text + "\"}}]}\n\n";
}

std::expected<std::string, SummaryError> summarize(const std::string& base, int idle_seconds) {
  SummarySettings settings;
  settings.provider = SummaryProvider::OpenAi;
  settings.openai_base_url = Sourced{base, Origin::File};
  settings.openai_model = Sourced{"m", Origin::File};
  settings.idle = std::chrono::seconds(idle_seconds);
  return make_openai_summarizer(settings)->summarize("text", {});
}

TEST(WindowsOpenAiSummary, AStreamInAwkwardPiecesAfterALongThoughtIsRead) {
  // A release the stub waits on between pieces, so its pauses end with the test.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  HttpServer server([released](const std::string&, const Send& send, const AwaitClose&) {
    if (released.wait_for(1500ms) == std::future_status::ready) return;  // longer than the first idle second
    send(kStreamHead);
    const std::string stream =
        content("<think>hm</think>- caf\\u00e9") + "\r\n" + content("\\n- two") + "data: [DONE]\n\n";
    for (std::size_t at = 0, size = 1; at < stream.size(); at += size, size = size % 3 + 1) {
      if (!send(std::string_view(stream).substr(at, size))) return;
    }
  });
  auto summary = summarize(server.url("/v1"), 3);
  release.set_value();
  ASSERT_TRUE(summary.has_value()) << summary.error().description;
  EXPECT_EQ(*summary, "- caf\xc3\xa9\n- two");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].raw.starts_with("POST /v1/chat/completions ")) << server.requests()[0].raw;
}

TEST(WindowsOpenAiSummary, ASilentServerIsCutAtTheIdleLimit) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  HttpServer server([released](const std::string&, const Send&, const AwaitClose&) { released.wait_for(20s); });
  auto summary = summarize(server.url("/v1"), 1);
  release.set_value();
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error().kind, SummaryFailure::Failed);
  EXPECT_NE(summary.error().description.find("Operation too slow"), std::string::npos) << summary.error().description;
}

}  // namespace
}  // namespace pressby::testing
