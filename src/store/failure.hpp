#pragma once
// Why a store (the history, the pages) could not serve, in the program's kinds, and the few SQL steps
// both stores take the same way: a failure's kind from SQLite's code, a write transaction that rolls
// back unless committed, a statement run to its end.

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "store/sqlite.hpp"

namespace pressby::store {

// How long a write waits for another pressby's transaction before the store counts as locked.
inline constexpr int kBusyTimeoutMs = 2000;

struct StoreFailure {
  enum class Kind {
    Unavailable,  // the file or its folder cannot be created or opened
    Locked,       // another process held it past the busy timeout
    Corrupt,      // not an SQLite file, or a damaged one (never overwritten)
    ReadOnly,     // write-protected
    Full,         // the disk is full
    Newer,        // written by a later pressby with tables this one does not know
    BadQuery,     // a search query the index cannot read: `words` says what is wrong
    Other,
  };
  Kind kind = Kind::Other;
  std::string words;  // the system's or SQLite's words, or for BadQuery the program's own
};

StoreFailure::Kind kind_of(int sqlite_code);
StoreFailure failed(const SqlFailure& failure);

// Opens a store's file the way both stores are kept: a busy timeout, refused at once when write-protected
// (it would fail only at the first write), 16 KiB pages for a new file (a large write makes a quarter as
// many write calls; a file that exists keeps its size), and WAL. Setting WAL is the first statement
// that reads the file's header, so a file that is no database fails there, untouched.
std::expected<Database, StoreFailure> open_store_file(const std::string& path);

// Why the store at `path` cannot serve, in a few words for a warning line ("<path> is read-only").
std::string failure_reason(const StoreFailure& failure, std::string_view path);

template <class T>
std::expected<T, StoreFailure> checked(std::expected<T, SqlFailure> result) {
  if (!result) return std::unexpected(failed(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// A write transaction that is rolled back unless committed. BEGIN IMMEDIATE takes the write lock at
// once, so a busy store is met (and waited for) before any work.
class WriteTransaction {
 public:
  explicit WriteTransaction(const Database& db) : db_(db) {}
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  std::expected<void, StoreFailure> begin();
  std::expected<void, StoreFailure> commit();

 private:
  const Database& db_;
  bool open_ = false;
};

// Runs a statement that returns no rows to its end.
std::expected<void, StoreFailure> run_to_end(const Database& db, Statement& statement);

}  // namespace pressby::store
