/*
 * Stores page texts compressed in one table and finds them through a second table that maps
 * addresses to page ids, so several addresses can share one row. Reads are collected in memory as
 * ids; keep, or the destructor if no keep follows, turns them into rising last_read numbers. keep
 * then inserts the new page, sweeps out rows no address points to and evicts the lowest last_read
 * until the compressed total fits the limit, all in one transaction. open checks whose file it is
 * and its version before anything makes tables in it.
 */
#include "store/pages.hpp"

#include <zlib.h>

#include <vector>

namespace pressby::store {
namespace {

using Kind = StoreFailure::Kind;

// Version 1 of the page store. A page is one row; its addresses (asked, final) point at it. `size` is
// the text's length, `stored_bytes` what its compressed form takes; `last_read` orders the pages for
// eviction (a counter, so two reads in one second keep their order).
constexpr const char* kTables = R"sql(
CREATE TABLE pages (
  id INTEGER PRIMARY KEY,
  final_url TEXT NOT NULL,
  body BLOB NOT NULL,
  size INTEGER NOT NULL,
  stored_bytes INTEGER NOT NULL,
  fetched INTEGER NOT NULL,
  etag TEXT NOT NULL,
  last_modified TEXT NOT NULL,
  last_read INTEGER NOT NULL
);
CREATE INDEX pages_by_read ON pages (last_read);
CREATE TABLE addresses (
  address TEXT PRIMARY KEY,
  page INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX addresses_by_page ON addresses (page);
)sql";
constexpr int kPagesVersion = 1;

// A page's text is at most the download limit; a row claiming much more is damaged.
constexpr std::uint64_t kLargestText = 64ULL << 20;

// Takes the first column of the first row, and T{} when the query gives no row, so an absent value
// reads as zero and not as a failure.
template <class T>
std::expected<T, StoreFailure> one_number(const Database& db, const char* sql) {
  auto statement = checked(prepare(db, sql));
  if (!statement) return std::unexpected(statement.error());
  auto row = step(db, *statement);
  if (!row) return std::unexpected(failed(row.error()));
  return *row ? static_cast<T>(column_int(*statement, 0)) : T{};
}

// Tables, application id and version are written in one transaction, so a file cannot end up
// holding the tables without the stamp that open uses to recognise it.
std::expected<void, StoreFailure> make_tables(const Database& db) {
  WriteTransaction transaction(db);
  if (auto begun = transaction.begin(); !begun) return begun;
  // Read again inside the transaction: another pressby may have made them since.
  auto version = one_number<int>(db, "PRAGMA user_version");
  if (!version) return std::unexpected(version.error());
  if (*version == kPagesVersion) return {};
  if (auto made = checked(execute(db, kTables)); !made) return made;
  // PRAGMA takes no bound values; both numbers are the program's own constants.
  const std::string stamp = "PRAGMA application_id = " + std::to_string(kPagesApplicationId) +
                            "; PRAGMA user_version = " + std::to_string(kPagesVersion);
  if (auto done = checked(execute(db, stamp.c_str())); !done) return done;
  return transaction.commit();
}

// The next value of the read counter.
constexpr const char* kNextRead = "(SELECT IFNULL(MAX(last_read), 0) + 1 FROM pages)";

}  // namespace

std::string compress_text(std::string_view text) {
  // compressBound gives the worst-case length for the buffer; compress2 then overwrites `size`
  // with the length really used, which the resize below cuts to. Even an empty text compresses to
  // a few bytes of zlib framing, so an empty result means failure.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  packed.resize(size);
  return packed;
}

std::optional<std::string> decompress_text(std::string_view packed, std::uint64_t size) {
  // Checked before the buffer is allocated, since `size` comes from the row. A negative stored
  // size turns into a huge unsigned number on its way here and is refused too.
  if (size > kLargestText) return std::nullopt;
  std::string text(size, '\0');
  uLongf length = static_cast<uLongf>(size);
  const int status = uncompress(reinterpret_cast<Bytef*>(text.data()), &length,
                                reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size()));
  // A stream that unpacks to fewer bytes than claimed still ends in Z_OK, so the length has to be
  // compared as well; one that unpacks to more fails for lack of room.
  if (status != Z_OK || length != size) return std::nullopt;
  return text;
}

