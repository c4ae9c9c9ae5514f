// The history store through the library: where it lives, its switch, what it records, search, the
// schema upgrade, and the stores it refuses without touching them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "net/pacer.hpp"
#include "store/history.hpp"
#include "store/location.hpp"
#include "store/schema.hpp"
#include "store/search_words.hpp"
#include "support/scoped.hpp"

namespace pressby::store {
namespace {

using testing::TempDir;
using Kind = StoreFailure::Kind;

// Each row gives an environment, a path style and a home folder. On Posix an absolute
// XDG_STATE_HOME wins, while a relative or empty one counts as unset and the home folder's
// .local/state is used. Windows looks only at LOCALAPPDATA: it ignores XDG_STATE_HOME and does not
// fall back to the home folder.
TEST(HistoryPath, FollowsTheStateFolderRulesOfEachPlatform) {
  struct Case {
    Env env;
    PathStyle style;
    std::optional<std::string> home;
    // Empty means that no place for the store can be worked out, as with no home on Posix or no
    // LOCALAPPDATA on Windows. The two optionals are compared whole, so an empty result matches
    // only an empty expectation.
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {{{"XDG_STATE_HOME", "/st"}}, PathStyle::Posix, "/h", "/st/pressby/history.sqlite3"},
      {{{"XDG_STATE_HOME", "/st/"}}, PathStyle::Posix, "/h", "/st/pressby/history.sqlite3"},
      {{{"XDG_STATE_HOME", "relative"}}, PathStyle::Posix, "/h", "/h/.local/state/pressby/history.sqlite3"},
      {{{"XDG_STATE_HOME", ""}}, PathStyle::Posix, "/h", "/h/.local/state/pressby/history.sqlite3"},
      {{}, PathStyle::Posix, "/h/", "/h/.local/state/pressby/history.sqlite3"},
      {{}, PathStyle::Posix, std::nullopt, std::nullopt},
      {{{"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local"}, {"XDG_STATE_HOME", "/st"}},
       PathStyle::Windows,
       "C:\\Users\\a",
       "C:\\Users\\a\\AppData\\Local\\pressby\\history.sqlite3"},
      {{}, PathStyle::Windows, "C:\\Users\\a", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(history_path(c.env, c.style, c.home), c.path) << c.path.value_or("none");
  }
  // The last separator goes with the file name, so the folder comes back without a trailing slash.
  EXPECT_EQ(folder_of("/h/.local/state/pressby/history.sqlite3", PathStyle::Posix), "/h/.local/state/pressby");
  EXPECT_EQ(folder_of("C:\\L\\pressby\\history.sqlite3", PathStyle::Windows), "C:\\L\\pressby");
}

// googletest builds a new fixture for each test, so every test starts with a folder of its own and
// no store file in it.
class Store : public ::testing::Test {
 protected:
  std::string path() const { return dir_.path() + "/history.sqlite3"; }
  // Opens the store at path(), creating it on a test's first call. It uses EXPECT because an
  // ASSERT returns without a value and so compiles only in a function returning void.
  History open() {
    auto history = History::open(path());
    EXPECT_TRUE(history.has_value()) << (history ? "" : history.error().words);
    return std::move(*history);
  }
  // Lives as long as the test, so path() names the same file on each call and a test can close its
  // store and open it again, or reach the file through a second connection.
  TempDir dir_;
};

// The overlaps matter to the tests. Stories 0 and 2 share a link under different titles, only
// story 1 mentions a gopher, and "blog" stands only in the link of story 3. Changing an entry
// changes the expected marks, counts and search results below.
const std::vector<ListedStory> kGoStories = {
    {"Go generics, one year on", "https://example.com/generics"},
    {"Profiling a gopher's lunch", "https://example.com/gopher"},
    {"Same link, another title", "https://example.com/generics"},
    {"Event loops in Go", "https://blog.example.org/event-loop"},
};

TEST_F(Store, MarksOpenedStoriesByLinkAndKeepsThemAcrossConnections) {
  {
    // The inner block closes this connection before the next one opens, so the marks read
    // afterwards can only come from the file.
    History history = open();
    ASSERT_TRUE(history.record_issues(Lang::Go, std::vector<ListedIssue>{{"#300", "https://g/issues/300"}}, 1));
    ASSERT_TRUE(history.record_stories(Lang::Go, "https://g/issues/300", kGoStories, 1));
    // The marks come back one for each story asked about and in the same order. Listing stories
    // does not mark them as opened.
    EXPECT_EQ(*history.opened_marks(kGoStories), (std::vector<bool>{false, false, false, false}));
    ASSERT_TRUE(history.record_opened(Lang::Go, "https://g/issues/300", kGoStories[0], "terminal", 2));
  }
  History again = open();
  // Only story 0 was opened, yet story 2 is marked as well because it has the same link. The title
  // plays no part in the mark.
  EXPECT_EQ(*again.opened_marks(kGoStories), (std::vector<bool>{true, false, true, false}));
  // A story opened that its menu never listed is recorded all the same.
  ASSERT_TRUE(again.record_opened(Lang::Go, "https://g/issues/301", {"Elsewhere", "https://e/x"}, "web", 3));
  EXPECT_EQ(*again.opened_marks(std::vector<ListedStory>{{"Elsewhere", "https://e/x"}}), std::vector<bool>{true});
}

// Recording an issue and listing its stories are separate steps, and only the second puts the
// issue in issues_with_stories. The set belongs to one newsletter, so a listing for Go leaves the
// one for Rust empty.
TEST_F(Store, AnIssueIsMarkedOnceItsStoriesWereListed) {
  History history = open();
  const std::vector<ListedIssue> issues = {{"#300", "https://g/issues/300"}, {"#299", "https://g/issues/299"}};
  ASSERT_TRUE(history.record_issues(Lang::Go, issues, 1));
  EXPECT_TRUE(history.issues_with_stories(Lang::Go)->empty());
  ASSERT_TRUE(history.record_stories(Lang::Go, "https://g/issues/299", kGoStories, 2));
  EXPECT_EQ(*history.issues_with_stories(Lang::Go), std::unordered_set<std::string>{"https://g/issues/299"});
  EXPECT_TRUE(history.issues_with_stories(Lang::Rust)->empty());
}

// Counts the rows in the table itself, past the History methods, so a duplicate that those methods
// might hide still shows. A statement that cannot be prepared gives -1, which equals no real
// count.
std::int64_t story_count(const History& history) {
  auto count = prepare(history.database(), "SELECT COUNT(*) FROM stories");
  return count && *step(history.database(), *count) ? column_int(*count, 0) : -1;
}

// A page that showed no story is no listing of its issue, so the issue's stories are recorded once a
// page shows them; an issue marked listed without a story (as older versions marked such pages) too.
TEST_F(Store, AnIssueListedWithoutStoriesStaysToBeListed) {
  History history = open();
  const std::string issue = "https://g/issues/300";
  ASSERT_TRUE(history.record_issues(Lang::Go, std::vector<ListedIssue>{{"#300", issue}}, 1));
  // An empty list is a successful call, but it must not mark the issue. Otherwise the stories of a
  // later, complete page would look already listed.
  ASSERT_TRUE(history.record_stories(Lang::Go, issue, std::vector<ListedStory>{}, 2));
  EXPECT_TRUE(history.issues_with_stories(Lang::Go)->empty());
  ASSERT_TRUE(history.record_stories(Lang::Go, issue, kGoStories, 3));
  EXPECT_EQ(*history.issues_with_stories(Lang::Go), std::unordered_set<std::string>{issue});
  EXPECT_EQ(story_count(history), static_cast<std::int64_t>(kGoStories.size()));

  const std::string marked = "https://g/issues/299";
  ASSERT_TRUE(history.record_issues(Lang::Go, std::vector<ListedIssue>{{"#299", marked}}, 4));
  // Sets the mark by hand, since record_stories with an empty list no longer leaves one. The issue
  // then has a listing time but no story, and must still count as not listed.
  const std::string mark = "UPDATE issues SET stories_listed = 4 WHERE link = '" + marked + "'";
  ASSERT_TRUE(execute(history.database(), mark.c_str()));
  EXPECT_EQ(*history.issues_with_stories(Lang::Go), std::unordered_set<std::string>{issue});
  ASSERT_TRUE(history.record_stories(Lang::Go, marked, kGoStories, 5));
  EXPECT_EQ(*history.issues_with_stories(Lang::Go), (std::unordered_set<std::string>{issue, marked}));
  // The same four stories now stand under two issues, which makes eight rows.
  EXPECT_EQ(story_count(history), static_cast<std::int64_t>(2 * kGoStories.size()));
}

// Within an issue a story is known by its link and title together. Stories 0 and 2 share a link
// but differ in title, so both are kept and the count is four, not three.
TEST_F(Store, AnIssuesStoriesAreStoredOnceWhateverListsThemAgain) {
  History history = open();
  // Opened before its issue was ever listed, then listed, then listed again with a repeat on the page.
  ASSERT_TRUE(history.record_opened(Lang::Go, "https://g/300", kGoStories[1], "web", 1));
  // Story 1 already has a row from being opened, so this listing must reuse it and add only the
  // other three.
  ASSERT_TRUE(history.record_stories(Lang::Go, "https://g/300", kGoStories, 2));
  std::vector<ListedStory> again = kGoStories;
  // The page now has five entries, the last equal to the first, and the count must stay at four.
  again.push_back(kGoStories[0]);
  ASSERT_TRUE(history.record_stories(Lang::Go, "https://g/300", again, 3));
  EXPECT_EQ(story_count(history), static_cast<std::int64_t>(kGoStories.size()));
  // The same stories under another issue are that issue's own.
  ASSERT_TRUE(history.record_stories(Lang::Go, "https://g/301", kGoStories, 4));
  EXPECT_EQ(story_count(history), static_cast<std::int64_t>(2 * kGoStories.size()));
  // The gopher story is stored once under each issue, and search returns both rows without merging
  // them by link.
  EXPECT_EQ(history.search("gopher", std::nullopt)->size(), 2u);
}

// Keeps the order of the search results, so a caller that does not care about ranking has to sort
// them first.
std::vector<std::string> titles(const std::vector<FoundStory>& found) {
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(f.title);
  return out;
}

TEST_F(Store, SearchFindsWordsPrefixesAndPhrasesInTitlesAndLinks) {
  History history = open();
  ASSERT_TRUE(history.record_issues(Lang::Go, std::vector<ListedIssue>{{"Go #300", "https://g/300"}}, 1));
  ASSERT_TRUE(history.record_stories(Lang::Go, "https://g/300", kGoStories, 1));
  // Both stories contain "loop" but only the first has it right after "event", which separates the
  // phrase queries from the single word. They also give the newsletter filter something to leave
  // out.
  const std::vector<ListedStory> js = {{"The event loop, explained", "https://js.example/loop"},
                                       {"Loop unrolling", "https://js.example/unroll"}};
  // This issue was never passed to record_issues. Listing its stories is enough to make them
  // searchable.
  ASSERT_TRUE(history.record_stories(Lang::Javascript, "https://js/459", js, 1));
  struct Case {
    std::string_view query;
    std::optional<Lang> only;
    std::vector<std::string> titles;
  };
  // Each row has a query, an optional newsletter and the titles it must find. The rows cover
  // letter case, a prefix with a star, quoted phrases, NOT, words found in links, and a word found
  // nowhere, which is an empty result and not an error.
  const std::vector<Case> cases = {
      {"gopher", std::nullopt, {"Profiling a gopher's lunch"}},
      {"GOPHER", std::nullopt, {"Profiling a gopher's lunch"}},
      {"gen*", std::nullopt, {"Go generics, one year on", "Same link, another title"}},  // the second by its link
      {"\"event loop\"", std::nullopt, {"The event loop, explained", "Event loops in Go"}},
      {"\"event loop\"", Lang::Javascript, {"The event loop, explained"}},
      {"\"event loop\" NOT blog", std::nullopt, {"The event loop, explained"}},
      {"\"event loop*\"", Lang::Go, {"Event loops in Go"}},
      {"blog", std::nullopt, {"Event loops in Go"}},  // found by its link
      {"loop", Lang::Javascript, {"Loop unrolling", "The event loop, explained"}},
      {"zebra", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto found = history.search(c.query, c.only);
    ASSERT_TRUE(found) << c.query;
    // Both lists are sorted before they are compared, so a change in ranking cannot fail this
    // test.
    auto got = titles(*found);  // the order is the next test's
    std::sort(got.begin(), got.end());
    auto want = c.titles;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.query;
  }
  // The table checks titles only, so one result is checked here in its other fields. The issue
  // title comes from the earlier record_issues call, since record_stories is given only the
  // issue's link.
  auto found = history.search("gopher", std::nullopt);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].newsletter, Lang::Go);
  EXPECT_EQ((*found)[0].link, "https://example.com/gopher");
  EXPECT_EQ((*found)[0].issue_title, "Go #300");
}

// There are 81 matching stories, so kSearchLimit may not exceed 81 or the size check fails. The
// short "rust rust" holds the word twice and must rank first, although it was recorded last.
TEST_F(Store, SearchPutsTheBestMatchFirstAndStopsAtTheLimit) {
  History history = open();
  std::vector<std::string> texts;
  for (int i = 0; i < 80; ++i) texts.push_back("rust weekly note " + std::to_string(i) + " with many other words here");
  texts.push_back("rust rust");
  std::vector<ListedStory> stories;
  std::vector<std::string> links;  // the stories only view their texts: these keep them
  // The links are complete before the next loop takes views of them. In a single loop, a push_back
  // that reallocates would move the strings, and views of short ones would be left dangling.
  for (std::size_t i = 0; i < texts.size(); ++i) links.push_back("https://r/" + std::to_string(i));
  for (std::size_t i = 0; i < texts.size(); ++i) stories.push_back({texts[i], links[i]});
  ASSERT_TRUE(history.record_stories(Lang::Rust, "https://r/issue", stories, 1));
  auto found = history.search("rust", std::nullopt);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), static_cast<std::size_t>(kSearchLimit));
  EXPECT_EQ(found->front().title, "rust rust");
}

