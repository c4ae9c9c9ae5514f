#pragma once
// The SQLite handles the history store uses, one owner each, and the few calls on them. Every
// statement is prepared once with placeholders and takes its values through bind: no value is ever
// written into SQL text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace pressby::store {

// What SQLite said about a failure: its result code (primary and extended) and its words.
struct SqlFailure {
  int code = 0;
  std::string words;
};

// Owns a database connection: closed when the owner goes.
class Database {
 public:
  Database() = default;
  explicit Database(sqlite3* handle) noexcept : handle_(handle) {}
  ~Database();
  Database(Database&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  sqlite3* get() const noexcept { return handle_; }

 private:
  sqlite3* handle_ = nullptr;
};

// Owns a prepared statement: finalized when the owner goes.
class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* handle) noexcept : handle_(handle) {}
  ~Statement();
  Statement(Statement&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const noexcept { return handle_; }

 private:
  sqlite3_stmt* handle_ = nullptr;
};

// Opens (creating when missing) the database file at `path` for reading and writing.
std::expected<Database, SqlFailure> open_database(const std::string& path);
// How long a call waits for another connection's lock before it fails as busy.
void set_busy_timeout(const Database& db, int milliseconds);
// Whether the connection can only read (the file is write-protected).
bool is_read_only(const Database& db);
// The failure of the connection's last call.
SqlFailure last_failure(const Database& db);

std::expected<Statement, SqlFailure> prepare(const Database& db, std::string_view sql);
// Runs SQL without values (schema, pragmas, transactions); several statements may follow each other.
std::expected<void, SqlFailure> execute(const Database& db, const char* sql);

// Binds by position (from 1). Text is copied by SQLite.
void bind(Statement& statement, int position, std::string_view text);
void bind(Statement& statement, int position, std::int64_t number);
// Binds text SQLite reads where it is, without a copy: the text must stay alive until the statement
// is reset or finalized. For the rows of a large insert.
void bind_in_place(Statement& statement, int position, std::string_view text);
// Binds bytes as a BLOB (copied by SQLite): compressed pages.
void bind_blob(Statement& statement, int position, std::string_view bytes);
// Starts the statement afresh with no values bound.
void reset(Statement& statement);
// One step: true while a row is there to read, false once the statement is done.
std::expected<bool, SqlFailure> step(const Database& db, Statement& statement);
std::string column_text(const Statement& statement, int column);
std::int64_t column_int(const Statement& statement, int column);
// A BLOB column's bytes (also any other column's, as SQLite gives them).
std::string column_blob(const Statement& statement, int column);
bool column_is_null(const Statement& statement, int column);

}  // namespace pressby::store
