// The page store: pages kept and found by both their addresses, replaced, dropped least recently read
// first, damaged rows forgotten, foreign and newer files refused untouched, one file shared by two
// connections, and the switches that keep no page. Built and run on both platforms.
#include "store/pages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "store/location.hpp"

namespace pressby::store {
namespace {

using Kind = StoreFailure::Kind;

// A temporary folder for one test, removed with all it holds. It must be declared before the
// stores that use it: locals are destroyed in reverse order, so the stores close first, and
// Windows does not delete a file that is still open.
class PagesFolder {
 public:
  PagesFolder() {
    // The counter separates folders made within one run, and the random number separates runs that
    // happen at the same time.
    static int count = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("pressby-pages-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++count));
    std::filesystem::create_directories(path_);
  }
  ~PagesFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal. An exception leaving a
    // destructor would end the whole test program.
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  PagesFolder(const PagesFolder&) = delete;
  PagesFolder& operator=(const PagesFolder&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Text zlib cannot shrink, so the stored size of a page is about its length.
std::string incompressible(std::size_t size, unsigned seed) {
  // The seed fixes the text, so the sizes are the same on every run. With 90 different characters
  // each needs about 6.5 bits, so 10,000 of them still take a little over 8,100 bytes when packed.
  std::mt19937 random(seed);
  std::string text(size, ' ');
  for (char& c : text) c = static_cast<char>('!' + random() % 90);
  return text;
}

// The default bound is given in MiB, and shifting by 20 turns it into bytes. ADD_FAILURE is used
// because an ASSERT cannot return from a function that has a result.
PageStore open_or_fail(const std::string& path, std::uint64_t max_bytes = kDefaultPagesMaxMib << 20) {
  auto opened = PageStore::open(path, max_bytes);
  if (!opened) ADD_FAILURE() << opened.error().words;
  return std::move(opened.value());
}

// Separates two outcomes of find: a failed lookup fails the test, while a page that is not stored
// comes back as an empty optional for the caller to judge.
std::optional<StoredPage> found(PageStore& pages, std::string_view address) {
  auto page = pages.find(address);
  EXPECT_TRUE(page) << page.error().words;
  return page ? std::move(*page) : std::nullopt;
}

// Changes a file without going through PageStore, to damage a store or to make a file that is not
// one.
void run_sql(const std::string& path, const char* sql) {
  auto db = open_database(path);
  ASSERT_TRUE(db) << db.error().words;
  auto done = execute(*db, sql);
  EXPECT_TRUE(done) << (done ? "" : done.error().words);
}

TEST(PageStore, KeepsAPageByBothItsAddressesWithItsValidators) {
  PagesFolder folder;
  PageStore pages = open_or_fail(folder.file("pages.sqlite3"));
  // The two escaped bytes are one accented letter in UTF-8, which must come back unchanged. The
  // 5000 repeated letters make the body 5012 bytes long, so the size check below allows less than
  // 1253.
  const std::string body = "<p>caf\xC3\xA9</p>" + std::string(5000, 'x');
  ASSERT_TRUE(pages.keep({.address = "http://a.test/old",
                          .final_url = "https://a.test/new",
                          .body = body,
                          .etag = "\"v1\"",
                          .last_modified = "Tue, 15 Dec 2026 10:00:00 GMT",
                          .fetched = 1'800'000'000}));
  for (std::string_view address : {"http://a.test/old", "https://a.test/new"}) {
    auto page = found(pages, address);
    ASSERT_TRUE(page) << address;
    EXPECT_EQ(page->body, body);
    EXPECT_EQ(page->final_url, "https://a.test/new");
    EXPECT_EQ(page->etag, "\"v1\"");
    EXPECT_EQ(page->last_modified, "Tue, 15 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(page->fetched, 1'800'000'000);
  }
  EXPECT_FALSE(found(pages, "http://a.test/other"));
  // Compressed: the repeated text takes far less than its length.
  EXPECT_LT(pages.total_bytes().value(), body.size() / 4);

  // Kept again, the address holds the new page and the old one is gone.
  ASSERT_TRUE(pages.keep({.address = "http://a.test/old", .final_url = "http://a.test/old", .body = "second"}));
  EXPECT_EQ(found(pages, "http://a.test/old")->body, "second");
  // Only the address that was kept again leads to the new page. The first page is still found by
  // its final address.
  EXPECT_EQ(found(pages, "https://a.test/new")->body, body);
  ASSERT_TRUE(pages.keep({.address = "https://a.test/new", .final_url = "https://a.test/new", .body = "third"}));
  // By now the first page has lost both its addresses and no longer counts, which leaves "second"
  // and "third".
  EXPECT_EQ(pages.page_count().value(), 2u);

  ASSERT_TRUE(pages.forget("https://a.test/new"));
  EXPECT_FALSE(pages.has("https://a.test/new").value());
  EXPECT_TRUE(pages.has("http://a.test/old").value());

  // Moves the fetch time forward without a new body, for a page that was kept without any fetch
  // time.
  ASSERT_TRUE(pages.refresh("http://a.test/old", 1'900'000'000));
  EXPECT_EQ(found(pages, "http://a.test/old")->fetched, 1'900'000'000);
}

TEST(PageStore, DropsTheLeastRecentlyReadPagesToStayWithinItsSize) {
  PagesFolder folder;
  // Three packed pages take about 24,500 bytes and fit, while a fourth brings the total to over
  // 32,000, so exactly one has to go. A change to the bound or the text length must keep this
  // balance.
  PageStore pages = open_or_fail(folder.file("pages.sqlite3"), 25'000);
  for (unsigned i = 0; i < 3; ++i) {
    const std::string address = "https://s.test/" + std::to_string(i);
    ASSERT_TRUE(pages.keep({.address = address, .final_url = address, .body = incompressible(10'000, i)}));
  }
  {
    // Read by another pressby, whose marks are written when it closes the store: now the most recent.
    PageStore reader = open_or_fail(folder.file("pages.sqlite3"), 25'000);
    // The read makes page 0 the most recent and page 1 the oldest. The block ends before the next
    // keep so that the mark is already in the file when a page is chosen to be dropped.
    ASSERT_TRUE(found(reader, "https://s.test/0"));
  }
  ASSERT_TRUE(
      pages.keep({.address = "https://s.test/3", .final_url = "https://s.test/3", .body = incompressible(10'000, 3)}));
  EXPECT_TRUE(pages.has("https://s.test/0").value());
  EXPECT_FALSE(pages.has("https://s.test/1").value());  // kept before 2 and never read again
  EXPECT_TRUE(pages.has("https://s.test/2").value());
  EXPECT_TRUE(pages.has("https://s.test/3").value());
  EXPECT_LE(pages.total_bytes().value(), 25'000u);

  // A page larger than the whole bound is kept alone rather than not at all.
  ASSERT_TRUE(pages.keep(
      {.address = "https://s.test/big", .final_url = "https://s.test/big", .body = incompressible(50'000, 9)}));
  // Even packed, this page takes about 40,000 bytes, so all the others are dropped and it remains
  // over the bound.
  EXPECT_EQ(pages.page_count().value(), 1u);
  EXPECT_TRUE(pages.has("https://s.test/big").value());
}

TEST(PageStore, APageThatNoLongerDecompressesIsNotStored) {
  PagesFolder folder;
  const std::string path = folder.file("pages.sqlite3");
  {
    PageStore pages = open_or_fail(path);
    ASSERT_TRUE(pages.keep({.address = "https://d.test/", .final_url = "https://d.test/", .body = "a page"}));
  }
  // Puts four bytes that are no zlib stream in place of the body, while the row and its addresses
  // stay.
  run_sql(path, "UPDATE pages SET body = x'00112233'");
  PageStore pages = open_or_fail(path);
  EXPECT_FALSE(found(pages, "https://d.test/"));
  // Asked after the lookup, this shows that the damaged row is gone and not merely passed over.
  EXPECT_FALSE(pages.has("https://d.test/").value());
}

TEST(PageStore, RefusesFilesThatAreNotItsOwnAndLeavesThemAsTheyAre) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    Kind kind;
  };
  // The newer store carries the page store's own application id, so it is recognised as one and
  // only its version is refused. A file with foreign tables is reported as Corrupt instead.
  const Case cases[] = {
      {"not a database",
       [](const std::string& path) { std::ofstream(path, std::ios::binary) << std::string(4096, 'z'); }, Kind::Corrupt},
      {"another program's tables", [](const std::string& path) { run_sql(path, "CREATE TABLE notes (text TEXT)"); },
       Kind::Corrupt},
      {"a newer store",
       [](const std::string& path) {
         run_sql(
             path,
             ("PRAGMA application_id = " + std::to_string(kPagesApplicationId) + "; PRAGMA user_version = 7").c_str());
       },
       Kind::Newer},
  };
  for (const Case& c : cases) {
    PagesFolder folder;
    const std::string path = folder.file("pages.sqlite3");
    c.make(path);
    // Only the size is compared before and after, which would show tables added to a refused file.
    const auto size = std::filesystem::file_size(path);
    auto opened = PageStore::open(path, 1 << 20);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error().kind, c.kind) << c.name;
    EXPECT_EQ(std::filesystem::file_size(path), size) << c.name;
  }
}

// Both connections are open before anything is written, so each must read the file at lookup and
// not rely on what it held at opening.
TEST(PageStore, TwoConnectionsShareOneFile) {
  PagesFolder folder;
  const std::string path = folder.file("pages.sqlite3");
  PageStore first = open_or_fail(path);
  PageStore second = open_or_fail(path);
  ASSERT_TRUE(first.keep({.address = "https://t.test/", .final_url = "https://t.test/", .body = "shared"}));
  EXPECT_EQ(found(second, "https://t.test/")->body, "shared");
  ASSERT_TRUE(second.keep({.address = "https://t.test/2", .final_url = "https://t.test/2", .body = "back"}));
  EXPECT_EQ(found(first, "https://t.test/2")->body, "back");
}

// The suffix goes after the full name and the folder stays as it is, so both kinds of separator
// work without a path style.
TEST(PageStore, SetAsideNamesCountUp) {
  EXPECT_EQ(set_aside_name("/s/pages.sqlite3", 1), "/s/pages.sqlite3.damaged-1");
  EXPECT_EQ(set_aside_name("C:\\s\\pages.sqlite3", 12), "C:\\s\\pages.sqlite3.damaged-12");
}

TEST(PagesSwitch, ThePageStoreLivesBesideTheHistory) {
  // Only the last part of the history path is replaced. The style decides which separator ends the
  // folder.
  EXPECT_EQ(pages_path_beside("/st/pressby/history.sqlite3", PathStyle::Posix), "/st/pressby/pages.sqlite3");
  EXPECT_EQ(pages_path_beside("C:\\L\\pressby\\history.sqlite3", PathStyle::Windows), "C:\\L\\pressby\\pages.sqlite3");
}

}  // namespace
}  // namespace pressby::store