std::string set_aside_name(std::string_view path, std::uint64_t n) {
  return std::string(path) + ".damaged-" + std::to_string(n);
}

// The checks all come before make_tables, because that call writes into the file and a refused
// file must stay as it is.
std::expected<PageStore, StoreFailure> PageStore::open(const std::string& path, std::uint64_t max_bytes) {
  auto opened = open_store_file(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  Database db = std::move(*opened);
  auto application = one_number<std::int64_t>(db, "PRAGMA application_id");
  if (!application) return std::unexpected(application.error());
  auto tables = one_number<std::int64_t>(db, "SELECT count(*) FROM sqlite_schema");
  if (!tables) return std::unexpected(tables.error());
  // Three cases: the id matches and the file is a page store; the id is 0 with no tables, which is
  // a new file; anything else, such as id 0 with two tables, belongs to another program.
  if (*application != kPagesApplicationId && (*application != 0 || *tables != 0)) {
    return std::unexpected(StoreFailure{Kind::Corrupt, "it is another program's file"});
  }
  auto version = one_number<int>(db, "PRAGMA user_version");
  if (!version) return std::unexpected(version.error());
  if (*version > kPagesVersion) {
    return std::unexpected(StoreFailure{Kind::Newer, "it was written by a newer pressby"});
  }
  if (auto made = make_tables(db); !made) return std::unexpected(made.error());
  // SQLite keeps this setting per connection and not in the file, so it is set at every open.
  // Under a WAL journal, NORMAL may lose the latest commits in a power cut but does not damage the
  // file.
  if (auto sync = execute(db, "PRAGMA synchronous = NORMAL"); !sync) return std::unexpected(failed(sync.error()));
  return PageStore(std::move(db), max_bytes);
}

std::expected<std::optional<StoredPage>, StoreFailure> PageStore::find(std::string_view address) {
  auto statement = checked(prepare(db_,
                                   "SELECT p.id, p.final_url, p.body, p.size, p.fetched, p.etag, p.last_modified "
                                   "FROM addresses a JOIN pages p ON p.id = a.page WHERE a.address = ?1"));
  if (!statement) return std::unexpected(statement.error());
  bind(*statement, 1, address);
  auto row = step(db_, *statement);
  if (!row) return std::unexpected(failed(row.error()));
  if (!*row) return std::nullopt;
  const std::int64_t id = column_int(*statement, 0);
  StoredPage page{.final_url = column_text(*statement, 1),
                  .body = {},
                  .fetched = column_int(*statement, 4),
                  .etag = column_text(*statement, 5),
                  .last_modified = column_text(*statement, 6)};
  const auto size = static_cast<std::uint64_t>(column_int(*statement, 3));
  auto text = decompress_text(column_blob(*statement, 2), size);
  *statement = Statement();  // finished before the writes below
  if (!text) {
    // A row whose text no longer decompresses is no page: it is dropped, and the page downloaded again.
    auto forget = checked(prepare(db_, "DELETE FROM addresses WHERE page = ?1"));
    if (forget) {
      bind(*forget, 1, id);
      (void)run_to_end(db_, *forget);
    }
    // With the addresses gone, a row left behind by a failure here is out of reach of find, and
    // the orphan sweep in keep removes it later.
    auto drop = checked(prepare(db_, "DELETE FROM pages WHERE id = ?1"));
    if (drop) {
      bind(*drop, 1, id);
      (void)run_to_end(db_, *drop);
    }
    return std::nullopt;
  }
  page.body = std::move(*text);
  // Noted only once the text has decompressed. A page read twice is listed twice, and its later
  // mark wins.
  read_.push_back(id);
  return page;
}

// Looks at the address table alone, so true does not promise that the text will decompress; find
// may still answer with nothing.
std::expected<bool, StoreFailure> PageStore::has(std::string_view address) {
  auto statement = checked(prepare(db_, "SELECT 1 FROM addresses WHERE address = ?1"));
  if (!statement) return std::unexpected(statement.error());
  bind(*statement, 1, address);
  auto row = step(db_, *statement);
  if (!row) return std::unexpected(failed(row.error()));
  return *row;
}

// Returns before taking a write lock when there is no database handle or no read to record. A
// destructor can't report a failure, so a failed write only leaves the eviction order less fresh.
PageStore::~PageStore() {
  // A store another pressby holds locked only misses the marks.
  if (db_.get() == nullptr || read_.empty()) return;
  WriteTransaction transaction(db_);
  if (transaction.begin() && write_read_marks()) (void)transaction.commit();
}

// Starts no transaction of its own: keep and the destructor each begin one before calling it.
std::expected<void, StoreFailure> PageStore::write_read_marks() {
  if (read_.empty()) return {};
  // The subquery is worked out anew on each run, so every mark is one above the highest so far.
  // With a maximum of 7 and reads 3, 5, 3, page 3 gets 8, page 5 gets 9, and page 3 ends at 10.
  auto mark = checked(prepare(db_, std::string("UPDATE pages SET last_read = ") + kNextRead + " WHERE id = ?1"));
  if (!mark) return std::unexpected(mark.error());
  for (std::int64_t id : read_) {
    reset(*mark);
    bind(*mark, 1, id);
    if (auto done = run_to_end(db_, *mark); !done) return done;
  }
  read_.clear();
  return {};
}

std::expected<void, StoreFailure> PageStore::keep(const PageToKeep& page) {
  // Compressing comes before the transaction, so other writers are not held up while zlib works.
  const std::string packed = compress_text(page.body);
  if (packed.empty() && !page.body.empty()) return {};  // zlib could not: the page is simply not kept
  WriteTransaction transaction(db_);
  if (auto begun = transaction.begin(); !begun) return begun;
  // The pages read so far count as read before this one is kept, so eviction spares them.
  if (auto marked = write_read_marks(); !marked) return marked;
  auto insert = checked(
      prepare(db_, std::string("INSERT INTO pages (final_url, body, size, stored_bytes, fetched, etag, last_modified, "
                               "last_read) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ") +
                       kNextRead + ") RETURNING id"));
  if (!insert) return std::unexpected(insert.error());
  bind(*insert, 1, page.final_url);
  bind_blob(*insert, 2, packed);
  bind(*insert, 3, static_cast<std::int64_t>(page.body.size()));
  bind(*insert, 4, static_cast<std::int64_t>(packed.size()));
  bind(*insert, 5, page.fetched);
  bind(*insert, 6, page.etag);
  bind(*insert, 7, page.last_modified);
  auto row = step(db_, *insert);
  if (!row) return std::unexpected(failed(row.error()));
  const std::int64_t id = column_int(*insert, 0);
  // The id arrives as a row, which leaves the INSERT unfinished; SQLite refuses to commit while a
  // writing statement is still in progress.
  if (auto done = run_to_end(db_, *insert); !done) return done;

  // REPLACE moves an address from its old page to the new one. If page 4 is held by a and b, and a
  // new page takes a, page 4 stays for b; once b is taken too, the sweep below deletes it.
  auto point = checked(prepare(db_, "INSERT OR REPLACE INTO addresses (address, page) VALUES (?1, ?2)"));
  if (!point) return std::unexpected(point.error());
  // When both addresses are equal, the second round just writes the same row again.
  for (std::string_view address : {page.address, page.final_url}) {
    if (address.empty()) continue;
    reset(*point);
    bind(*point, 1, address);
    bind(*point, 2, id);
    if (auto done = run_to_end(db_, *point); !done) return done;
  }
  // The page a replaced address held goes once no address holds it.
  auto orphans = checked(execute(db_,
                                 "DELETE FROM pages WHERE NOT EXISTS "
                                 "(SELECT 1 FROM addresses a WHERE a.page = pages.id)"));
  if (!orphans) return orphans;
  if (auto room = make_room(id); !room) return room;
  return transaction.commit();
}

// With a limit of 100 and a total of 130, `over` is 30. If the oldest pages take 20 and 25,
// dropping the first leaves 10 and the second -15, so the loop stops there and 85 bytes remain.
std::expected<void, StoreFailure> PageStore::make_room(std::int64_t keep_id) {
  // SUM over no rows is NULL, hence the IFNULL. Only compressed texts are counted, not SQLite's
  // own overhead, so the file can be larger than the limit.
  auto total = one_number<std::int64_t>(db_, "SELECT IFNULL(SUM(stored_bytes), 0) FROM pages");
  if (!total) return std::unexpected(total.error());
  std::int64_t over = *total - static_cast<std::int64_t>(max_bytes_);
  if (over <= 0) return {};
  auto oldest = checked(prepare(db_, "SELECT id, stored_bytes FROM pages WHERE id <> ?1 ORDER BY last_read, id"));
  if (!oldest) return std::unexpected(oldest.error());
  bind(*oldest, 1, keep_id);
  // The ids are gathered first and deleted after the reset, so the SELECT is not still walking the
  // table while rows vanish from it.
  std::vector<std::int64_t> dropped;
  while (over > 0) {
    auto row = step(db_, *oldest);
    if (!row) return std::unexpected(failed(row.error()));
    // No other page is left to drop; the kept one may exceed the limit by itself.
    if (!*row) break;
    dropped.push_back(column_int(*oldest, 0));
    over -= column_int(*oldest, 1);
  }
  reset(*oldest);
  auto forget = checked(prepare(db_, "DELETE FROM addresses WHERE page = ?1"));
  auto drop = checked(prepare(db_, "DELETE FROM pages WHERE id = ?1"));
  if (!forget) return std::unexpected(forget.error());
  if (!drop) return std::unexpected(drop.error());
  // The schema ties addresses to pages by number only, with no cascade, so both tables have to be
  // cleared for each id.
  for (std::int64_t id : dropped) {
    reset(*forget);
    bind(*forget, 1, id);
    if (auto done = run_to_end(db_, *forget); !done) return done;
    reset(*drop);
    bind(*drop, 1, id);
    if (auto done = run_to_end(db_, *drop); !done) return done;
  }
  return {};
}

// Resolves the address to a page id and deletes by that id, which also removes any other address
// of the page. An unknown address is a success that changes nothing.
std::expected<void, StoreFailure> PageStore::forget(std::string_view address) {
  WriteTransaction transaction(db_);
  if (auto begun = transaction.begin(); !begun) return begun;
  auto page = checked(prepare(db_, "SELECT page FROM addresses WHERE address = ?1"));
  if (!page) return std::unexpected(page.error());
  bind(*page, 1, address);
  auto row = step(db_, *page);
  if (!row) return std::unexpected(failed(row.error()));
  if (!*row) return {};
  const std::int64_t id = column_int(*page, 0);
  *page = Statement();
  for (const char* sql : {"DELETE FROM addresses WHERE page = ?1", "DELETE FROM pages WHERE id = ?1"}) {
    auto statement = checked(prepare(db_, sql));
    if (!statement) return std::unexpected(statement.error());
    bind(*statement, 1, id);
    if (auto done = run_to_end(db_, *statement); !done) return done;
  }
  return transaction.commit();
}

// Leaves the text and validators untouched, and marks the page read at once instead of through
// read_. For an unknown address the inner SELECT gives NULL, which equals no id, so nothing
// changes and the call still succeeds.
std::expected<void, StoreFailure> PageStore::refresh(std::string_view address, std::int64_t fetched) {
  auto statement = checked(prepare(db_, std::string("UPDATE pages SET fetched = ?2, last_read = ") + kNextRead +
                                            " WHERE id = (SELECT page FROM addresses WHERE address = ?1)"));
  if (!statement) return std::unexpected(statement.error());
  bind(*statement, 1, address);
  bind(*statement, 2, fetched);
  return run_to_end(db_, *statement);
}

// The same sum that make_room weighs against the limit.
std::expected<std::uint64_t, StoreFailure> PageStore::total_bytes() {
  return one_number<std::uint64_t>(db_, "SELECT IFNULL(SUM(stored_bytes), 0) FROM pages");
}

std::expected<std::uint64_t, StoreFailure> PageStore::page_count() {
  return one_number<std::uint64_t>(db_, "SELECT count(*) FROM pages");
}

}  // namespace pressby::store