TEST_F(Store, AQueryTheIndexCannotReadIsToldInWords) {
  History history = open();
  // In turn: a quote never closed, a parenthesis never closed, an operator alone, an operator with
  // nothing after it, and a star with no word before it.
  for (std::string_view query : {"\"event loop", "a(b", "AND", "loop OR", "*"}) {
    auto found = history.search(query, std::nullopt);
    ASSERT_FALSE(found) << query;
    EXPECT_EQ(found.error().kind, Kind::BadQuery) << query;
    // The message is meant for the user, so the raw wording of SQLite's search module must not
    // leak into it.
    EXPECT_EQ(found.error().words.find("fts5"), std::string::npos) << found.error().words;
    EXPECT_EQ(found.error().words.find("syntax error"), std::string::npos) << found.error().words;
  }
}

// The word limit applies to distinct words, and letter case does not make a word distinct. The
// 2000 words in repeated therefore count as one and find the story, while the numbered words in
// many all count.
TEST_F(Store, ARepeatedWordCountsOnceAndTooManyWordsAreRefused) {
  History history = open();
  ASSERT_TRUE(history.record_stories(Lang::Go, "https://g/300", kGoStories, 1));
  std::string repeated, many;
  for (int i = 0; i < 1000; ++i) repeated += "GOPHER gopher ";
  for (std::size_t i = 0; i < kSearchWordLimit; ++i) many += "gopher" + std::to_string(i) + " ";
  auto found = history.search(repeated, std::nullopt);
  ASSERT_TRUE(found) << found.error().words;
  EXPECT_EQ(titles(*found), std::vector<std::string>{"Profiling a gopher's lunch"});
  EXPECT_TRUE(history.search(many, std::nullopt));  // at the limit: no match, no error
  // The string many ends in a space, so "one" and "more" join it as two separate words: 32 + 2 =
  // 34.
  auto refused = history.search(many + "one more", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::BadQuery);
  // The 32 is written out here, so this text has to change together with kSearchWordLimit.
  EXPECT_EQ(refused.error().words, "the search has 34 words, more than the 32 a search may have");
}

