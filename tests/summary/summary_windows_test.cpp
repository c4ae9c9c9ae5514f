// The summary client on WinHTTP, under wine: a request redirected to another server never brings it the
// token. The configuration is read from the wine profile, so this test writes its own there for its run
// and puts back what was there before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "cli/summary_view.hpp"
#include "core/env.hpp"
#include "core/failure.hpp"
#include "core/settings.hpp"
#include "summary/summarizer.hpp"
#include "support/http_server.hpp"
#include "sys/paths.hpp"

namespace pressby::testing {
namespace {

namespace fs = std::filesystem;

std::string answer(int status, std::string_view body, std::string_view headers = "") {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

// The configuration file in the profile for one test, and what it held before put back afterwards.
class ProfileConfig {
 public:
  explicit ProfileConfig(const std::string& content) {
    path_ = fs::path(sys::account_home_folder().value()) / ".config" / "pressby.json";
    if (std::ifstream in(path_, std::ios::binary); in) {
      before_ = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::create_directories(path_.parent_path());
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
  }
  ~ProfileConfig() {
    if (before_) {
      std::ofstream(path_, std::ios::binary | std::ios::trunc) << *before_;
    } else {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  ProfileConfig(const ProfileConfig&) = delete;
  ProfileConfig& operator=(const ProfileConfig&) = delete;

 private:
  fs::path path_;
  std::optional<std::string> before_;
};

TEST(WindowsSummary, ARedirectToAnotherServerNeverCarriesTheToken) {
  ProfileConfig config(R"({"cohere_token": "s3cret-token", "cohere_api": "summarize"})");
  for (int status : {307, 308}) {
    HttpServer elsewhere([](const std::string&, const Send& send, const AwaitClose&) {
      send(answer(200, R"({"summary":"- from elsewhere"})"));
    });
    const std::string location = elsewhere.url("/summarize");
    HttpServer service([&](const std::string&, const Send& send, const AwaitClose&) {
      send(answer(status, "", "Location: " + location + "\r\n"));
    });
    const std::string base = service.url("");
    const Context context = Context::from_env(Env{{"PRESSBY_COHERE_URL", base}}, false);
    auto summarizer = make_summarizer(context.settings.summary);
    ASSERT_TRUE(summarizer.has_value());
    auto summary = (*summarizer)->summarize("the article", {});
    EXPECT_EQ(summary.value_or("(no summary)"), "- from elsewhere") << status;
    ASSERT_EQ(service.requests().size(), 1u) << status;
    EXPECT_NE(service.requests()[0].raw.find("\r\nAuthorization: Bearer s3cret-token\r\n"), std::string::npos)
        << service.requests()[0].raw;
    ASSERT_EQ(elsewhere.requests().size(), 1u) << status;
    const std::string moved = elsewhere.requests()[0].raw;
    EXPECT_TRUE(moved.starts_with("POST /summarize ")) << moved;
    EXPECT_EQ(moved.find("s3cret"), std::string::npos) << moved;
    EXPECT_EQ(moved.find("Authorization"), std::string::npos) << moved;
  }
}

// The sequence once seen to end pressby.exe with a crash: a 307, then a connection refused where it
// points. Through the whole view (spinner, interrupt watch, error line), again and again: each round ends
// in order with status 1.
TEST(WindowsSummary, ARedirectToAClosedPortEndsInOrderEveryTime) {
  ProfileConfig config(R"({"cohere_token": "t", "cohere_api": "summarize"})");
  std::string closed;
  {
    HttpServer gone([](const std::string&, const Send&, const AwaitClose&) {});
    closed = gone.url("/summarize");
  }
  HttpServer service([&](const std::string&, const Send& send, const AwaitClose&) {
    send(answer(307, "", "Location: " + closed + "\r\n"));
  });
  const Context context = Context::from_env(Env{{"PRESSBY_COHERE_URL", service.url("")}}, false);
  for (int round = 0; round < 20; ++round) {
    int status = 0;
    try {
      (void)show_summary("the article", context);
    } catch (const ExitRequest& end) {
      status = end.status;
    }
    ASSERT_EQ(status, 1) << round;
  }
  EXPECT_EQ(service.requests().size(), 20u);
}

}  // namespace
}  // namespace pressby::testing
