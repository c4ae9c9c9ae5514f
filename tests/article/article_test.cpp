// The article extractor: what it keeps of a page, how it writes it, and when it finds no article.

#include "article/article.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "article/article_url.hpp"
#include "article/story_page.hpp"
#include "reader/format.hpp"
#include "reader/frame.hpp"

namespace pressby {
namespace {

// Enough prose for the extractor to trust a page: two paragraphs of ordinary sentences.
constexpr std::string_view kProse =
    "<p>The compiler reads every file of the project once, and the cache keeps what it made of each, so "
    "the next build only compiles what changed since the last one.</p>"
    "<p>Nothing else changes in the way the project is built, tested or installed, and the cache can be "
    "emptied at any time without losing anything but time.</p>";

// A page whose article holds the prose and then `fragment`, inside the usual boilerplate.
std::string page_with(std::string_view fragment, std::string_view head = "") {
  // The title element carries a site suffix that the h1 lacks, so a page with an empty `head`
  // already tests the suffix handling: "A title | Site" has to come out as "A title".
  std::string page = "<html><head><title>A title | Site</title>";
  // `head` lands after the title element, so metadata given there competes with a usable title in
  // each test page. It is pasted in as raw HTML, as `fragment` is, so callers escape what needs
  // escaping.
  page += head;
  page += "</head><body><nav><a href='/'>Home</a> <a href='/about'>About</a></nav><article><h1>A title</h1>";
  // The prose comes first so that a tiny fragment such as `<pre>a<br>b</pre>` still sits in a page
  // with enough text to count as an article. Expected strings may therefore begin with the end of
  // the prose, as "time.\nReleased on March 5" does.
  page += kProse;
  page += fragment;
  page +=
      "</article><footer><p>Copyright notice of the site, with its address and its telephone number.</p>"
      "</footer></body></html>";
  return page;
}

Article extracted(std::string_view html, std::string_view url = "https://blog.example/posts/one.html") {
  auto article = extract_article(html, url);
  // EXPECT is used because a gtest ASSERT can only return from a void function. After a failure
  // the caller gets an empty Article, so its own comparisons fail too instead of reading an empty
  // optional.
  EXPECT_TRUE(article.has_value()) << html;
  return article.value_or(Article{});
}

// Author and date appear twice in different forms, as meta elements and as the byline "By Ada
// Lovelace · March 5, 2026", so the tests can tell which one reached the output. The code block
// holds a real tab and the links are one relative and one absolute. Changing any wording here
// means changing the exact strings in the tests that read it.
const std::string kStory = R"(<!DOCTYPE html>
<html lang="en"><head>
<title>Faster builds with ccache | Example Dev Blog</title>
<meta property="og:title" content="Faster builds with ccache">
<meta property="og:site_name" content="Example Dev Blog">
<meta name="author" content="Ada Lovelace">
<meta property="article:published_time" content="2026-03-05T09:30:00Z">
<script>var tracking = "<p>not text</p>";</script>
</head><body>
<header class="site-header"><a href="/">Example Dev Blog</a>
<nav><ul><li><a href="/">Home</a></li><li><a href="/archive">Archive</a></li></ul></nav></header>
<div id="cookie-banner">We use cookies to give you the best experience on our site. By continuing you accept
our policy on cookies and tracking.</div>
<main><article class="post">
<h1>Faster builds with ccache</h1>
<p class="byline">By Ada Lovelace · March 5, 2026</p>
<div class="share-bar"><a href="https://social.example/share">Share</a></div>
<p>A compiler cache keeps the result of every compilation, keyed by the preprocessed source and the flags,
so a rebuild after <em>git checkout</em> costs <strong>seconds</strong> instead of minutes, with
<a href="/docs/cmake">CMake</a> and <code>ninja</code>.</p>
<h2>Setting it up</h2>
<p>Install it from your distribution, then tell CMake to launch every compiler through it, as
<a href="https://ccache.dev/manual.html">the manual</a> says.</p>
<pre class="language-cmake"><code>if(CCACHE)
	set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()</code></pre>
<ol><li>Build once.</li><li>Build again:<ul><li>hits</li><li>misses</li></ul></li></ol>
<table><tr><th>Build</th><th>Time</th></tr><tr><td>cold</td><td>4 min</td></tr></table>
<blockquote><p>Measure before you tune.</p></blockquote>
<figure><img src="/stats.png" alt="Hit rate"><figcaption>The hit rate over a week.</figcaption></figure>
<footer class="post-tags"><a href="/tag/build">build</a> <a href="/tag/cmake">cmake</a></footer>
</article>
<aside class="related"><h3>Related posts</h3><ul><li><a href="/p/1">Linking faster with mold</a></li></ul></aside>
<section id="comments"><h3>3 comments</h3><p>Great post, this saved me hours of waiting for builds every
single day, thank you very much for writing it.</p></section>
</main>
<footer><p>© 2026 Example Dev Blog. All rights reserved. Built with a static site generator.</p></footer>
</body></html>)";

// The dim line is built from the metadata: "2026-03-05T09:30:00Z" is cut to its date, and the
// byline paragraph does not appear. The h1 matches the title and is written once. Link numbers
// follow the order of appearance, the fence takes "cmake" from the class language-cmake, and the
// tab in the code becomes four spaces.
TEST(ArticleExtract, ReaderTextIsTheStoryWithItsStructure) {
  const Article article = extracted(kStory);
  // The whole text is compared, so blank lines between blocks, the two-space indent of the nested
  // list and the link list at the end are all part of what is checked.
  EXPECT_EQ(article.reader_text,
            "# Faster builds with ccache\n"
            "\n"
            "\x1b[2mAda Lovelace · 2026-03-05 · Example Dev Blog\x1b[0m\n"
            "\n"
            "A compiler cache keeps the result of every compilation, keyed by the preprocessed source and the "
            "flags, so a rebuild after *git checkout* costs **seconds** instead of minutes, with CMake [1] and "
            "`ninja`.\n"
            "\n"
            "## Setting it up\n"
            "\n"
            "Install it from your distribution, then tell CMake to launch every compiler through it, as the "
            "manual [2] says.\n"
            "\n"
            "```cmake\n"
            "if(CCACHE)\n"
            "    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})\n"
            "endif()\n"
            "```\n"
            "\n"
            "1. Build once.\n"
            "2. Build again:\n"
            "  - hits\n"
            "  - misses\n"
            "\n"
            "| Build | Time |\n"
            "| --- | --- |\n"
            "| cold | 4 min |\n"
            "\n"
            "> Measure before you tune.\n"
            "\n"
            "[image: Hit rate]\n"
            "\n"
            "The hit rate over a week.\n"
            "\n"
            "## Links\n"
            "\n"
            "[1] https://blog.example/docs/cmake\n"
            "[2] https://ccache.dev/manual.html\n");
}

// The same story without markup: list markers, link numbers and emphasis signs are gone, table
// cells are joined by a tab, and code keeps its indentation. The title, the dim line, the image
// and its caption do not appear, while the section heading stays as a line of its own.
TEST(ArticleExtract, BodyTextIsPlainOneBlockALine) {
  const Article article = extracted(kStory);
  const std::string body =
      "A compiler cache keeps the result of every compilation, keyed by the preprocessed source and the flags, "
      "so a rebuild after git checkout costs seconds instead of minutes, with CMake and ninja.\n"
      "Setting it up\n"
      "Install it from your distribution, then tell CMake to launch every compiler through it, as the manual "
      "says.\n"
      "if(CCACHE)\n"
      "    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})\n"
      "endif()\n"
      "Build once.\n"
      "Build again:\n"
      "hits\n"
      "misses\n"
      "Build\tTime\n"
      "cold\t4 min\n"
      "Measure before you tune.\n";
  EXPECT_EQ(article.body_text, body);
  // The summary text puts the title and a blank line before the body, which itself leaves the
  // title out. Author, date and site name are in neither.
  EXPECT_EQ(article.summary_text, "Faster builds with ccache\n\n" + body);
}

TEST(ArticleExtract, BoilerplateAroundAndInsideTheStoryIsLeftOut) {
  const Article article = extracted(kStory);
  // The search is case-sensitive and the words are picked around legitimate text. "Ada Lovelace"
  // belongs in the dim line, so only "By Ada" betrays the byline. "cmake" also follows the code
  // fence and "CMake [1]" is a real link, so the tag links are looked for as "cmake [" and "build
  // [", the form they would take with a link number.
  for (std::string_view noise : {"Home", "cookies", "Share", "Related", "mold", "comments", "Great post",
                                 "All rights reserved", "tracking", "By Ada", "cmake [", "build ["}) {
    EXPECT_EQ(article.reader_text.find(noise), std::string::npos) << noise;
  }
}

// Where the head supplies a headline, it wins over the title element that page_with always writes.
// A field with no source stays empty: "Site" is dropped from "A title | Site" but does not become
// the site name.
TEST(ArticleExtract, MetadataComesFromThePageItselfFirst) {
  struct Case {
    // An owning string, because the nesting case builds its text at run time from 100 opening
    // brackets.
    std::string head;
    ArticleMeta meta;
  };
  // Values are tidied on the way in. "By Grace Hopper" loses its "By ", a timestamp keeps only its
  // date, and the two JSON-LD authors are joined as "Ann, Bob". The WebSite entry named "x" must
  // not supply the site name, which comes from the article's publisher. In the control character
  // case the line feed turns into a blank and the escape character vanishes, leaving "Two
  // lines[31m red". An author that is an address is discarded.
  const Case cases[] = {
      // Open Graph and named meta elements.
      {"<meta property='og:title' content='From Open Graph'><meta property='og:site_name' content='The Site'>"
       "<meta name='author' content='By Grace Hopper'>"
       "<meta property='article:published_time' content='2025-12-01T08:00:00+01:00'>",
       {"From Open Graph", "Grace Hopper", "2025-12-01", "The Site"}},
      // schema.org JSON-LD, also inside a @graph; an author given as a list of people.
      {R"(<script type="application/ld+json">{"@graph": [{"@type": "WebSite", "name": "x"},
         {"@type": "NewsArticle", "headline": "From JSON-LD", "datePublished": "2024-02-29",
          "author": [{"@type": "Person", "name": "Ann"}, {"name": "Bob"}], "publisher": {"name": "Daily"}}]})"
       "</script>",
       {"From JSON-LD", "Ann, Bob", "2024-02-29", "Daily"}},
      // Only a <title>: the site's name after the last separator is dropped.
      {"", {"A title", "", "", ""}},
      // Control characters and line breaks never reach a field.
      {"<meta property='og:title' content='Two&#10;lines&#27;[31m red'><meta name='author' content='https://x'>",
       {"Two lines[31m red", "", "", ""}},
      // A JSON-LD text nested too deep is not read.
      {"<script type='application/ld+json'>" + std::string(100, '[') + "</script>", {"A title", "", "", ""}},
  };
  for (const auto& c : cases) {
    // The fragment is empty, so the prose alone makes the page an article and only the head
    // differs between cases.
    const Article article = extracted(page_with("", c.head));
    // Fields are checked one by one so that a failure names the field. The head is printed because
    // these cases have no name.
    EXPECT_EQ(article.meta.title, c.meta.title) << c.head;
    EXPECT_EQ(article.meta.author, c.meta.author) << c.head;
    EXPECT_EQ(article.meta.published, c.meta.published) << c.head;
    EXPECT_EQ(article.meta.site_name, c.meta.site_name) << c.head;
  }
}