// The tables as the first version of pressby's store wrote them, filled the way it filled them.
void write_version_1_file(const std::string& path) {
  // Uses SQLite directly, because opening the file through History would bring it to the current
  // schema.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The story ids are left to SQLite, which numbers them 1 and 2 in insert order, so the opened
  // row with story 2 means the borrow checker tour. Issue 664 deliberately has no story. The
  // version number tells History::open where to start upgrading.
  const char* sql = R"sql(
CREATE TABLE issues (id INTEGER PRIMARY KEY, newsletter TEXT NOT NULL, link TEXT NOT NULL, title TEXT NOT NULL,
  first_seen INTEGER NOT NULL, UNIQUE (newsletter, link));
CREATE TABLE stories (id INTEGER PRIMARY KEY, newsletter TEXT NOT NULL, issue_link TEXT NOT NULL,
  title TEXT NOT NULL, link TEXT NOT NULL, first_seen INTEGER NOT NULL,
  UNIQUE (newsletter, issue_link, link, title));
CREATE TABLE opened (story INTEGER NOT NULL REFERENCES stories (id), view TEXT NOT NULL, at INTEGER NOT NULL);
INSERT INTO issues (newsletter, link, title, first_seen) VALUES
  ('rust', 'https://r/665', 'This Week in Rust 665', 10), ('rust', 'https://r/664', 'This Week in Rust 664', 10);
INSERT INTO stories (newsletter, issue_link, title, link, first_seen) VALUES
  ('rust', 'https://r/665', 'Async closures are stable', 'https://blog/async', 11),
  ('rust', 'https://r/665', 'A borrow checker tour', 'https://blog/borrow', 11);
INSERT INTO opened (story, view, at) VALUES (2, 'terminal', 12);
PRAGMA user_version = 1;
)sql";
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The first schema had no search index and no mark for listed issues, so the upgrade has to derive
// both from the stories already there.
TEST_F(Store, AFileOfTheFirstSchemaIsUpgradedWithWhatItHeld) {
  write_version_1_file(path());
  History history = open();
  auto version = prepare(history.database(), "PRAGMA user_version");
  ASSERT_TRUE(version && *step(history.database(), *version));
  EXPECT_EQ(column_int(*version, 0), kSchemaVersion);
  EXPECT_EQ(titles(*history.search("async", std::nullopt)), std::vector<std::string>{"Async closures are stable"});
  // Issue 665 has stories and comes out as listed. Issue 664 has none and must stay to be listed.
  EXPECT_EQ(*history.issues_with_stories(Lang::Rust), std::unordered_set<std::string>{"https://r/665"});
  const std::vector<ListedStory> listed = {{"Async closures are stable", "https://blog/async"},
                                           {"A borrow checker tour", "https://blog/borrow"}};
  // The opening recorded before the upgrade must still belong to the same story, so the second is
  // marked and the first is not.
  EXPECT_EQ(*history.opened_marks(listed), (std::vector<bool>{false, true}));
  // Stories added after the upgrade are searchable too.
  ASSERT_TRUE(
      history.record_stories(Lang::Rust, "https://r/664", std::vector<ListedStory>{{"Trait upcasting", "u"}}, 20));
  EXPECT_EQ(titles(*history.search("upcast*", std::nullopt)), std::vector<std::string>{"Trait upcasting"});
}

