#pragma once
// The page store: the archive, issue and story pages pressby downloaded, kept in an SQLite file beside
// the history so a revisit needs no request and a run without the network can read them. A page is
// kept by the address it was asked by and by its final address, as UTF-8 text compressed with zlib,
// with the time it was fetched and the validators (ETag, Last-Modified) that let a later request ask
// whether it changed. Never a POST's answer, a summary, a header or a token: only what the program
// reads of a page. The file is bounded by a total size; the pages read least recently go first.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/failure.hpp"
#include "store/sqlite.hpp"

namespace pressby::store {

inline constexpr std::uint64_t kDefaultPagesMaxMib = 256;

// Marks the file as pressby's page store (PRAGMA application_id): a file without it, holding tables, is
// another program's and is set aside rather than written into.
inline constexpr std::int64_t kPagesApplicationId = 0x70726273;  // "prbs"

struct StoredPage {
  std::string final_url;
  std::string body;          // UTF-8 text
  std::int64_t fetched = 0;  // seconds since 1970 (UTC)
  std::string etag;
  std::string last_modified;
};

// A page to keep: `address` as it was asked for, `final_url` where the answer came from.
struct PageToKeep {
  std::string_view address;
  std::string_view final_url;
  std::string_view body;
  std::string_view etag;
  std::string_view last_modified;
  std::int64_t fetched = 0;
};

class PageStore {
 public:
  // Opens the file at `path` (its folder must exist), creating it when missing: WAL journal, busy
  // timeout, tables made. A file that is not a page store (damaged, another program's, a newer
  // pressby's) is refused as Corrupt or Newer and left as it is: the caller sets it aside.
  static std::expected<PageStore, StoreFailure> open(const std::string& path, std::uint64_t max_bytes);

  // The page kept by `address` (asked or final); nothing when none is kept or its text cannot be
  // decompressed (a damaged row is then forgotten). The read is only noted: the marks that order the
  // eviction are written together, before the next keep or when the store closes, so opening a stored
  // story writes nothing while the reader waits.
  std::expected<std::optional<StoredPage>, StoreFailure> find(std::string_view address);
  // Whether a page is kept by `address`, without reading it or marking it read.
  std::expected<bool, StoreFailure> has(std::string_view address);
  // Keeps a page (replacing what both of its addresses held), then drops the pages read least recently
  // until the store is within its size again. The page just kept stays, even alone over the limit.
  std::expected<void, StoreFailure> keep(const PageToKeep& page);
  // Forgets the page kept by `address` (under both its addresses).
  std::expected<void, StoreFailure> forget(std::string_view address);
  // Marks the page of `address` as fetched again at `fetched` (an answer 304: it did not change).
  std::expected<void, StoreFailure> refresh(std::string_view address, std::int64_t fetched);

  // The bytes the kept pages take (compressed), and how many there are.
  std::expected<std::uint64_t, StoreFailure> total_bytes();
  std::expected<std::uint64_t, StoreFailure> page_count();

  ~PageStore();
  PageStore(PageStore&&) noexcept = default;
  PageStore& operator=(PageStore&&) noexcept = default;

 private:
  PageStore(Database db, std::uint64_t max_bytes) : db_(std::move(db)), max_bytes_(max_bytes) {}
  std::expected<void, StoreFailure> make_room(std::int64_t keep_id);
  // Writes the read marks noted since the last time, in the order the pages were read.
  std::expected<void, StoreFailure> write_read_marks();
  Database db_;
  std::uint64_t max_bytes_;
  std::vector<std::int64_t> read_;
};

// zlib at its default level; the text as it was, or nothing when `packed` is not what compress made.
std::string compress_text(std::string_view text);
std::optional<std::string> decompress_text(std::string_view packed, std::uint64_t size);

// The file name a damaged store is moved to: "<path>.damaged-<n>", n the first number not taken.
std::string set_aside_name(std::string_view path, std::uint64_t n);

}  // namespace pressby::store
