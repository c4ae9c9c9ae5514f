/*
 * Pins the text the reader is given for a story, both as the whole page and as the extracted
 * article. Expected strings are mostly rebuilt from the lower-level pieces, namely the key line,
 * html_to_text, strip_controls and extract_article, and then compared with what story_reader_text
 * composes from a StoryPage and a view. The later tests flip the view as a key press would and
 * interrupt the making of the article, reusing one StoryPage to see that it recovers.
 */
#include "reader/story.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.hpp"
#include "html/text.hpp"
#include "reader/frame.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::read_test_data;

// Spelled out here, so a change of its wording in the reader fails these tests.
const std::string kNotice = "No article found on this page: showing the whole page";

// An index page: nothing but links, which no extractor takes for an article.
const std::string kIndexPage =
    "<html><body><h1>Archive</h1><ul><li><a href=\"/1\">One</a></li><li><a href=\"/2\">Two</a></li>"
    "<li><a href=\"/3\">Three</a></li></ul></body></html>";

TEST(StoryReaderText, TheWholePageIsExactlyWhatTheReaderShowedBefore) {
  const std::string texts[] = {
      "plain",
      "",
      "two\r\nlines",
      "tab\there",
      "escape \x1b[31mred\x1b[0m and bell \x07",
      "C1 \xc2\x9b control",
      "\xef\xbf\xbd replacement",
  };
  for (bool color : {false, true}) {
    const std::string keys = key_line(color);
    for (const std::string& text : texts) {
      // The third argument puts the notice above the page. With false the result must equal the
      // bare key line and page in both colour modes, with control characters stripped from the
      // page only, since the key line carries its own colour codes.
      EXPECT_EQ(page_reader_text(keys, text, false, color), reader_text(keys, strip_controls(text))) << text;
    }
    // From the HTML: the page view is html_to_text's text under the key line, whatever the mode.
    for (const std::string& html : {read_test_data("site/stories/article.html"),
                                    read_test_data("site/stories/debounce.html"), kIndexPage, std::string()}) {
      StoryPage page(html, "http://127.0.0.1/story");
      EXPECT_EQ(story_reader_text(keys, page, StoryView::Page, color),
                reader_text(keys, strip_controls(html::html_to_text(html))));
    }
  }
}

TEST(StoryReaderText, APageWithoutArticleShowsTheWholePageUnderADimNotice) {
  // The notice sits between the key line's blank, line break, blank and the page, closed by a
  // single line break. Its dim codes are the reader's own and survive, while those in the page do
  // not.
  EXPECT_EQ(page_reader_text("KEYS", "page\r\ntext", true, true),
            "KEYS \n \x1b[2m" + kNotice + "\x1b[0m\npage\r\ntext");
  // Only the escape byte is dropped from the page: the printable rest of the sequence stays, so
  // ESC[1m is shown as [1m.
  EXPECT_EQ(page_reader_text("KEYS", "page\x1b[1m", true, false), "KEYS \n " + kNotice + "\npage[1m");

  StoryPage index(kIndexPage, "http://127.0.0.1/archive");
  EXPECT_EQ(index.article(), std::nullopt);
  EXPECT_EQ(story_reader_text("KEYS", index, StoryView::Article, false),
            page_reader_text("KEYS", html::html_to_text(kIndexPage), true, false));
}

TEST(StoryReaderText, TheArticleViewShowsTheArticlesReaderTextItsDimLinesPlainWithoutColour) {
  // Filled in by hand, so the result does not depend on extraction. The [4m in the paragraph has
  // no escape byte before it: it is ordinary text and must outlast the removal of the dim codes.
  Article article;
  article.reader_text = "# A title\n\n" + dim_line("Ada · 2019-10-16 · Notes") +
                        "\n\nA paragraph [1], 3[4m stays.\n\n## Links\n\n[1] https://example.org/\n";
  EXPECT_EQ(article_reader_text("KEYS", article, true), "KEYS \n " + article.reader_text);
  EXPECT_EQ(article_reader_text("KEYS", article, false),
            "KEYS \n # A title\n\nAda · 2019-10-16 · Notes\n\nA paragraph [1], 3[4m stays.\n\n## Links\n\n"
            "[1] https://example.org/\n");
}

