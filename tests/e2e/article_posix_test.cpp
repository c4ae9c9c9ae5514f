// Article mode end to end: the real binary in a pseudo-terminal against the offline site. The reader's
// frames are compared byte for byte with the frames the reader's own code draws for the expected
// text, so the whole page outside article mode is exactly what the reader showed before.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>

#include "core/text.hpp"
#include "html/text.hpp"
#include "net/fetch.hpp"
#include "prompt.hpp"
#include "reader/reader_state.hpp"
#include "reader/story.hpp"
#include "site_fixture.hpp"
#include "test_programs.hpp"

namespace pressby::testing {
namespace {

const std::string kEnter = "\r";
const std::string kStory = "Debounce or throttle? A field guide with code";
const std::string kNotice = "No article found on this page: showing the whole page";
constexpr tui::Size kSize{100, 30};  // the pseudo-terminal's size

// The first frame the reader draws for a reader text on the session's terminal (colour on: the
// session is a terminal and the fixture clears the colour variables).
std::string first_frame(std::string reader_text) {
  ReaderState state(std::move(reader_text), reader_skin(), kSize);
  return state.frame();
}

class ArticleMode : public ::testing::Test {
 protected:
  // The story page as the program downloads it.
  void SetUp() override {
    auto response = http_get(site_.origin() + "/story/debounce");
    ASSERT_TRUE(response && response->body) << "the demo's article page is served";
    html_ = *response->body;
    url_ = response->final_url;
  }

  std::string page_frame() const {
    return first_frame(reader_text(key_line(true), strip_controls(html::html_to_text(html_))));
  }
  std::string article_frame() const {
    StoryPage page(html_, url_);
    return first_frame(story_reader_text(key_line(true), page, StoryView::Article, true));
  }

  // Opens the demo's article story in the Terminal view; the reader is then on screen.
  std::unique_ptr<PtySession> open_in_reader(EnvOverrides extra) {
    auto pty = std::make_unique<PtySession>(std::vector<std::string>{PRESSBY_BINARY, "today", "-l", "js"},
                                            site_.env(std::move(extra)), kSize.cols, kSize.rows);
    answer(*pty, "What new do you like to watch?", "Debounce" + kEnter);
    answer(*pty, "What view do you like to do?", "Term" + kEnter);
    return pty;
  }

  // Waits until `frame` is drawn after everything drawn so far.
  static bool drawn_next(PtySession& pty, const std::string& frame, std::size_t& from) {
    bool found =
        pty.wait_until([&](const std::string&) { return pty.output().find(frame, from) != std::string::npos; });
    if (found) from = pty.output().find(frame, from) + frame.size();
    return found;
  }

  static void leave_and_finish(PtySession& pty, const std::string& link) {
    pty.send("q");
    ASSERT_TRUE(pty.wait_for_screen("Novelty link: " + link));
    answer(pty, "Do you want to search more news?", kEnter);
    EXPECT_EQ(pty.wait_exit(), 0);
  }

  void write_config(const std::string& members) {
    site_.home_dir().write(".config/pressby.json", "{\"cohere_token\": \"demo-token\"" + members + "}");
  }