// Each fragment is converted twice, since the reader text is Markdown and the body text is plain.
// An escape or a marker that protects the Markdown must not leak into the body: "a|b" in a table
// header is "a\|b" for the reader and stays "a|b" in the body.
TEST(ArticleExtract, ConvertsEachKindOfContent) {
  struct Case {
    std::string_view name;
    std::string_view fragment;
    // Matched as a substring, so a case need only state the part it is about. A leading line feed
    // in the expected text pins the start of a line.
    std::string_view reader;  // part of the reader text
    std::string_view body;    // part of the body text
  };
  // Markers are written only where they would be read back as markup. "<i>it</i>al" gives plain
  // "ital", because a closing star before a letter would not close, and "<em> spaced </em>" moves
  // its blanks outside the stars. Code holding three backticks is fenced with four, and inline
  // code that contains a backtick loses its marks. Prose starting with "#", "-" or a fence gets a
  // zero-width space in front, in the reader text only. A short table row is filled up for the
  // reader, "| 3 |  |", but stays "3" in the body.
  const Case cases[] = {
      {"code block kept line for line, language from a lang- class of its code",
       "<pre><code class='lang-go'>func main() {\n\tfmt.Println(\"hi\")\n\n}\n</code></pre>",
       "```go\nfunc main() {\n    fmt.Println(\"hi\")\n\n}\n```\n", "func main() {\n    fmt.Println(\"hi\")\n\n}\n"},
      {"a fence in the code gets a longer fence around it", "<pre>```\nx\n```</pre>", "````\n```\nx\n```\n````\n",
       "```\nx\n```\n"},
      {"breaks inside a code block are line breaks", "<pre>a<br>b</pre>", "```\na\nb\n```\n", "a\nb\n"},
      {"nested lists, ordered and not",
       "<ul><li>one<ol><li>first</li><li>second<ul><li>deep</li></ul></li></ol></li><li>two</li></ul>",
       "- one\n  1. first\n  2. second\n    - deep\n- two\n", "one\nfirst\nsecond\ndeep\ntwo\n"},
      {"a table; a pipe in a cell is escaped",
       "<table><thead><tr><th>a|b</th><th>c</th></tr></thead><tbody><tr><td><b>1</b></td><td>2</td></tr>"
       "<tr><td>3</td></tr></tbody></table>",
       "| a\\|b | c |\n| --- | --- |\n| **1** | 2 |\n| 3 |  |\n", "a|b\tc\n1\t2\n3\n"},
      {"a one-column table lays out blocks", "<table><tr><td><p>Laid out text.</p></td></tr></table>",
       "\nLaid out text.\n", "Laid out text.\n"},
      {"quotes nest", "<blockquote><p>outer</p><blockquote><p>inner</p></blockquote></blockquote>",
       "> outer\n>\n> > inner\n", "outer\ninner\n"},
      {"emphasis only where it reads as emphasis", "<p><b>bold</b>, <i>it</i>al and <em> spaced </em>.</p>",
       "**bold**, ital and *spaced* .", "bold, ital and spaced ."},
      {"a pair inside a pair, or around a line break, marks only what reads right",
       "<p>x <b><i>both</i></b> y <b>a<span>b</span></b> <b>left<br>right</b></p>", "x *both* y **ab** left\nright\n",
       "x both y ab left\nright\n"},
      {"inline code keeps its characters", "<p>Call <code>a*b*c</code> and <code>x`y</code>.</p>",
       "Call `a*b*c` and x`y.", "Call a*b*c and x`y."},
      {"an image shows its alt text; its caption is not body text",
       "<figure><img alt='A chart'><figcaption>Figure 1</figcaption></figure><img src=x.png>",
       "[image: A chart]\n\nFigure 1\n", "emptied at any time without losing anything but time.\n"},
      {"a byline block is left out, a date or a name inside a sentence is not",
       "<div class='post-meta'>Posted by Ann</div><p>Released on <time>March 5</time> by <span "
       "class='author'>Ann</span>.</p>",
       "\nReleased on March 5 by Ann.\n", "time.\nReleased on March 5 by Ann.\n"},
      {"a line break inside a paragraph", "<p>first line<br>second line</p>", "first line\nsecond line\n",
       "first line\nsecond line\n"},
      {"prose that would read as markup stays prose", "<p># not a heading</p><p>- not an item</p><p>```</p>",
       "\u200b# not a heading\n\n\u200b- not an item\n\n\u200b```\n", "# not a heading\n- not an item\n```\n"},
      {"control characters, separators and bidi controls are cleaned",
       "<p>red\x1b[31m text\u2028next\u202eline\x01</p>", "[31m text nextline", "[31m text nextline"},
      {"headings keep their levels; the title is not repeated",
       "<h1>A title</h1><h2>Two</h2><h3>Three</h3><p>Short.</p>", "## Two\n\n### Three\n\nShort.\n",
       "Two\nThree\nShort.\n"},
  };
  for (const auto& c : cases) {
    const Article article = extracted(page_with(c.fragment));
    // The complete text is printed on failure, because a failed substring search alone would not
    // show what was produced instead.
    EXPECT_NE(article.reader_text.find(c.reader), std::string::npos) << c.name << "\n" << article.reader_text;
    EXPECT_NE(article.body_text.find(c.body), std::string::npos) << c.name << "\n" << article.body_text;
  }
}

