#include "store/schema.hpp"

#include <array>
#include <string>

namespace pressby::store {
namespace {

// Times are seconds since 1970 (UTC). Newsletters are the lower-case names of store/history.hpp.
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

// The index keeps no copy of the text (content='stories'): triggers keep it in step with the table,
// and 'rebuild' fills it from the stories a version-1 file already holds.
constexpr const char* kVersion2 = R"sql(
ALTER TABLE issues ADD COLUMN stories_listed INTEGER;
UPDATE issues SET stories_listed = (
  SELECT MIN(s.first_seen) FROM stories s WHERE s.newsletter = issues.newsletter AND s.issue_link = issues.link);
CREATE INDEX stories_by_link ON stories (link);
CREATE INDEX opened_by_story ON opened (story);
CREATE VIRTUAL TABLE story_text USING fts5 (title, link, content = 'stories', content_rowid = 'id');
INSERT INTO story_text (story_text) VALUES ('rebuild');
CREATE TRIGGER stories_indexed AFTER INSERT ON stories BEGIN
  INSERT INTO story_text (rowid, title, link) VALUES (new.id, new.title, new.link);
END;
CREATE TRIGGER stories_unindexed AFTER DELETE ON stories BEGIN
  INSERT INTO story_text (story_text, rowid, title, link) VALUES ('delete', old.id, old.title, old.link);
END;
)sql";

constexpr std::array<const char*, kSchemaVersion> kMigrations = {kVersion1, kVersion2};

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
