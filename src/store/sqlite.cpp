/*
 * Wraps SQLite's C handles in move-only owners and turns its result codes into std::expected
 * values. A connection is opened first and statements are prepared on it; values go in through the
 * bind calls, step runs until it returns false, and columns are read only while it returns true.
 * Error words belong to the connection, so they are copied out before another call can replace
 * them.
 */
#include "store/sqlite.hpp"

#include <sqlite3.h>

namespace pressby::store {

// A statement may outlive its connection: sqlite3_close_v2 puts off the real closing until the
// last statement is finalized.
Database::~Database() { sqlite3_close_v2(handle_); }

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    // Without the check above, moving an object onto itself would close the handle here and then
    // keep the closed pointer.
    sqlite3_close_v2(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(handle_); }

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

std::expected<Database, SqlFailure> open_database(const std::string& path) {
  sqlite3* handle = nullptr;
  // No URI names, no shared cache: the path is a plain file name.
  const int code = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite can hand back a handle even when opening fails, so it gets its owner before the code is
  // looked at.
  Database db(handle);
  if (code != SQLITE_OK) {
    SqlFailure failure{code, handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(code)};
    return std::unexpected(std::move(failure));
  }
  sqlite3_extended_result_codes(handle, 1);
  return db;
}

void set_busy_timeout(const Database& db, int milliseconds) { sqlite3_busy_timeout(db.get(), milliseconds); }

bool is_read_only(const Database& db) { return sqlite3_db_readonly(db.get(), "main") == 1; }

SqlFailure last_failure(const Database& db) {
  return SqlFailure{sqlite3_extended_errcode(db.get()), sqlite3_errmsg(db.get())};
}

std::expected<Statement, SqlFailure> prepare(const Database& db, std::string_view sql) {
  sqlite3_stmt* handle = nullptr;
  // The length is passed because the view need not end in a zero byte. No tail pointer is asked
  // for, so SQL after the first statement is ignored.
  const int code = sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &handle, nullptr);
  Statement statement(handle);
  if (code != SQLITE_OK) return std::unexpected(last_failure(db));
  return statement;
}

std::expected<void, SqlFailure> execute(const Database& db, const char* sql) {
  if (sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(last_failure(db));
  return {};
}

void bind(Statement& statement, int position, std::string_view text) {
  // An empty view may have no data pointer, which SQLite would bind as NULL.
  sqlite3_bind_text64(statement.get(), position, text.empty() ? "" : text.data(), text.size(), SQLITE_TRANSIENT,
                      SQLITE_UTF8);
}

void bind_in_place(Statement& statement, int position, std::string_view text) {
  sqlite3_bind_text64(statement.get(), position, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC,
                      SQLITE_UTF8);
}

void bind_blob(Statement& statement, int position, std::string_view bytes) {
  sqlite3_bind_blob64(statement.get(), position, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

void bind(Statement& statement, int position, std::int64_t number) {
  sqlite3_bind_int64(statement.get(), position, number);
}

void reset(Statement& statement) {
  sqlite3_reset(statement.get());
  sqlite3_clear_bindings(statement.get());
}

std::expected<bool, SqlFailure> step(const Database& db, Statement& statement) {
  const int code = sqlite3_step(statement.get());
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // Copied before the reset, which is itself a call on the connection. The reset ends the failed
  // run, so the statement can be stepped again.
  SqlFailure failure = last_failure(db);
  sqlite3_reset(statement.get());
  return std::unexpected(std::move(failure));
}

std::string column_text(const Statement& statement, int column) {
  // The text is fetched first because that may convert the value; the byte count then measures the
  // converted form. NULL reads as an empty string.
  const auto* text = sqlite3_column_text(statement.get(), column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), column)));
}

std::int64_t column_int(const Statement& statement, int column) {
  return sqlite3_column_int64(statement.get(), column);
}

std::string column_blob(const Statement& statement, int column) {
  const void* bytes = sqlite3_column_blob(statement.get(), column);
  if (bytes == nullptr) return {};
  return std::string(static_cast<const char*>(bytes),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), column)));
}

// Ask this before reading the column as another type: after a conversion SQLite leaves the
// reported type undefined.
bool column_is_null(const Statement& statement, int column) {
  return sqlite3_column_type(statement.get(), column) == SQLITE_NULL;
}

}  // namespace pressby::store
