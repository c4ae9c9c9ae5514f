/*
 * Turns SQLite results into StoreFailure values and carries out the shared steps of opening a
 * store, writing in a transaction and running a statement. SQLite errors go through failed, which
 * keeps their words and picks a kind by code; failure_reason turns that kind into text for the
 * user. A WriteTransaction needs begin before commit, and its destructor rolls back whatever is
 * still open.
 */
#include "store/failure.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

namespace pressby::store {

StoreFailure::Kind kind_of(int sqlite_code) {
  using Kind = StoreFailure::Kind;
  // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, masks to 5,
  // SQLITE_BUSY.
  switch (sqlite_code & 0xff) {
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

std::expected<Database, StoreFailure> open_store_file(const std::string& path) {
  auto opened = open_database(path);
  if (!opened) return std::unexpected(failed(opened.error()));
  Database db = std::move(*opened);
  // Set before the journal mode changes, as that step can itself meet another connection's lock.
  set_busy_timeout(db, kBusyTimeoutMs);
  if (is_read_only(db)) return std::unexpected(StoreFailure{StoreFailure::Kind::ReadOnly, "read-only"});
  (void)execute(db, "PRAGMA page_size = 16384");
  // Follows the page size, which SQLite cannot change once a database is in WAL mode.
  if (auto wal = execute(db, "PRAGMA journal_mode = WAL"); !wal) return std::unexpected(failed(wal.error()));
  return db;
}

std::string failure_reason(const StoreFailure& failure, std::string_view path) {
  using Kind = StoreFailure::Kind;
  switch (failure.kind) {
    case Kind::Unavailable:
      return fmt::format("cannot open {} ({})", path, failure.words);
    case Kind::Locked:
      return fmt::format("{} is locked by another program", path);
    case Kind::ReadOnly:
      return fmt::format("{} is read-only", path);
    case Kind::Full:
      return fmt::format("the disk that holds {} is full", path);
    case Kind::Newer:
      return fmt::format("{} was written by a newer pressby; it is left as it is", path);
    case Kind::Corrupt:
    // These kinds have no sentence of their own, so the failure's words follow the path.
    case Kind::BadQuery:
    case Kind::Other:
      break;
  }
  return fmt::format("{}: {}", path, failure.words);
}

WriteTransaction::~WriteTransaction() {
  if (open_) (void)execute(db_, "ROLLBACK");
}

std::expected<void, StoreFailure> WriteTransaction::begin() {
  if (auto begun = execute(db_, "BEGIN IMMEDIATE"); !begun) return std::unexpected(failed(begun.error()));
  // Set only after BEGIN succeeds, so a failed begin leads to no ROLLBACK.
  open_ = true;
  return {};
}

std::expected<void, StoreFailure> WriteTransaction::commit() {
  auto done = execute(db_, "COMMIT");
  if (!done) return std::unexpected(failed(done.error()));
  // A failed COMMIT returns before this, leaving the destructor to roll back.
  open_ = false;
  return {};
}

std::expected<void, StoreFailure> run_to_end(const Database& db, Statement& statement) {
  for (;;) {
    auto row = step(db, statement);
    if (!row) return std::unexpected(failed(row.error()));
    // A false row means the statement is finished; rows before that are passed over unread.
    if (!*row) return {};
  }
}

}  // namespace pressby::store
