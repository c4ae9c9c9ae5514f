// The page library against a loopback server: which revisit makes which request, a 304 read from the
// store, offline reading, the stored copy when the network fails (and not when a server refuses), no
// store at all, and a damaged store set aside. Built and run on both platforms.
#include "news/library.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "support/http_server.hpp"

namespace pressby {
namespace {

using testing::HttpServer;
using testing::RecordedRequest;
using testing::Reply;

// A temporary folder that lives as long as the object. Tests declare it before the Library that
// uses it, so the library is destroyed first and the folder is removed last.
class LibraryFolder {
 public:
  LibraryFolder() {
    static int count = 0;
    // The random number separates runs that share the temporary directory, and the counter
    // separates folders made within one run.
    path_ = std::filesystem::temp_directory_path() /
            ("pressby-library-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++count));
    std::filesystem::create_directories(path_);
  }
  ~LibraryFolder() {
    // With an error_code a failed removal is ignored instead of thrown; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder in its own destructor while the first object still used
  // it.
  LibraryFolder(const LibraryFolder&) = delete;
  LibraryFolder& operator=(const LibraryFolder&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

constexpr std::uint64_t kMaxBytes = 1 << 20;

// Folds both kinds of failure, a failed get and an answer whose body cannot be had, into text in
// parentheses, so a comparison with the expected page fails and shows why.
std::string body_of(Library& library, const std::string& url, PageKind kind) {
  auto answer = library.get(url, kind);
  if (!answer) return "(error) " + answer.error().error.description;
  return answer->body.value_or("(body error)");
}

TEST(Library, RevisitsAskOnlyWhatMayHaveChanged) {
  // Each case: the page's validators, its kind, the headers the second request must carry (nothing:
  // no second request), and whether the server's second answer is 304.
  struct Case {
    const char* name;
    testing::HeaderList validators;
    PageKind kind;
    // An empty list is not the same as nullopt: it expects a second request that carries neither
    // conditional header. A bare {} in the table would give nullopt, so the last case spells out
    // the type.
    std::optional<testing::HeaderList> second;
    bool not_modified;
  };
  const std::string etag = "\"abc\"";
  const std::string date = "Tue, 15 Dec 2026 10:00:00 GMT";
  const Case cases[] = {
      {"issue page", {{"ETag", etag}}, PageKind::Lasting, std::nullopt, false},
      {"archive with an ETag", {{"ETag", etag}}, PageKind::Archive, testing::HeaderList{{"If-None-Match", etag}}, true},
      {"archive with a date",
       {{"Last-Modified", date}},
       PageKind::Archive,
       testing::HeaderList{{"If-Modified-Since", date}},
       true},
      {"archive with both",
       {{"ETag", etag}, {"Last-Modified", date}},
       PageKind::Archive,
       testing::HeaderList{{"If-None-Match", etag}, {"If-Modified-Since", date}},
       true},
      {"archive without validators", {}, PageKind::Archive, testing::HeaderList{}, false},
  };
  for (const Case& c : cases) {
    // A new folder and server for each case keep stored pages and request counts from carrying
    // over.
    LibraryFolder folder;
    HttpServer server;
    int served = 0;
    server.get("/page", [&](const RecordedRequest&, Reply& reply) {
      // The count goes up before the test, so the first request gets a full page even in the 304
      // cases. The number in the body later tells which answer was read.
      if (++served > 1 && c.not_modified) {
        reply.status = 304;
        return;
      }
      reply.set_content("<p>page " + std::to_string(served) + "</p>", "text/html; charset=utf-8");
      for (const auto& [name, value] : c.validators) reply.set_header(name, value);
    });
    Library library(folder.file("pages.sqlite3"), kMaxBytes, false);
    const std::string url = server.url("/page");
    EXPECT_EQ(body_of(library, url, c.kind), "<p>page 1</p>") << c.name;
    const std::string second = body_of(library, url, c.kind);
    const auto requests = server.requests();
    if (!c.second) {
      EXPECT_EQ(requests.size(), 1u) << c.name;
      EXPECT_EQ(second, "<p>page 1</p>") << c.name;
      continue;
    }
    ASSERT_EQ(requests.size(), 2u) << c.name;
    for (const char* name : {"If-None-Match", "If-Modified-Since"}) {
      // Stays "" for a header the case does not list, which is also what header() gives for an
      // absent one, so an unexpected conditional header fails too.
      std::string wanted;
      for (const auto& [header, value] : *c.second) {
        if (header == name) wanted = value;
      }
      // Nothing is stored yet at the first request, so it has no validator to send.
      EXPECT_EQ(requests[0].header(name), "") << c.name;
      EXPECT_EQ(requests[1].header(name), wanted) << c.name << " " << name;
    }
    // A 304 reads the stored copy; a new answer replaces it.
    EXPECT_EQ(second, c.not_modified ? "<p>page 1</p>" : "<p>page 2</p>") << c.name;
  }
}

TEST(Library, OfflineReadsOnlyTheStoreAndNamesWhatIsMissing) {
  LibraryFolder folder;
  HttpServer server;
  server.serve("/issue/1", "<p>one</p>");
  const std::string path = folder.file("pages.sqlite3");
  {
    // The inner scope ends this library before another opens the same file, so the offline one
    // depends on what was written to disk.
    Library online(path, kMaxBytes, false);
    ASSERT_EQ(body_of(online, server.url("/issue/1"), PageKind::Lasting), "<p>one</p>");
  }
  Library offline(path, kMaxBytes, true);
  // The page was stored as Lasting, yet both kinds must read it offline, including Archive, which
  // would ask the server again when online.
  for (PageKind kind : {PageKind::Lasting, PageKind::Archive}) {
    auto stored = offline.get(server.url("/issue/1"), kind);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->body.value_or(""), "<p>one</p>");
    EXPECT_EQ(stored->final_url, server.url("/issue/1"));
  }
  auto missing = offline.get(server.url("/issue/2"), PageKind::Lasting);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_stored);
  EXPECT_EQ(missing.error().error.description,
            server.url("/issue/2") + " is not stored: run pressby sync, or read without --offline");
  // The server is still running, so a request made offline would be counted; the one request is
  // the online download.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Library, TheStoredCopyStandsInWhenTheNetworkFailsButNotWhenTheServerRefuses) {
  LibraryFolder folder;
  Library library(folder.file("pages.sqlite3"), kMaxBytes, false);
  std::string gone;
  {
    HttpServer server;
    server.serve("/archive", "<p>archive</p>");
    // The address is kept outside the block because the server ends with it, while the page stored
    // under that address is asked for again.
    gone = server.url("/archive");
    ASSERT_EQ(body_of(library, gone, PageKind::Archive), "<p>archive</p>");
  }
  // The server is gone: the connection is refused, and the stored copy is read.
  EXPECT_EQ(body_of(library, gone, PageKind::Archive), "<p>archive</p>");

  HttpServer refusing;
  int calls = 0;
  refusing.get("/archive", [&](const RecordedRequest&, Reply& reply) {
    // The first answer fills the store, so a copy exists when the 500 arrives and the library must
    // report the refusal although it could have read that copy.
    if (++calls == 1) {
      reply.set_content("<p>first</p>", "text/html");
      return;
    }
    reply.status = 500;
  });
  ASSERT_EQ(body_of(library, refusing.url("/archive"), PageKind::Archive), "<p>first</p>");
  auto refused = library.get(refusing.url("/archive"), PageKind::Archive);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error.status, 500);
  EXPECT_FALSE(refused.error().not_stored);
}

TEST(Library, WithoutAStoreEveryPageIsDownloaded) {
  HttpServer server;
  server.serve("/issue", "<p>issue</p>");
  // Lasting pages are used on purpose: with a store the second read would make no request, so two
  // requests show that nothing was kept.
  Library library(std::nullopt, kMaxBytes, false);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(body_of(library, server.url("/issue"), PageKind::Lasting), "<p>issue</p>");
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_FALSE(library.has(server.url("/issue")));
}

TEST(Library, ADamagedStoreIsSetAsideAndANewOneBegins) {
  LibraryFolder folder;
  const std::string path = folder.file("pages.sqlite3");
  // The temporary stream closes at the end of this statement, so all 4096 bytes are on disk before
  // the library opens the path. They are not a SQLite database.
  std::ofstream(path, std::ios::binary) << std::string(4096, 'z');
  HttpServer server;
  server.serve("/issue", "<p>issue</p>");
  Library library(path, kMaxBytes, false);
  ASSERT_EQ(body_of(library, server.url("/issue"), PageKind::Lasting), "<p>issue</p>");
  EXPECT_TRUE(library.has(server.url("/issue")));
  const std::string aside = path + ".damaged-1";
  // file_size throws when the file is absent, so its existence is required first. The equal size
  // shows that the old file was set aside whole, not emptied or replaced.
  ASSERT_TRUE(std::filesystem::exists(aside));
  EXPECT_EQ(std::filesystem::file_size(aside), 4096u);
}

}  // namespace
}  // namespace pressby