// A file of the second schema, its index filled the way that version filled it (the bare newsletter
// key in the newsletter column).
void write_version_2_file(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Entry 0 takes an empty file to version 1 and entry 1 takes that to version 2. Later entries
  // are left for History::open to run, so the first two must go on producing the schemas of their
  // time.
  for (int from = 0; from < 2; ++from) {
    ASSERT_EQ(sqlite3_exec(db, migrations()[static_cast<std::size_t>(from)], nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
  }
  // The ids are written out because each row of story_text must carry its story's id as rowid. The
  // value of indexed_up_to matches the highest story id, so the index presents itself as complete
  // and only a rebuild can replace what it holds.
  const char* sql = R"sql(
INSERT INTO issues (id, newsletter, link, title, first_seen, stories_listed) VALUES
  (1, 'rust', 'https://r/665', 'This Week in Rust 665', 10, 10), (2, 'go', 'https://g/300', 'Go #300', 10, 10);
INSERT INTO stories (id, issue, title, link, first_seen) VALUES
  (1, 1, 'Async closures are stable', 'https://blog/async', 11),
  (2, 2, 'Async preemption in Go', 'https://go/async', 11);
INSERT INTO story_text (rowid, title, link, newsletter)
  SELECT s.id, s.title, s.link, i.newsletter FROM stories s JOIN issues i ON i.id = s.issue;
UPDATE text_index SET indexed_up_to = 2;
PRAGMA user_version = 2;
)sql";
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(Store, AFileOfTheSecondSchemaHasItsIndexRebuilt) {
  write_version_2_file(path());
  History history = open();
  struct Case {
    std::string_view query;
    std::optional<Lang> only;
    std::vector<std::string> titles;
  };
  // The Rust story has "rust" in neither title nor link, so only an index row left from the old
  // version could match it. The word "go" still finds a story because it stands in that story's
  // own title.
  const Case cases[] = {
      {"async", Lang::Rust, {"Async closures are stable"}},
      {"async", Lang::Go, {"Async preemption in Go"}},
      {"rust", std::nullopt, {}},  // the newsletter's name is no word of its stories
      {"go", std::nullopt, {"Async preemption in Go"}},
  };
  for (const auto& c : cases) {
    auto found = history.search(c.query, c.only);
    ASSERT_TRUE(found) << c.query;
    // The titles are compared unsorted, which works because no case expects more than one.
    EXPECT_EQ(titles(*found), c.titles) << c.query;
  }
}

TEST_F(Store, FilesItCannotUseAreRefusedAndLeftAsTheyAre) {
  struct Case {
    std::string name;
    std::string bytes;
    Kind kind;
  };
  // The second file starts with the 16 bytes that open every SQLite database. The length is passed
  // explicitly because the last of them is a zero byte, at which a plain string literal would end.
  const Case cases[] = {
      {"garbage", std::string(4096, 'x'), Kind::Corrupt},
      {"truncated header", std::string("SQLite format 3\0", 16) + std::string(200, '\xff'), Kind::Corrupt},
  };
  for (const auto& c : cases) {
    const std::string file = dir_.write(c.name, c.bytes);
    auto history = History::open(file);
    ASSERT_FALSE(history) << c.name;
    EXPECT_EQ(history.error().kind, c.kind) << c.name << ": " << history.error().words;
    // Compares the whole content, so even a refused open that rewrote a header would be noticed.
    EXPECT_EQ(testing::read_file(file), c.bytes) << c.name;
    EXPECT_NE(warning_line(history.error(), file).find(file), std::string::npos);
  }
  // A store of a newer pressby is not touched either.
  { History history = open(); }
  // The version is raised over a plain connection once the store is closed. The file stays a valid
  // store in all other respects, so the number alone must cause the refusal.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  auto newer = History::open(path());
  ASSERT_FALSE(newer);
  EXPECT_EQ(newer.error().kind, Kind::Newer);
}

TEST_F(Store, AStoreLockedPastTheTimeoutFailsAsLocked) {
  History history = open();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
  // EXCLUSIVE takes the lock at once, where a plain BEGIN would take none until its first
  // statement. The write below therefore waits out the store's timeout and then fails.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto recorded = history.record_stories(Lang::Go, "i", kGoStories, 1);
  ASSERT_FALSE(recorded);
  EXPECT_EQ(recorded.error().kind, Kind::Locked);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The same History object must work again once the lock is gone, so a failed write may not leave
  // a transaction open.
  EXPECT_TRUE(history.record_stories(Lang::Go, "i", kGoStories, 1));
}

TEST_F(Store, TwoWritersAtOnceLoseNothing) {
  { History created = open(); }
  // Each thread opens its own connection, so the two meet only in the file and its locks. The
  // store is created beforehand, which keeps the threads from racing to build the schema.
  auto writer = [this](Lang lang) {
    auto history = History::open(path());
    ASSERT_TRUE(history);
    for (int issue = 0; issue < 40; ++issue) {
      std::vector<std::string> texts;
      for (int i = 0; i < 25; ++i) texts.push_back("story " + std::to_string(issue) + "-" + std::to_string(i));
      std::vector<ListedStory> stories;
      std::vector<std::string> links;
      for (const auto& t : texts) links.push_back("https://x/" + t);
      for (std::size_t i = 0; i < texts.size(); ++i) stories.push_back({texts[i], links[i]});
      // Both threads use the same issue links, so the stories stay apart only if issues are kept
      // by newsletter as well as link.
      ASSERT_TRUE(history->record_stories(lang, "https://x/issue/" + std::to_string(issue), stories, issue));
    }
  };
  std::thread first(writer, Lang::Go);
  std::thread second(writer, Lang::Rust);
  first.join();
  second.join();
  History history = open();
  auto count =
      prepare(history.database(),
              "SELECT i.newsletter, COUNT(*) FROM stories s JOIN issues i ON i.id = s.issue GROUP BY i.newsletter");
  ASSERT_TRUE(count);
  std::map<std::string, std::int64_t> counts;
  while (*step(history.database(), *count)) counts[column_text(*count, 0)] = column_int(*count, 1);
  // Each writer stores 40 issues of 25 stories, which is 1000 rows. A lower number would mean that
  // a write was lost.
  EXPECT_EQ(counts, (std::map<std::string, std::int64_t>{{"go", 1000}, {"rust", 1000}}));
}

TEST(Pacer, WaitsOnlyForTheRestOfTheGapSinceTheSameSiteLastAnswered) {
  using namespace std::chrono_literals;
  // The clock is a plain variable, and the sleep function moves it forward instead of waiting. The
  // test takes no real time and its gaps are exact.
  Pacer::Clock::time_point now{};
  std::vector<Pacer::Clock::duration> slept;
  Pacer pacer(
      1s, [&] { return now; },
      [&](Pacer::Clock::duration d) {
        slept.push_back(d);
        now += d;
      });
  // The gap is measured from the end of a request, so the time it takes passes between wait_turn
  // and request_ended.
  auto request = [&](std::string_view url, std::chrono::milliseconds takes) {
    pacer.wait_turn(url);
    now += takes;
    pacer.request_ended(url);
  };
  request("https://golangweekly.com/issues", 100ms);
  request("https://this-week-in-rust.org/blog/", 100ms);  // another site: no wait
  // The clock goes from 200 ms to 500 ms. The first site answered at 100 ms, so 400 ms of its
  // one-second gap have passed and 600 ms remain. The host is written in other letter case below
  // and still counts as the same site.
  now += 300ms;
  request("https://GolangWeekly.com/issues/300", 50ms);  // waits out the 600 ms left since 100 ms
  now += 2s;
  request("https://golangweekly.com/issues/299", 50ms);  // the gap has passed
  request("https://golangweekly.com:8443/x", 50ms);      // another port is another site
  // One entry for five requests also shows that the sleep function is not called when there is
  // nothing to wait for.
  EXPECT_EQ(slept, (std::vector<Pacer::Clock::duration>{600ms}));
  EXPECT_EQ(site_of("http://127.0.0.1:8080/rust/blog?x#y"), "http://127.0.0.1:8080");
}

}  // namespace
}  // namespace pressby::store
