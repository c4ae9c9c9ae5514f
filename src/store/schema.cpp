#include "store/schema.hpp"

#include <array>
#include <string>

namespace pressby::store {
namespace {

// Times are seconds since 1970 (UTC). Newsletters are the lower-case names of store/history.hpp.
// Version 1: the three record tables, a story naming its issue by newsletter and link.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE issues (
  id INTEGER PRIMARY KEY,
  newsletter TEXT NOT NULL,
  link TEXT NOT NULL,
  title TEXT NOT NULL,
  first_seen INTEGER NOT NULL,
  UNIQUE (newsletter, link)
);
CREATE TABLE stories (
  id INTEGER PRIMARY KEY,
  newsletter TEXT NOT NULL,
  issue_link TEXT NOT NULL,
  title TEXT NOT NULL,
  link TEXT NOT NULL,
  first_seen INTEGER NOT NULL,
  UNIQUE (newsletter, issue_link, link, title)
);
CREATE TABLE opened (
  story INTEGER NOT NULL REFERENCES stories (id),
  view TEXT NOT NULL,
  at INTEGER NOT NULL
);
)sql";

// Version 2: a story belongs to its issue by the issue's id (a small index instead of one over four
// texts), issues know when their stories were listed, and a full-text index over titles and links. The
// index holds no text of its own (content=''): results are joined back to the stories by rowid. It is
// filled up to text_index.indexed_up_to, away from the menus: by a search or at the end of a sync.
constexpr const char* kVersion2 = R"sql(
ALTER TABLE issues ADD COLUMN stories_listed INTEGER;
INSERT INTO issues (newsletter, link, title, first_seen)
  SELECT newsletter, issue_link, issue_link, MIN(first_seen) FROM stories WHERE true GROUP BY newsletter, issue_link
  ON CONFLICT (newsletter, link) DO NOTHING;
UPDATE issues SET stories_listed = (
  SELECT MIN(s.first_seen) FROM stories s WHERE s.newsletter = issues.newsletter AND s.issue_link = issues.link);
CREATE TABLE stories_of_issues (
  id INTEGER PRIMARY KEY,
  issue INTEGER NOT NULL REFERENCES issues (id),
  title TEXT NOT NULL,
  link TEXT NOT NULL,
  first_seen INTEGER NOT NULL
);
INSERT INTO stories_of_issues (id, issue, title, link, first_seen)
  SELECT s.id, i.id, s.title, s.link, s.first_seen
  FROM stories s JOIN issues i ON i.newsletter = s.newsletter AND i.link = s.issue_link ORDER BY s.id;
DROP TABLE stories;
ALTER TABLE stories_of_issues RENAME TO stories;
CREATE INDEX stories_by_issue ON stories (issue);
CREATE INDEX opened_by_story ON opened (story);
CREATE VIRTUAL TABLE story_text USING fts5 (title, link, newsletter, content = '');
CREATE TABLE text_index (indexed_up_to INTEGER NOT NULL);
INSERT INTO text_index (indexed_up_to) VALUES (0);
)sql";

// Version 3: the newsletter column of the index holds "newsletter" joined to the newsletter's key
// ("newsletterrust"), a word no title or link uses. With the bare key, every story of This Week in Rust
// carried the word "rust" in the index, and a search for it walked through all of them only to drop
// them by column. The index is emptied here and filled again from the stories by the next search.
constexpr const char* kVersion3 = R"sql(
DROP TABLE story_text;
CREATE VIRTUAL TABLE story_text USING fts5 (title, link, newsletter, content = '');
UPDATE text_index SET indexed_up_to = 0;
)sql";

constexpr std::array<const char*, kSchemaVersion> kMigrations = {kVersion1, kVersion2, kVersion3};

std::expected<int, SqlFailure> user_version(const Database& db) {
  auto statement = prepare(db, "PRAGMA user_version");
  if (!statement) return std::unexpected(statement.error());
  auto row = step(db, *statement);
  if (!row) return std::unexpected(row.error());
  return *row ? static_cast<int>(column_int(*statement, 0)) : 0;
}

}  // namespace

std::span<const char* const> migrations() { return kMigrations; }

std::expected<void, SqlFailure> migrate(const Database& db) {
  // The version is read again inside the write transaction: another pressby may have migrated the file
  // since.
  auto version = user_version(db);
  if (!version) return std::unexpected(version.error());
  if (*version == kSchemaVersion) return {};
  if (auto begun = execute(db, "BEGIN IMMEDIATE"); !begun) return begun;
  auto rollback = [&](SqlFailure failure) -> std::expected<void, SqlFailure> {
    (void)execute(db, "ROLLBACK");
    return std::unexpected(std::move(failure));
  };
  version = user_version(db);
  if (!version) return rollback(version.error());
  if (*version > kSchemaVersion || *version < 0) {
    return rollback(SqlFailure{0, "it was written by a newer pressby (schema " + std::to_string(*version) + ")"});
  }
  for (int from = *version; from < kSchemaVersion; ++from) {
    if (auto done = execute(db, kMigrations[static_cast<std::size_t>(from)]); !done) return rollback(done.error());
  }
  // PRAGMA takes no bound values; the version is the program's own constant.
  const std::string set_version = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  if (auto done = execute(db, set_version.c_str()); !done) return rollback(done.error());
  return execute(db, "COMMIT");
}

}  // namespace pressby::store
