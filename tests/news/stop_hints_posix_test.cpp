// The hint line that follows a fatal stop: a page that no longer has the shape its newsletter's rules
// read, and a download that a site's bot check refused. Other stops carry none.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/fetch.hpp"
#include "news/issues.hpp"
#include "news/novelties.hpp"
#include "news/sources.hpp"
#include "support/http_server.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::read_test_data;

struct Stop {
  std::string message, hint;
};

Stop stop_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const FatalError& error) {
    return Stop{error.message(), error.hint()};
  }
  return Stop{"(no stop)", ""};
}

std::string refused_hint(int status, const std::string& url) {
  return "the site refused an automated request (status " + std::to_string(status) + "); opening " + url +
         " in a browser shows why";
}

class StopHints : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.serve("/shape/issues", "<div class=\"issue\">no link here</div>");
    server_.serve("/empty/issues", "<p>nothing that looks like an issue</p>");
    server_.serve("/twir/260", read_test_data("real/rust/issue-260.html"));
    for (int status : {403, 429, 503, 404, 500}) {
      server_.serve("/status" + std::to_string(status) + "/issues", "<p>Checking your browser</p>", "text/html",
                    status);
    }
  }

  Context site(const std::string& prefix) const {
    return Context::from_env(
        Env{{"PRESSBY_SITE_GO", server_.url(prefix)}, {"PRESSBY_SITE_JAVASCRIPT", server_.url(prefix)}}, false);
  }

  testing::HttpServer server_;
};

TEST_F(StopHints, AStopOnAPageShapeNamesThePageAndKeepsItsMessage) {
  struct Case {
    std::string what;
    std::function<void()> step;
    std::string message, page;
  };
  const std::vector<Case> cases = {
      {"archive entry without a link", [&] { fetch_issues(Lang::Go, site("/shape")); },
       "failed to get first element url", server_.url("/shape/issues")},
      {"newest entry without a link", [&] { fetch_latest_issue(Lang::Javascript, site("/shape")); },
       "failed to get first element url", server_.url("/shape/issues")},
      {"archive without entries", [&] { fetch_latest_issue(Lang::Go, site("/empty")); }, "Fail to get first issue",
       server_.url("/empty/issues")},
      // An issue page where no story is found: a bot check's page served with 200, or a new layout.
      {"issue page without stories", [&] { (void)fetch_novelties(Lang::Go, server_.url("/empty/issues")); },
       std::string(kNoStoryMessage), server_.url("/empty/issues")},
      // A published This Week in Rust issue whose markup makes the parser open a link without href.
      {"This Week in Rust 260", [&] { (void)fetch_novelties(Lang::Rust, server_.url("/twir/260")); },
       "Failed to get href rs news", server_.url("/twir/260")},
  };
  for (const auto& c : cases) {
    testing::CaptureFd out(1);  // spinners
    Stop stop = stop_of(c.step);
    out.finish();
    EXPECT_EQ(stop.message, c.message) << c.what;
    EXPECT_EQ(stop.hint, changed_layout_hint(c.page)) << c.what;
    EXPECT_NE(stop.hint.find("the newsletter may have changed its page layout"), std::string::npos);
  }
}

TEST_F(StopHints, ABotCheckAnswerToAnArchiveOrIssueDownloadSaysSo) {
  struct Case {
    int status;
    bool bot_check;
  };
  for (const auto& c : std::vector<Case>{{403, true}, {429, true}, {503, true}, {404, false}, {500, false}}) {
    const std::string prefix = "/status" + std::to_string(c.status);
    const std::string archive = server_.url(prefix + "/issues");
    const std::string message = "Failed to get response: " + archive + ": status code " + std::to_string(c.status);
    const std::string hint = c.bot_check ? refused_hint(c.status, archive) : "";

    Stop from_archive = stop_of([&] { fetch_issues(Lang::Javascript, site(prefix)); });
    EXPECT_EQ(from_archive.message, message);
    EXPECT_EQ(from_archive.hint, hint) << c.status;

    testing::CaptureFd out(1);
    Stop from_issue = stop_of([&] { (void)fetch_novelties(Lang::Go, archive); });
    out.finish();
    EXPECT_EQ(from_issue.message, message);
    EXPECT_EQ(from_issue.hint, hint) << c.status;
  }
}

TEST_F(StopHints, OtherStopsCarryNoHint) {
  // A host that refuses the connection, and a page of the right shape whose issue page is missing.
  Stop refused = stop_of([] { fetch_page_text("http://127.0.0.1:1/issues"); });
  EXPECT_TRUE(refused.message.starts_with("Failed to get response: ")) << refused.message;
  EXPECT_EQ(refused.hint, "");
  testing::CaptureFd out(1);
  Stop missing = stop_of([&] { (void)fetch_novelties(Lang::Go, server_.url("/no/such/issue")); });
  out.finish();
  EXPECT_EQ(missing.hint, "");
  // Stops of the parsing steps alone (a saved page, no address) carry none either.
  Stop saved = stop_of([] { parse_issues(Lang::Go, "<div class=\"issue\">no link</div>", "https://site.test"); });
  EXPECT_EQ(saved.message, "failed to get first element url");
  EXPECT_EQ(saved.hint, "");
}

TEST(FatalHint, IsOneLineAfterTheFatalLineAndTheFirstHintStays) {
  const auto where = std::source_location::current();
  FatalError error("step failed", where);
  EXPECT_EQ(format_hint(error), "");
  error.add_hint("the page https://x.test/a\r\nb\tc\x1b[31m may have changed");
  error.add_hint("a later, vaguer hint");
  EXPECT_EQ(error.hint(), "the page https://x.test/a\r\nb\tc\x1b[31m may have changed");
  EXPECT_EQ(format_hint(error), "pressby: hint: the page https://x.test/a  b c[31m may have changed");
  // The fatal line itself is not touched by the hint.
  EXPECT_EQ(format_fatal(error), format_fatal(FatalError("step failed", where)));
  EXPECT_EQ(format_fatal(error).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace pressby