// Both openers are dropped: the div repeats the title word for word and the h2 adds only "today".
TEST(ArticleExtract, TheHeadlineAtTheStartOfTheStoryIsNotRepeated) {
  // In an element that is not a heading, and as a heading worded a little apart.
  std::string page =
      "<html><head><meta property='og:title' content='Faster builds with ccache'></head><body><article>"
      "<div class='headline'>Faster builds with ccache</div><h2>Faster builds with ccache today</h2>";
  page += kProse;
  // The same heading comes again after the prose. There it is a real section heading and must
  // survive, so the rule has to depend on position as well as on wording.
  page += "<h2>Faster builds with ccache today</h2><p>Later.</p></article></body></html>";
  const Article article = extracted(page);
  // The text right after the title must be the prose, which rules out either opener in between. No
  // dim line is expected, since this page names no author, date or site.
  EXPECT_TRUE(article.reader_text.starts_with("# Faster builds with ccache\n\nThe compiler reads"))
      << article.reader_text;
  EXPECT_NE(article.reader_text.find("## Faster builds with ccache today\n\nLater."), std::string::npos);
}

// The first and third links are written differently but resolve to the same address, so they share
// [1]: the relative one climbs from /posts/ and its "&amp;" decodes to "&". "//cdn.example/b c"
// takes the page's https scheme and its blank becomes %20.
TEST(ArticleExtract, LinksAreNumberedOnceAndListedWithTheirAddress) {
  const Article article = extracted(
      page_with("<p>See <a href='../docs/a.html?x=1&amp;y=2'>the docs</a>, <a href='//cdn.example/b c'>the cdn</a>, "
                "<a href='https://blog.example/docs/a.html?x=1&y=2'>the docs again</a>, <a href='#top'>the top</a>, "
                "<a href='javascript:void(0)'>a script</a>, <a href='mailto:me@example.org'>mail</a> and "
                "<a href='/x'><img alt='a picture'></a>.</p>"));
  // The fragment, script and mail links keep their words but get no number, so the next link
  // counted is [3]. That one has no text of its own, only an image, and the number follows the
  // image's description.
  EXPECT_NE(article.reader_text.find("See the docs [1], the cdn [2], the docs again [1], the top, a script, mail "
                                     "and [image: a picture] [3]."),
            std::string::npos)
      << article.reader_text;
  // Matching the end of the text also proves that the list stops at three entries and that nothing
  // is written after it.
  EXPECT_TRUE(
      article.reader_text.ends_with("## Links\n\n[1] https://blog.example/docs/a.html?x=1&y=2\n"
                                    "[2] https://cdn.example/b%20c\n[3] https://blog.example/x\n"))
      << article.reader_text;
  // No bracket at all may appear in the body, which covers the link numbers and the image
  // description together.
  EXPECT_EQ(article.body_text.find('['), std::string::npos) << article.body_text;
  EXPECT_EQ(article.summary_text.find("Links"), std::string::npos);
}

