/*
 * Settles whether a story opens as its whole page or as its article, from PRESSBY_READER and the
 * "reader" member of the configuration file. The tests go up in layers: the decision on given
 * values, the member taken from JSON text, and then both through a real file in a temporary home
 * folder. Whatever is absent or unusable falls through to the next source, and at the end to the
 * page.
 */
#include "cli/reader_mode.hpp"

#include <gtest/gtest.h>

#include "support/scoped.hpp"

namespace pressby {
namespace {

using testing::TempDir;

TEST(ReaderMode, TheEnvironmentWinsAndOnlyArticleAsksForTheArticle) {
  struct Case {
    std::optional<std::string> variable;    // PRESSBY_READER
    std::optional<std::string> configured;  // the configuration file's "reader" member
    StoryView mode;
  };
  // Values are compared exactly, so "Article" in the file still gives the page. A valid variable
  // wins in both directions: "page" beats a file that says "article", and the reverse.
  const Case cases[] = {
      {std::nullopt, std::nullopt, StoryView::Page},
      {std::nullopt, "article", StoryView::Article},
      {std::nullopt, "page", StoryView::Page},
      {std::nullopt, "Article", StoryView::Page},
      {std::nullopt, "", StoryView::Page},
      {"article", std::nullopt, StoryView::Article},
      {"article", "page", StoryView::Article},
      {"page", "article", StoryView::Page},
      {"page", std::nullopt, StoryView::Page},
      // Any other value of the variable counts as unset: the file decides.
      {"", "article", StoryView::Article},
      {"ARTICLE", "article", StoryView::Article},
      {"ARTICLE", std::nullopt, StoryView::Page},
      {"articles", "page", StoryView::Page},
  };
  for (const Case& c : cases) {
    Env env;
    // Leaving the variable out keeps the unset case apart from the empty one, which has a row of
    // its own.
    if (c.variable) env.set("PRESSBY_READER", *c.variable);
    EXPECT_EQ(decide_reader_mode(env, c.configured), c.mode)
        << c.variable.value_or("(unset)") << " / " << c.configured.value_or("(none)");
  }
}

TEST(ReaderMode, TheConfigurationMemberIsATopLevelStringReadQuietly) {
  struct Case {
    std::string_view text;
    std::optional<std::string> member;
  };
  const Case cases[] = {
      {R"({"reader": "article"})", "article"},
      {R"({"cohere_token": "t", "reader": "page", "history": false})", "page"},
      {R"({"reader": "article", "reader": "page"})", "page"},  // the last one counts
      {R"({"reader": "page", "reader": "article"})", "article"},
      {R"({"reader": "art\u0069cle"})", "article"},
      {R"({"reader": true})", std::nullopt},
      {R"({"reader": 1})", std::nullopt},
      {R"({"reader": null})", std::nullopt},
      {R"({"reader": ["article"]})", std::nullopt},
      {R"({"reader": {"mode": "article"}})", std::nullopt},
      {R"({"reader": "article", "reader": {}})", std::nullopt},
      {R"({"nested": {"reader": "article"}})", std::nullopt},
      {R"([{"reader": "article"}])", std::nullopt},
      {R"("article")", std::nullopt},
      {R"({"reader": "article")", std::nullopt},  // not complete: invalid
      {R"({"reader": "article"} trailing)", std::nullopt},
      {"", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(configured_reader(c.text), c.member) << c.text;
}

TEST(ReaderMode, ReadsTheMemberFromTheConfigurationFileInTheHomeFolder) {
  // The steps share this folder and build on one another: no file, a valid file, then a broken
  // one. The results have to change with the file, so an answer kept from an earlier call would
  // fail.
  TempDir home;
  const Env env{{"HOME", home.path()}};
  EXPECT_EQ(reader_member_of_config_file(env), std::nullopt);  // no file
  EXPECT_EQ(reader_mode(env), StoryView::Page);

  home.write(".config/pressby.json", R"({"cohere_token": "t", "reader": "article"})");
  EXPECT_EQ(reader_member_of_config_file(env), "article");
  EXPECT_EQ(reader_mode(env), StoryView::Article);
  EXPECT_EQ(reader_mode(Env{{"HOME", home.path()}, {"PRESSBY_READER", "page"}}), StoryView::Page);

  // Broken JSON counts as having no member, so the page is the result, and the variable can still
  // ask for the article.
  home.write(".config/pressby.json", "{not json");
  EXPECT_EQ(reader_mode(env), StoryView::Page);
  EXPECT_EQ(reader_mode(Env{{"HOME", home.path()}, {"PRESSBY_READER", "article"}}), StoryView::Article);
}

TEST(ReaderMode, AFolderInPlaceOfTheConfigurationFileIsNoMember) {
  TempDir home;
  // Writing a file below pressby.json makes that name a folder, so the path exists but cannot be
  // read as a file.
  home.write(".config/pressby.json/inside", "");
  EXPECT_EQ(reader_member_of_config_file(Env{{"HOME", home.path()}}), std::nullopt);
}

}  // namespace
}  // namespace pressby