  SiteFixture site_;
  std::string html_;
  std::string url_;
};

TEST_F(ArticleMode, OffTheReaderDrawsTheWholePageExactlyAsBefore) {
  struct Case {
    const char* name;
    EnvOverrides env;
    std::string config_members;
  };
  const Case cases[] = {
      {"nothing set", {}, ""},
      {"the file says page", {}, R"(, "reader": "page")"},
      {"the file says something else", {}, R"(, "reader": "Article")"},
      {"the variable says page over the file", {{"PRESSBY_READER", "page"}}, R"(, "reader": "article")"},
      {"the variable holds another value", {{"PRESSBY_READER", "yes"}}, ""},
  };
  const std::string expected = page_frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_config(c.config_members);
    auto pty = open_in_reader(c.env);
    std::size_t from = 0;
    ASSERT_TRUE(drawn_next(*pty, expected, from)) << pty->drawn().text();
    // The first frame after the alternate screen is this one: nothing else is drawn before it.
    const std::string& out = pty->output();
    EXPECT_EQ(out.find(kNotice), std::string::npos);
    EXPECT_LT(out.find("\x1b[?1049h"), out.find(expected));
    leave_and_finish(*pty, site_.origin() + "/story/debounce");
  }
}

TEST_F(ArticleMode, OnTheReaderShowsTheArticleAndASwitchesToTheWholePageAndBack) {
  for (const char* how : {"variable", "file"}) {
    SCOPED_TRACE(how);
    const bool by_variable = std::string(how) == "variable";
    write_config(by_variable ? "" : R"(, "reader": "article")");
    auto pty = open_in_reader(by_variable ? EnvOverrides{{"PRESSBY_READER", "article"}} : EnvOverrides{});
    std::size_t from = 0;
    ASSERT_TRUE(drawn_next(*pty, article_frame(), from)) << pty->drawn().text();
    const ScreenModel article = pty->drawn();
    EXPECT_TRUE(article.line(0).starts_with("Navigation: k up, j down, K pageup, J pagedown Exit: Esc and q"));
    EXPECT_NE(article.text().find(kStory), std::string::npos) << article.text();
    EXPECT_EQ(article.text().find("Accept all cookies"), std::string::npos) << article.text();
    EXPECT_EQ(article.text().find(kNotice), std::string::npos) << article.text();

    pty->send("a");
    ASSERT_TRUE(drawn_next(*pty, page_frame(), from)) << pty->drawn().text();
    EXPECT_NE(pty->drawn().text().find("Accept all cookies"), std::string::npos) << pty->drawn().text();
    pty->send("a");
    ASSERT_TRUE(drawn_next(*pty, article_frame(), from)) << pty->drawn().text();
    leave_and_finish(*pty, site_.origin() + "/story/debounce");
  }
}

TEST_F(ArticleMode, OffTheKeyAStillSwitchesToTheArticle) {
  auto pty = open_in_reader({});
  std::size_t from = 0;
  ASSERT_TRUE(drawn_next(*pty, page_frame(), from)) << pty->drawn().text();
  pty->send("a");
  ASSERT_TRUE(drawn_next(*pty, article_frame(), from)) << pty->drawn().text();
  pty->send("a");
  ASSERT_TRUE(drawn_next(*pty, page_frame(), from)) << pty->drawn().text();
  leave_and_finish(*pty, site_.origin() + "/story/debounce");
}

TEST_F(ArticleMode, APageWithoutArticleFallsBackToTheWholePageUnderTheNotice) {
  // A newsletter whose one story is a page of links: an index, never an article.
  const std::string links =
      "<html><head><title>Archive</title></head><body><h1>Archive</h1><ul>"
      "<li><a href=\"/a\">First post</a></li><li><a href=\"/b\">Second post</a></li>"
      "<li><a href=\"/c\">Third post</a></li></ul></body></html>";
  site_.server().serve("/links/issues", "<div class=\"issue\"><a href=\"/issues/1\">#1</a></div>");
  site_.server().serve("/links/issues/1", "<p class=\"mainlink\"><a href=\"" + site_.origin() +
                                              "/links/archive\">An archive page</a></p>");
  site_.server().serve("/links/archive", links);
  PtySession pty({PRESSBY_BINARY, "today", "-l", "go"},
                 site_.env({{"PRESSBY_READER", "article"}, {"PRESSBY_SITE_GO", site_.origin() + "/links"}}), kSize.cols,
                 kSize.rows);
  answer(pty, "What new do you like to watch?", kEnter);
  answer(pty, "What view do you like to do?", "Term" + kEnter);
  std::size_t from = 0;
  const std::string with_notice = first_frame(page_reader_text(key_line(true), html::html_to_text(links), true, true));
  ASSERT_TRUE(drawn_next(pty, with_notice, from)) << pty.drawn().text();
  EXPECT_TRUE(pty.drawn().line(1).starts_with(" " + kNotice)) << pty.drawn().text();
  EXPECT_NE(pty.output().find("\x1b[2m" + kNotice + "\x1b[0m"), std::string::npos);  // dim
  // a shows the same page without the notice, and back.
  pty.send("a");
  ASSERT_TRUE(
      drawn_next(pty, first_frame(page_reader_text(key_line(true), html::html_to_text(links), false, true)), from))
      << pty.drawn().text();
  pty.send("a");
  ASSERT_TRUE(drawn_next(pty, with_notice, from)) << pty.drawn().text();
  leave_and_finish(pty, site_.origin() + "/links/archive");
}

// The summary is asked about the article's plain text in article mode, and about the whole page's
// text otherwise, byte for byte.
class ArticleSummary : public ArticleMode {
 protected:
  // A summary service of its own, which keeps the text of every request.
  ArticleSummary() {
    service_.post("/summarize", [this](const RecordedRequest& request, Reply& response) {
      auto body = nlohmann::json::parse(request.body, nullptr, false);
      std::lock_guard lock(mutex_);
      texts_.push_back(body.is_object() && body.contains("text") && body["text"].is_string()
                           ? body["text"].get<std::string>()
                           : "(no text)");
      response.set_content(R"({"summary": "- a summary"})", "application/json");
    });
  }

  std::vector<std::string> summarised_texts() {
    std::lock_guard lock(mutex_);
    return texts_;
  }

  // Runs pressby with `args` on the demo's article story, asking for its summary.
  void summarise(std::vector<std::string> args, EnvOverrides extra, bool view_menu) {
    args.insert(args.begin(), PRESSBY_BINARY);
    extra["PRESSBY_COHERE_URL"] = service_.origin();
    PtySession pty(args, site_.env(std::move(extra)));
    answer(pty, "What new do you like to watch?", "Debounce" + kEnter);
    if (view_menu) answer(pty, "What view do you like to do?", "Ia" + kEnter);
    const std::string link_line =
        (view_menu ? "Novelty link: " : "novelty link: ") + site_.origin() + "/story/debounce";
    ASSERT_TRUE(pty.wait_for_screen(link_line)) << pty.screen();
    answer(pty, "Do you want to search more news?", kEnter);
    EXPECT_EQ(pty.wait_exit(), 0);
  }

  HttpServer service_;
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

TEST_F(ArticleSummary, IsAskedAboutTheArticleInArticleModeAndAboutTheWholePageOtherwise) {
  const auto article = extract_article(html_, url_);
  const std::string whole = html::html_to_text(html_);
  const std::string article_text = article ? article->summary_text : whole;

  summarise({"today", "-l", "js"}, {}, true);
  summarise({"today", "-l", "js"}, {{"PRESSBY_READER", "page"}}, true);
  summarise({"today", "-l", "js"}, {{"PRESSBY_READER", "article"}}, true);
  write_config(R"(, "reader": "article")");
  summarise({"-r", "today", "-l", "js"}, {}, false);
  EXPECT_EQ(summarised_texts(), (std::vector<std::string>{whole, whole, article_text, article_text}));

  ASSERT_TRUE(article.has_value());
  EXPECT_TRUE(article->summary_text.starts_with(kStory)) << article->summary_text;
  EXPECT_EQ(article->summary_text.find("Accept all cookies"), std::string::npos) << article->summary_text;
}

}  // namespace
}  // namespace pressby::testing
