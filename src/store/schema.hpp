#pragma once
// The store's tables, by version. PRAGMA user_version holds the version a file has; opening a file
// runs the migrations it has not had yet, in order, each in its own transaction.

#include <expected>
#include <span>

#include "store/sqlite.hpp"

namespace pressby::store {

// Version 1 held the three record tables; version 2 ties stories to their issue's id, keeps the time an
// issue's stories were first listed, and adds the full-text index over story titles and links; version 3
// indexes the newsletter as a word of its own, apart from the words of titles and links.
inline constexpr int kSchemaVersion = 3;

// The SQL of each migration: migrations()[n] takes a file from version n to version n + 1.
std::span<const char* const> migrations();

// Brings the file up to kSchemaVersion. A file of a newer version (written by a later pressby) is
// refused: this one does not know its tables.
std::expected<void, SqlFailure> migrate(const Database& db);

}  // namespace pressby::store