// What the reader shows of a story after n presses of a, from either first view: the two views in
// turn, the article made once.
TEST(StoryReaderText, AAlternatesBetweenTheArticleAndTheWholePage) {
  const std::string html = read_test_data("site/stories/debounce.html");
  const std::string url = "http://127.0.0.1/story/debounce";
  const std::string keys = key_line(false);
  const auto article = extract_article(html, url);
  const std::string whole = page_reader_text(keys, html::html_to_text(html), false, false);
  // Falls back to the page under the notice, as the article view does when there is no article, so
  // the table below holds either way. The assertion after the loop then demands that there is one.
  const std::string article_view = article ? article_reader_text(keys, *article, false)
                                           : page_reader_text(keys, html::html_to_text(html), true, false);

  struct Case {
    StoryView first;
    int presses;
    const std::string& shown;
  };
  const Case cases[] = {
      {StoryView::Page, 0, whole},           {StoryView::Page, 1, article_view},    {StoryView::Page, 2, whole},
      {StoryView::Page, 3, article_view},    {StoryView::Article, 0, article_view}, {StoryView::Article, 1, whole},
      {StoryView::Article, 2, article_view},
  };
  for (const Case& c : cases) {
    // A new page for each case, so no case can lean on an article made by an earlier one. The
    // presses only flip the view, and the text is asked for once at the end: three from Page go
    // Article, Page, Article.
    StoryPage page(html, url);
    StoryView view = c.first;
    for (int i = 0; i < c.presses; ++i) view = other_view(view);
    EXPECT_EQ(story_reader_text(keys, page, view, false), c.shown)
        << static_cast<int>(c.first) << " then " << c.presses << " presses";
  }

  ASSERT_TRUE(article.has_value()) << "the demo's article page has an article";
  EXPECT_NE(article_view.find("Debounce or throttle? A field guide with code"), std::string::npos) << article_view;
  // The line breaks on both sides require the code line to stand alone and unindented, not merged
  // into a paragraph.
  EXPECT_NE(article_view.find("\nfunction debounce(fn, wait) {\n"), std::string::npos) << article_view;
  EXPECT_NE(article_view.find("Search box input"), std::string::npos) << article_view;
  for (const char* boilerplate : {"Accept all cookies", "Related articles", "Great write-up", "All rights reserved"}) {
    EXPECT_EQ(article_view.find(boilerplate), std::string::npos) << boilerplate;
    // Without this check the one above could pass merely because the sample page no longer
    // contains the phrase.
    EXPECT_NE(whole.find(boilerplate), std::string::npos) << boilerplate;
  }
}

// While the article is made the reader asks whether to stop: asked to, it has no text to show and
// makes the article afresh on the next switch; the whole page is never interrupted.
TEST(StoryReaderText, AnInterruptedArticleGivesNoTextAndIsMadeOnTheNextSwitch) {
  const std::string html = read_test_data("site/stories/debounce.html");
  const std::string keys = key_line(false);
  StoryPage page(html, "http://127.0.0.1/story/debounce");
  const auto stop = [] { return true; };
  EXPECT_FALSE(story_reader_text(keys, page, StoryView::Article, false, stop).has_value());
  EXPECT_EQ(story_reader_text(keys, page, StoryView::Page, false, stop),
            story_reader_text(keys, page, StoryView::Page, false));
  // The same page object as in the interrupted call, so this fails if that call left the page
  // marked as done or without an article text.
  const auto made = story_reader_text(keys, page, StoryView::Article, false, [] { return false; });
  ASSERT_TRUE(made.has_value());
  EXPECT_NE(made->find("Debounce or throttle? A field guide with code"), std::string::npos) << *made;
}

}  // namespace
}  // namespace pressby
