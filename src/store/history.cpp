#include "store/history.hpp"

#include <sqlite3.h>

#include <fmt/format.h>
#include <array>

#include "store/schema.hpp"
#include "store/search_words.hpp"

namespace pressby::store {
namespace {

using Kind = StoreFailure::Kind;

constexpr std::array<std::string_view, 6> kKeys = {"javascript", "rust", "go", "python", "php", "cpp"};

// FTS5's own error texts name its internals ("fts5: syntax error near ..."); the user is told what is
// wrong with the query instead.
StoreFailure bad_query(std::string_view query, const SqlFailure& failure) {
  if ((failure.code & 0xff) != SQLITE_ERROR) return failed(failure);
  std::size_t quotes = 0;
  for (char c : query) quotes += c == '"' ? 1 : 0;
  if (quotes % 2 == 1) return StoreFailure{Kind::BadQuery, "a quoted phrase in the search is not closed"};
  return StoreFailure{Kind::BadQuery,
                      "the search cannot be read; use words, word* for a prefix and \"quoted phrases\" "
                      "(punctuation other than quotes and * goes inside quotes)"};
}

}  // namespace

std::string warning_line(const StoreFailure& failure, std::string_view path) {
  const std::string why =
      failure.kind == Kind::Corrupt
          ? fmt::format("{} is not a history file pressby can read ({}); it is left as it is", path, failure.words)
          : failure_reason(failure, path);
  return "pressby: no history in this run: " + why;
}

std::string_view newsletter_key(Lang lang) { return kKeys.at(static_cast<std::size_t>(lang)); }

std::optional<Lang> newsletter_of_key(std::string_view key) {
  for (Lang lang : kAllLangs) {
    if (newsletter_key(lang) == key) return lang;
  }
  return std::nullopt;
}

std::expected<History, StoreFailure> History::open(const std::string& path) {
  auto opened = open_store_file(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  Database db = std::move(*opened);
  if (auto migrated = migrate(db); !migrated) {
    StoreFailure failure = failed(migrated.error());
    if (migrated.error().code == 0) failure.kind = Kind::Newer;
    return std::unexpected(std::move(failure));
  }
  // WAL makes a commit safe without waiting for the disk at every transaction's end.
  if (auto sync = execute(db, "PRAGMA synchronous = NORMAL"); !sync) return std::unexpected(failed(sync.error()));
  return History(std::move(db));
}

namespace {

struct IssueRow {
  std::int64_t id = 0;
  bool stories_listed = false;
};

// The issue's row, added when missing. An issue first met through one of its stories has its link for a
// title until its archive entry brings the real one.
std::expected<Statement, StoreFailure> prepare_issue_upsert(const Database& db) {
  return checked(prepare(db,
                         "INSERT INTO issues (newsletter, link, title, first_seen) VALUES (?1, ?2, ?3, ?4) "
                         "ON CONFLICT (newsletter, link) DO UPDATE SET title = CASE "
                         "WHEN issues.title = issues.link THEN excluded.title ELSE issues.title END "
                         "RETURNING id, stories_listed"));
}

// `upsert` from prepare_issue_upsert, used again for every issue of a transaction.
std::expected<IssueRow, StoreFailure> issue_row(const Database& db, Statement& upsert_statement, Lang lang,
                                                std::string_view link, std::optional<std::string_view> title,
                                                std::int64_t now) {
  Statement* upsert = &upsert_statement;
  reset(*upsert);
  bind(*upsert, 1, newsletter_key(lang));
  bind(*upsert, 2, link);
  bind(*upsert, 3, title.value_or(link));
  bind(*upsert, 4, now);
  auto row = step(db, *upsert);
  if (!row) return std::unexpected(failed(row.error()));
  IssueRow issue{.id = column_int(*upsert, 0), .stories_listed = !column_is_null(*upsert, 1)};
  if (auto done = run_to_end(db, *upsert); !done) return std::unexpected(done.error());
  return issue;
}

// A story's title and link, viewed: repeats are found without copying either.
struct StoryKey {
  std::string_view title;
  std::string_view link;
  friend bool operator==(const StoryKey&, const StoryKey&) = default;
};

struct StoryKeyHash {
  std::size_t operator()(const StoryKey& key) const noexcept {
    const std::size_t title = std::hash<std::string_view>{}(key.title);
    return title ^ (std::hash<std::string_view>{}(key.link) + 0x9e3779b97f4a7c15ULL + (title << 6) + (title >> 2));
  }
};

}  // namespace

std::expected<void, StoreFailure> History::record_issues(Lang lang, std::span<const ListedIssue> issues,
                                                         std::int64_t now) {
  WriteTransaction transaction(db_);
  if (auto begun = transaction.begin(); !begun) return begun;
  auto upsert = prepare_issue_upsert(db_);
  if (!upsert) return std::unexpected(upsert.error());
  for (const ListedIssue& issue : issues) {
    if (auto row = issue_row(db_, *upsert, lang, issue.link, issue.title, now); !row) {
      return std::unexpected(row.error());
    }
  }
  return transaction.commit();
}

std::expected<void, StoreFailure> History::record_stories(Lang lang, std::string_view issue_link,
                                                          std::span<const ListedStory> stories, std::int64_t now) {
  // A page that showed no story is no listing of its issue: nothing is marked, so its stories are
  // still recorded once a page shows them.
  if (stories.empty()) return {};
  WriteTransaction transaction(db_);
  if (auto begun = transaction.begin(); !begun) return begun;
  auto upsert = prepare_issue_upsert(db_);
  if (!upsert) return std::unexpected(upsert.error());
  auto issue = issue_row(db_, *upsert, lang, issue_link, std::nullopt, now);
  if (!issue) return std::unexpected(issue.error());
  // Stories already there (opened before their issue was listed), and repeats on the page, once each.
  std::vector<std::pair<std::string, std::string>> existing_texts;  // what the keys of stored rows view
  std::unordered_set<StoryKey, StoryKeyHash> stored;
  auto existing = checked(prepare(db_, "SELECT title, link FROM stories WHERE issue = ?1"));
  if (!existing) return std::unexpected(existing.error());
  bind(*existing, 1, issue->id);
  for (;;) {
    auto row = step(db_, *existing);
    if (!row) return std::unexpected(failed(row.error()));
    if (!*row) break;
    existing_texts.emplace_back(column_text(*existing, 0), column_text(*existing, 1));
  }
  // An issue's stories are stored once, when it is first listed; one marked listed without a story
  // (older versions marked a page that showed none) is listed now.
  if (issue->stories_listed && !existing_texts.empty()) return transaction.commit();
  stored.reserve(existing_texts.size() + stories.size());
  for (const auto& [title, link] : existing_texts) stored.insert({title, link});

  auto insert = checked(prepare(db_, "INSERT INTO stories (issue, title, link, first_seen) VALUES (?1, ?2, ?3, ?4)"));
  if (!insert) return std::unexpected(insert.error());
  for (const ListedStory& story : stories) {
    if (!stored.insert({story.title, story.link}).second) continue;
    reset(*insert);
    bind(*insert, 1, issue->id);
    bind_in_place(*insert, 2, story.title);  // the stories outlive the statement
    bind_in_place(*insert, 3, story.link);
    bind(*insert, 4, now);
    if (auto done = run_to_end(db_, *insert); !done) return done;
  }
  auto listed = checked(prepare(db_, "UPDATE issues SET stories_listed = ?2 WHERE id = ?1"));
  if (!listed) return std::unexpected(listed.error());
  bind(*listed, 1, issue->id);
  bind(*listed, 2, now);
  if (auto done = run_to_end(db_, *listed); !done) return done;
  return transaction.commit();
}

std::expected<void, StoreFailure> History::record_opened(Lang lang, std::string_view issue_link,
                                                         const ListedStory& story, std::string_view view,
                                                         std::int64_t now) {
  WriteTransaction transaction(db_);
  if (auto begun = transaction.begin(); !begun) return begun;
  auto upsert = prepare_issue_upsert(db_);
  if (!upsert) return std::unexpected(upsert.error());
  auto issue = issue_row(db_, *upsert, lang, issue_link, std::nullopt, now);
  if (!issue) return std::unexpected(issue.error());
  auto find = checked(prepare(db_, "SELECT id FROM stories WHERE issue = ?1 AND title = ?2 AND link = ?3 LIMIT 1"));
  if (!find) return std::unexpected(find.error());
  bind(*find, 1, issue->id);
  bind(*find, 2, story.title);
  bind(*find, 3, story.link);
  auto found = step(db_, *find);
  if (!found) return std::unexpected(failed(found.error()));
  std::int64_t story_id = *found ? column_int(*find, 0) : 0;
  if (!*found) {
    // The story is normally there since its menu listed it; it is added when it is not.
    auto insert = checked(prepare(db_,
                                  "INSERT INTO stories (issue, title, link, first_seen) VALUES (?1, ?2, ?3, ?4) "
                                  "RETURNING id"));
    if (!insert) return std::unexpected(insert.error());
    bind(*insert, 1, issue->id);
    bind(*insert, 2, story.title);
    bind(*insert, 3, story.link);
    bind(*insert, 4, now);
    auto added = step(db_, *insert);
    if (!added) return std::unexpected(failed(added.error()));
    story_id = column_int(*insert, 0);
    if (auto done = run_to_end(db_, *insert); !done) return done;
  }
  auto opened = checked(prepare(db_, "INSERT INTO opened (story, view, at) VALUES (?1, ?2, ?3)"));
  if (!opened) return std::unexpected(opened.error());
  bind(*opened, 1, story_id);
  bind(*opened, 2, view);
  bind(*opened, 3, now);
  if (auto done = run_to_end(db_, *opened); !done) return done;
  return transaction.commit();
}

std::expected<std::vector<bool>, StoreFailure> History::opened_marks(std::span<const ListedStory> stories) {
  // Few stories are ever opened: their links are read once and the menu is marked from that set.
  auto query = checked(prepare(db_, "SELECT DISTINCT s.link FROM opened o JOIN stories s ON s.id = o.story"));
  if (!query) return std::unexpected(query.error());
  std::unordered_set<std::string_view> links;
  std::vector<std::string> owned;
  for (;;) {
    auto row = step(db_, *query);
    if (!row) return std::unexpected(failed(row.error()));
    if (!*row) break;
    owned.push_back(column_text(*query, 0));
  }
  for (const auto& link : owned) links.insert(link);
  std::vector<bool> marks;
  marks.reserve(stories.size());
  for (const ListedStory& story : stories) marks.push_back(!links.empty() && links.contains(story.link));
  return marks;
}

std::expected<std::unordered_set<std::string>, StoreFailure> History::issues_with_stories(Lang lang) {
  auto query = checked(prepare(db_,
                               "SELECT link FROM issues WHERE newsletter = ?1 AND stories_listed IS NOT NULL "
                               "AND EXISTS (SELECT 1 FROM stories WHERE stories.issue = issues.id)"));
  if (!query) return std::unexpected(query.error());
  bind(*query, 1, newsletter_key(lang));
  std::unordered_set<std::string> links;
  for (;;) {
    auto row = step(db_, *query);
    if (!row) return std::unexpected(failed(row.error()));
    if (!*row) return links;
    links.insert(column_text(*query, 0));
  }
}

std::expected<std::vector<std::string>, StoreFailure> History::story_links(Lang lang, std::string_view issue_link) {
  auto query = checked(prepare(db_,
                               "SELECT s.link FROM stories s JOIN issues i ON i.id = s.issue "
                               "WHERE i.newsletter = ?1 AND i.link = ?2 ORDER BY s.id"));
  if (!query) return std::unexpected(query.error());
  bind(*query, 1, newsletter_key(lang));
  bind(*query, 2, issue_link);
  std::vector<std::string> links;
  for (;;) {
    auto row = step(db_, *query);
    if (!row) return std::unexpected(failed(row.error()));
    if (!*row) return links;
    links.push_back(column_text(*query, 0));
  }
}

std::expected<void, StoreFailure> History::index_new_stories() {
  auto behind = [&]() -> std::expected<std::optional<std::int64_t>, StoreFailure> {
    auto query =
        checked(prepare(db_, "SELECT indexed_up_to, (SELECT COALESCE(MAX(id), 0) FROM stories) FROM text_index"));
    if (!query) return std::unexpected(query.error());
    auto row = step(db_, *query);
    if (!row) return std::unexpected(failed(row.error()));
    if (!*row || column_int(*query, 0) >= column_int(*query, 1)) return std::nullopt;
    return column_int(*query, 0);
  };
  // Reading first: a store with nothing new is not written, nor locked.
  auto first = behind();
  if (!first) return std::unexpected(first.error());
  if (!*first) return {};
  WriteTransaction transaction(db_);
  if (auto begun = transaction.begin(); !begun) return begun;
  auto from = behind();  // another pressby may have indexed them meanwhile
  if (!from) return std::unexpected(from.error());
  if (!*from) return transaction.commit();
  auto index =
      checked(prepare(db_,
                      "INSERT INTO story_text (rowid, title, link, newsletter) "
                      "SELECT s.id, s.title, s.link, 'newsletter' || i.newsletter FROM stories s JOIN issues i "
                      "ON i.id = s.issue WHERE s.id > ?1 ORDER BY s.id"));
  if (!index) return std::unexpected(index.error());
  bind(*index, 1, **from);
  if (auto done = run_to_end(db_, *index); !done) return done;
  if (auto done = execute(db_, "UPDATE text_index SET indexed_up_to = (SELECT COALESCE(MAX(id), 0) FROM stories)");
      !done) {
    return std::unexpected(failed(done.error()));
  }
  return transaction.commit();
}

std::expected<std::vector<FoundStory>, StoreFailure> History::search(std::string_view query, std::optional<Lang> only,
                                                                     int limit) {
  const SearchWords asked = search_words(query);
  if (asked.words > kSearchWordLimit) {
    return std::unexpected(StoreFailure{
        Kind::BadQuery,
        fmt::format("the search has {} words, more than the {} a search may have", asked.words, kSearchWordLimit)});
  }
  if (auto indexed = index_new_stories(); !indexed) return std::unexpected(indexed.error());
  // The words are looked for in titles and links only; the newsletter column ("newsletterrust", see the
  // schema) narrows the search, so "rust" finds stories about Rust, not every story of This Week in Rust.
  std::string match = "{title link} : (" + asked.query + ")";
  if (only) match = "newsletter : newsletter" + std::string(newsletter_key(*only)) + " AND " + match;
  // Ordering by bm25() under a LIMIT lets SQLite keep only the best rows while it scores the matches;
  // FTS5's own `ORDER BY rank` sorts them all first, a fifth slower for a word in 10,000 titles.
  auto statement = checked(prepare(db_,
                                   "SELECT i.newsletter, s.title, s.link, i.link, i.title FROM "
                                   "(SELECT rowid AS id, bm25(story_text) AS score FROM story_text "
                                   "WHERE story_text MATCH ?1 ORDER BY score LIMIT ?2) AS found "
                                   "JOIN stories s ON s.id = found.id JOIN issues i ON i.id = s.issue "
                                   "ORDER BY found.score"));
  if (!statement) return std::unexpected(statement.error());
  bind(*statement, 1, match);
  bind(*statement, 2, std::int64_t{limit});
  std::vector<FoundStory> found;
  for (;;) {
    auto row = step(db_, *statement);
    if (!row) return std::unexpected(bad_query(query, row.error()));
    if (!*row) return found;
    auto lang = newsletter_of_key(column_text(*statement, 0));
    if (!lang) continue;  // a newsletter a later pressby knows
    std::string issue_link = column_text(*statement, 3);
    std::string issue_title = column_text(*statement, 4);
    if (issue_title == issue_link) issue_title.clear();
    found.push_back(FoundStory{.newsletter = *lang,
                               .title = column_text(*statement, 1),
                               .link = column_text(*statement, 2),
                               .issue_link = std::move(issue_link),
                               .issue_title = std::move(issue_title)});
  }
}

}  // namespace pressby::store
