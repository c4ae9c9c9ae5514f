#include "store/history.hpp"

#include <sqlite3.h>

#include <fmt/format.h>
#include <array>

#include "store/schema.hpp"

namespace pressby::store {
namespace {

using Kind = StoreFailure::Kind;

constexpr std::array<std::string_view, 6> kKeys = {"javascript", "rust", "go", "python", "php", "cpp"};

Kind kind_of(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Kind::Locked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Kind::Corrupt;
    case SQLITE_READONLY:
      return Kind::ReadOnly;
    case SQLITE_FULL:
      return Kind::Full;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
    case SQLITE_AUTH:
      return Kind::Unavailable;
    default:
      return Kind::Other;
  }
}

StoreFailure failed(const SqlFailure& failure) { return StoreFailure{kind_of(failure.code), failure.words}; }

template <class T>
std::expected<T, StoreFailure> checked(std::expected<T, SqlFailure> result) {
  if (!result) return std::unexpected(failed(result.error()));
  return std::move(*result);
}

// A write transaction that is rolled back unless committed. BEGIN IMMEDIATE takes the write lock at
// once, so a busy store is met (and waited for) before any work.
class WriteTransaction {
 public:
  explicit WriteTransaction(const Database& db) : db_(db) {}
  ~WriteTransaction() {
    if (open_) (void)execute(db_, "ROLLBACK");
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  std::expected<void, StoreFailure> begin() {
    if (auto begun = execute(db_, "BEGIN IMMEDIATE"); !begun) return std::unexpected(failed(begun.error()));
    open_ = true;
    return {};
  }
  std::expected<void, StoreFailure> commit() {
    auto done = execute(db_, "COMMIT");
    if (!done) return std::unexpected(failed(done.error()));
    open_ = false;
    return {};
  }

 private:
  const Database& db_;
  bool open_ = false;
};

// Runs a statement that returns no rows to its end.
std::expected<void, StoreFailure> run_to_end(const Database& db, Statement& statement) {
  for (;;) {
    auto row = step(db, statement);
    if (!row) return std::unexpected(failed(row.error()));
    if (!*row) return {};
  }
}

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
  std::string why;
  switch (failure.kind) {
    case Kind::Unavailable:
      why = fmt::format("cannot open {} ({})", path, failure.words);
      break;
    case Kind::Locked:
      why = fmt::format("{} is locked by another program", path);
      break;
    case Kind::Corrupt:
      why = fmt::format("{} is not a history file pressby can read ({}); it is left as it is", path, failure.words);
      break;
    case Kind::ReadOnly:
      why = fmt::format("{} is read-only", path);
      break;
    case Kind::Full:
      why = fmt::format("the disk that holds {} is full", path);
      break;
    case Kind::Newer:
      why = fmt::format("{} was written by a newer pressby; it is left as it is", path);
      break;
    case Kind::BadQuery:
    case Kind::Other:
      why = fmt::format("{}: {}", path, failure.words);
      break;
  }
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
  auto opened = open_database(path);
  if (!opened) return std::unexpected(failed(opened.error()));
  Database db = std::move(*opened);
  set_busy_timeout(db, kBusyTimeoutMs);
  // A write-protected file would fail at the first write; it is told at once instead.
  if (is_read_only(db)) return std::unexpected(StoreFailure{Kind::ReadOnly, "read-only"});
  // The first statement reads the file's header: a file that is no database fails here, untouched.
  if (auto wal = execute(db, "PRAGMA journal_mode = WAL"); !wal) return std::unexpected(failed(wal.error()));
  if (auto migrated = migrate(db); !migrated) {
    StoreFailure failure = failed(migrated.error());
    if (migrated.error().code == 0) failure.kind = Kind::Newer;
    return std::unexpected(std::move(failure));
  }
  // WAL makes a commit safe without waiting for the disk at every transaction's end.
  if (auto sync = execute(db, "PRAGMA synchronous = NORMAL"); !sync) return std::unexpected(failed(sync.error()));
  return History(std::move(db));
}

std::expected<void, StoreFailure> History::record_issues(Lang lang, std::span<const ListedIssue> issues,
                                                         std::int64_t now) {
  WriteTransaction transaction(db_);
  if (auto begun = transaction.begin(); !begun) return begun;
  auto insert = checked(prepare(db_,
                                "INSERT INTO issues (newsletter, link, title, first_seen) VALUES (?1, ?2, ?3, ?4) "
                                "ON CONFLICT (newsletter, link) DO NOTHING"));
  if (!insert) return std::unexpected(insert.error());
  for (const ListedIssue& issue : issues) {
    reset(*insert);
    bind(*insert, 1, newsletter_key(lang));
    bind(*insert, 2, issue.link);
    bind(*insert, 3, issue.title);
    bind(*insert, 4, now);
    if (auto done = run_to_end(db_, *insert); !done) return done;
  }
  return transaction.commit();
}

std::expected<void, StoreFailure> History::record_stories(Lang lang, std::string_view issue_link,
                                                          std::span<const ListedStory> stories, std::int64_t now) {
  WriteTransaction transaction(db_);
  if (auto begun = transaction.begin(); !begun) return begun;
  auto insert = checked(prepare(db_,
                                "INSERT INTO stories (newsletter, issue_link, title, link, first_seen) "
                                "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING"));
  if (!insert) return std::unexpected(insert.error());
  for (const ListedStory& story : stories) {
    reset(*insert);
    bind(*insert, 1, newsletter_key(lang));
    bind(*insert, 2, issue_link);
    bind(*insert, 3, story.title);
    bind(*insert, 4, story.link);
    bind(*insert, 5, now);
    if (auto done = run_to_end(db_, *insert); !done) return done;
  }
  auto listed = checked(prepare(db_,
                                "UPDATE issues SET stories_listed = COALESCE(stories_listed, ?3) "
                                "WHERE newsletter = ?1 AND link = ?2"));
  if (!listed) return std::unexpected(listed.error());
  bind(*listed, 1, newsletter_key(lang));
  bind(*listed, 2, issue_link);
  bind(*listed, 3, now);
  if (auto done = run_to_end(db_, *listed); !done) return done;
  return transaction.commit();
}

std::expected<void, StoreFailure> History::record_opened(Lang lang, std::string_view issue_link,
                                                         const ListedStory& story, std::string_view view,
                                                         std::int64_t now) {
  WriteTransaction transaction(db_);
  if (auto begun = transaction.begin(); !begun) return begun;
  // The story is normally there since its menu listed it; it is added when it is not.
  auto insert = checked(prepare(db_,
                                "INSERT INTO stories (newsletter, issue_link, title, link, first_seen) "
                                "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING"));
  if (!insert) return std::unexpected(insert.error());
  bind(*insert, 1, newsletter_key(lang));
  bind(*insert, 2, issue_link);
  bind(*insert, 3, story.title);
  bind(*insert, 4, story.link);
  bind(*insert, 5, now);
  if (auto done = run_to_end(db_, *insert); !done) return done;
  auto opened = checked(prepare(db_,
                                "INSERT INTO opened (story, view, at) SELECT id, ?5, ?6 FROM stories "
                                "WHERE newsletter = ?1 AND issue_link = ?2 AND title = ?3 AND link = ?4"));
  if (!opened) return std::unexpected(opened.error());
  bind(*opened, 1, newsletter_key(lang));
  bind(*opened, 2, issue_link);
  bind(*opened, 3, story.title);
  bind(*opened, 4, story.link);
  bind(*opened, 5, view);
  bind(*opened, 6, now);
  if (auto done = run_to_end(db_, *opened); !done) return done;
  return transaction.commit();
}

std::expected<std::vector<bool>, StoreFailure> History::opened_marks(std::span<const ListedStory> stories) {
  // Few stories are ever opened: their links are read once and the menu is marked from that set.
  auto query = checked(prepare(db_, "SELECT DISTINCT s.link FROM opened o JOIN stories s ON s.id = o.story"));
  if (!query) return std::unexpected(query.error());
  std::unordered_set<std::string> links;
  for (;;) {
    auto row = step(db_, *query);
    if (!row) return std::unexpected(failed(row.error()));
    if (!*row) break;
    links.insert(column_text(*query, 0));
  }
  std::vector<bool> marks;
  marks.reserve(stories.size());
  for (const ListedStory& story : stories) marks.push_back(!links.empty() && links.contains(std::string(story.link)));
  return marks;
}

std::expected<std::unordered_set<std::string>, StoreFailure> History::issues_with_stories(Lang lang) {
  auto query = checked(prepare(db_, "SELECT link FROM issues WHERE newsletter = ?1 AND stories_listed IS NOT NULL"));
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

std::expected<std::vector<FoundStory>, StoreFailure> History::search(std::string_view query, std::optional<Lang> only,
                                                                     int limit) {
  auto statement = checked(prepare(db_,
                                   "SELECT s.newsletter, s.title, s.link, s.issue_link, COALESCE(i.title, '') "
                                   "FROM story_text JOIN stories s ON s.id = story_text.rowid "
                                   "LEFT JOIN issues i ON i.newsletter = s.newsletter AND i.link = s.issue_link "
                                   "WHERE story_text MATCH ?1 AND (?2 = '' OR s.newsletter = ?2) "
                                   "ORDER BY story_text.rank LIMIT ?3"));
  if (!statement) return std::unexpected(statement.error());
  bind(*statement, 1, query);
  bind(*statement, 2, only ? newsletter_key(*only) : std::string_view{});
  bind(*statement, 3, std::int64_t{limit});
  std::vector<FoundStory> found;
  for (;;) {
    auto row = step(db_, *statement);
    if (!row) return std::unexpected(bad_query(query, row.error()));
    if (!*row) return found;
    auto lang = newsletter_of_key(column_text(*statement, 0));
    if (!lang) continue;  // a newsletter a later pressby knows
    found.push_back(FoundStory{.newsletter = *lang,
                               .title = column_text(*statement, 1),
                               .link = column_text(*statement, 2),
                               .issue_link = column_text(*statement, 3),
                               .issue_title = column_text(*statement, 4)});
  }
}

}  // namespace pressby::store