TEST(ArticleExtract, BaseElementChangesWhatRelativeLinksMean) {
  const Article article =
      extracted(page_with("<p><a href='c.html'>next</a></p>", "<base href='https://mirror.example/dir/'>"));
  EXPECT_NE(article.reader_text.find("[1] https://mirror.example/dir/c.html\n"), std::string::npos);
}

// Pages shaped to make the output grow faster than the page: the article stays within a small
// multiple of the page, and what a reader came for is still there.
TEST(ArticleExtract, HostilePagesGiveOutputLinearInThePage) {
  struct Case {
    std::string_view name;
    std::string head;
    std::string fragment;
    std::string_view kept;  // part of the reader text
  };
  // Large enough for quadratic output to stand out. Filling each of the 3001 table rows to 3000
  // columns would write about nine million cells, from a table of some 87,000 bytes.
  constexpr int n = 3000;
  std::string wide_and_long = "<table><tr>";
  for (int i = 0; i < n; ++i) wide_and_long += "<td>c</td>";
  wide_and_long += "</tr>";
  for (int i = 0; i < n; ++i) wide_and_long += "<tr><td>r</td></tr>";
  wide_and_long += "</table>";
  // Each link takes about 50 bytes of page, but written out under the 20,000-character base it
  // would take over 20,000 bytes in the link list. Across 3000 links that is some 60 MB.
  std::string links = "<p>";
  for (int i = 0; i < n; ++i) links += "Words of prose around <a href='p" + std::to_string(i) + "'>x</a> a link. ";
  links += "</p>";
  const Case cases[] = {
      {"one wide row above many rows of one cell", "", wide_and_long, "| c | c |"},
      {"many relative links under a long base",
       "<base href='https://mirror.example/" + std::string(20'000, 'd') + "/'>", links,
       "around x [1] a link. Words of prose around x [2]"},
      {"a code block opened by many blank lines", "", "<pre>" + std::string(50'000, '\n') + "code</pre>",
       "```\ncode\n```\n"},
  };
  for (const auto& c : cases) {
    // The page is kept in a variable because its full size, long base address included, is the
    // measure for the output.
    const std::string html = page_with(c.fragment, c.head);
    const Article article = extracted(html);
    // The bound covers reader and body text together, so growth in either one is caught.
    EXPECT_LE(article.reader_text.size() + article.body_text.size(), 4 * html.size()) << c.name;
    // A size limit alone would be met by dropping the content, so each case also names text that
    // must remain. For the links that means the first two still carry their numbers.
    EXPECT_NE(article.reader_text.find(c.kept), std::string::npos) << c.name;
  }
}

// The extractor asks its interrupt between its steps and along the story, and stops wherever it
// answers true; asked and never answering true, it makes the same article as without.
TEST(ArticleExtract, StopsWhereverItsInterruptAnswersTrue) {
  // A long story makes the walk over its paragraphs ask the interrupt as well, not just the steps
  // around it.
  std::string paragraphs;
  for (int i = 0; i < 3000; ++i) paragraphs += "<p>A sentence of the story, <b>long</b> enough to be read.</p>";
  const std::string html = page_with(paragraphs);
  const std::string url = "https://blog.example/posts/one.html";
  int asked = 0;
  // This run counts the questions, and the count sets the range of the loop below. With an
  // interrupt the result has two layers: the outer one is empty when the work was stopped, the
  // inner one when the page has no article.
  const auto never = extract_article(html, url, [&] {
    ++asked;
    return false;
  });
  ASSERT_TRUE(never.has_value());
  ASSERT_TRUE(never->has_value());
  EXPECT_EQ((*never)->reader_text, extracted(html).reader_text);
  EXPECT_GT(asked, 3);  // between the steps, and inside the story's walk
  // One full run for each question, so stopping is tried at every point where the first run asked.
  // It relies on the same page leading to the same sequence of questions each time.
  for (int stop_at = 1; stop_at <= asked; ++stop_at) {
    int n = 0;
    // The answer is true exactly once. An extractor that carried on would ask again, get false and
    // push n past stop_at, which the check on n would reveal.
    const auto stopped = extract_article(html, url, [&] { return ++n == stop_at; });
    EXPECT_FALSE(stopped.has_value()) << stop_at;
    EXPECT_EQ(n, stop_at);
  }
}

TEST(StoryPage, AnArticleInterruptedIsNotKeptAndIsMadeAgainWhenAskedFor) {
  const std::string html = page_with("");
  StoryPage page(html, "https://blog.example/posts/one.html");
  // A null pointer means interrupted, which differs from a pointer to an empty optional, the form
  // for a page that was read and has no article.
  EXPECT_EQ(page.article([] { return true; }), nullptr);
  const std::optional<Article>* made = page.article([] { return false; });
  // ASSERT, because the lines below dereference the pointer and then the optional.
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->has_value());
  EXPECT_EQ((*made)->reader_text, extracted(html).reader_text);
  // Once made, it is kept: an interrupt is no longer asked.
  EXPECT_EQ(page.article([] { return true; }), made);
}

// These pages fail for different reasons: too little text, text that is nearly all links, many
// small articles instead of one, or a cost or size beyond what is accepted.
TEST(ArticleExtract, FindsNoArticleInAPageThatHasNone) {
  struct Case {
    std::string_view name;
    std::string html;
  };
  std::string all_links = "<html><body><main>";
  for (int i = 0; i < 40; ++i)
    all_links += "<p><a href='/s/" + std::to_string(i) + "'>A story about fast builds</a></p>";
  all_links += "</main></body></html>";
  // Each teaser is ordinary prose inside an article element, so neither the markup nor the wording
  // gives the page away. What marks it as an index is that six similar pieces stand side by side.
  std::string teasers = "<html><body><main>";
  for (int i = 0; i < 6; ++i) {
    teasers += "<article><h2><a href='/p/" + std::to_string(i) +
               "'>A post about builds</a></h2><p>A teaser of the post, "
               "a sentence or two long, to make the reader follow the link to the whole story.</p></article>";
  }
  teasers += "</main></body></html>";
  // The 200,000 elements are never closed, so each one nests inside the one before.
  std::string deep;
  for (int i = 0; i < 200'000; ++i) deep += "<div>";
  // The last page holds the same prose that is accepted elsewhere, followed by 11 MiB of filler,
  // so its size is what has to get it refused.
  const Case cases[] = {
      {"empty", ""},
      {"not HTML", "just some words"},
      {"tiny", "<html><body><p>Moved to a new address.</p></body></html>"},
      {"all links", all_links},
      {"an index of teasers", teasers},
      {"too costly to parse", deep},
      {"larger than a download may be", page_with(std::string(11 << 20, 'x'))},
  };
  // Calls the extractor directly because extracted() treats a missing article as a failure. Only
  // the name is printed, as some of these pages are megabytes long.
  for (const auto& c : cases) EXPECT_FALSE(extract_article(c.html, "https://x.example/").has_value()) << c.name;
}

// Pages whose story the strictest reading does not trust (short pieces, prose in boxes whose class
// names only sound like boilerplate, sections that are mostly code): the story is found all the same,
// whole, and what hides or surrounds it stays out.
TEST(ArticleExtract, FindsTheStoryThatAStrictReadingMisses) {
  struct Case {
    std::string_view name;
    std::string html;
    std::vector<std::string_view> kept;
    std::vector<std::string_view> left_out;
  };
  // Apart from the introduction and the closing line, the prose is one short sentence per step and
  // most of the text is code. "That is all." stands after the last step, so finding it shows that
  // the story was not cut short.
  std::string tutorial =
      "<html><body><nav><a href='/'>Home</a> <a href='/docs'>Docs</a></nav><article><h1>Building it step by "
      "step</h1><p>This guide builds the project one part at a time, showing each command and what it "
      "prints.</p>";
  for (int i = 1; i <= 6; ++i) {
    const std::string n = std::to_string(i);
    // The code sits in a box whose class mentions a toolbar, next to a real toolbar with a Copy
    // button. The outer box must stay and the inner one must go. The line feeds in the code
    // matter, since the step 4 check spans two of its lines.
    tutorial += "<h2>Step " + n + "</h2><p>Run the command below.</p><div class='code-toolbar'><pre><code>$ make step" +
                n + "\nbuilding part " + n +
                "\ndone</code></pre><div class='toolbar'><button>Copy</button></div></div>";
  }
  tutorial += "<p>That is all.</p></article><footer><p>Copyright of the site.</p></footer></body></html>";
  // Class names are tested from both sides. "overflow-hidden" and "share-buttons-wrapper" enclose
  // the story and must be kept, while "hidden" and "share-bar" in the same pages must still be
  // removed. A rule that only looked for the word inside the name would lose the story, and one
  // that ignored names would let the rest in.
  const Case cases[] = {
      {"several short paragraphs under one heading",
       "<html><body><nav><a href='/'>Home</a> <a href='/news'>News</a></nav><div class='main'><h1>Morning "
       "notes</h1><p><b>Rain:</b> showers until noon.</p><p><b>Roads:</b> the bridge is shut.</p><p><b>Trains:"
       "</b> every line runs late.</p><p><b>Schools:</b> all of them open.</p><p><b>Market:</b> moved to the "
       "square.</p><p><b>Pool:</b> closed for repairs.</p><p><b>Bins:</b> emptied on Friday.</p><p><b>Parks:"
       "</b> open until dusk.</p></div><footer><a href='/contact'>Contact</a></footer></body></html>",
       {"Rain: showers until noon.", "Parks: open until dusk."},
       {"Home", "Contact"}},
      {"a list of short items with prose",
       "<html><body><nav><a href='/'>Home</a> <a href='/events'>Events</a></nav><div><h1>Coming up</h1><ul>"
       "<li>Monday: a talk on old maps at the library.</li><li>Tuesday: the choir sings at the hall.</li>"
       "<li>Wednesday: a walk along the river.</li><li>Thursday: the chess club meets at six.</li><li>Friday: "
       "a film night in the park.</li></ul></div></body></html>",
       {"Monday: a talk on old maps", "Friday: a film night"},
       {"Home", "Events"}},
      {"class names that merely contain a hiding word",
       "<html><body><nav><a href='/'>Home</a></nav><div class='overflow-hidden'><h1>A post</h1>" + std::string(kProse) +
           "</div><aside><p>About us: a small team that writes about building software, with a long paragraph "
           "about who we are and what we do.</p><p>Our other site: tutorials and guides for beginners who want "
           "to learn how to build their first program.</p></aside><div class='hidden'><p>This paragraph is "
           "hidden from every reader of the page and is never shown in the article.</p></div></body></html>",
       {"The compiler reads every file", "emptied at any time"},
       {"About us", "hidden from every reader"}},
      {"a page wrapped whole in a box named like a share bar",
       "<html><body><div class='share-buttons-wrapper'><h1>A post</h1>" + std::string(kProse) +
           "<div class='share-bar'><a href='https://social.example/share'>Share</a></div></div></body></html>",
       {"The compiler reads every file", "emptied at any time"},
       {"Share"}},
      {"a tutorial of sections that are mostly code",
       tutorial,
       {"This guide builds", "$ make step1", "Step 3", "$ make step4\nbuilding part 4", "$ make step6", "That is all."},
       {"Home", "Copy", "Copyright"}},
  };
  for (const auto& c : cases) {
    const auto article = extract_article(c.html, "https://x.example/");
    // ASSERT ends the whole test at the first page without an article, so the cases after it are
    // not run.
    ASSERT_TRUE(article.has_value()) << c.name;
    // The body text is searched because it has no markers. "Rain: showers until noon." is one run
    // of text there, although the page puts "Rain:" in bold.
    for (std::string_view text : c.kept)
      EXPECT_NE(article->body_text.find(text), std::string::npos) << c.name << ": " << text;
    for (std::string_view text : c.left_out) {
      EXPECT_EQ(article->body_text.find(text), std::string::npos) << c.name << ": " << text;
    }
  }
}

// The escape codes around a dim line must reach the screen without counting as text. The line feed
// after it has to end the line even without a blank line between, so "next" is not joined to it.
TEST(ArticleExtract, DimLineIsDrawnDimAndTakesNoRoom) {
  const FormattedText text = format_markdown(dim_line("Ada · 2026") + "\nnext", reader_skin(), 40);
  // Checked with ASSERT before line(0) is read, so a wrong line count stops the test first.
  ASSERT_EQ(text.size(), 2u);
  EXPECT_NE(std::string(text.line(0)).find("\x1b[2mAda · 2026"), std::string::npos);
  // Widths are compared with and without the dimming, so the check holds however wide the middle
  // dot is counted.
  EXPECT_EQ(reader_columns(dim_line("Ada · 2026")), reader_columns("Ada · 2026"));
}

}  // namespace
}  // namespace pressby
