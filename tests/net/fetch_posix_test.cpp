/*
 * Exercises http_get, http_post and fetch_page_text over real sockets against HttpServer instances
 * started inside the tests. Results have two levels: the response itself can be an error (refused
 * status, bad address, too many redirects), or it can succeed while its body is an error (cut
 * short, over the limit, undecodable). fetch_page_text turns either level into a FatalError with
 * its own prefix, "Failed to get response: " or "Failed to convert to string html response: ", and
 * the tests use that prefix to tell which level failed. Handlers run while the client call is in
 * progress, so whatever they capture has to stay alive as long as their server.
 */
#include "net/fetch.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <regex>
#include <string>

#include "net/wire_cases.hpp"
#include "support/bounded_child.hpp"
#include "support/gzip.hpp"
#include "support/http_server.hpp"
#include "support/scoped.hpp"

namespace pressby::testing {
namespace {

// U+FFFD as its three UTF-8 bytes, the character that stands in for input that is not valid UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Varied text, so the gzip cases also decode more than one deflate block.
std::string page_of_size(std::size_t size) {
  std::string out;
  out.reserve(size);
  // The loop stops at the first line that reaches or passes the size, so the text can overshoot by
  // part of a line; the resize cuts it back to exactly size bytes, which the limit tests depend
  // on.
  for (std::size_t i = 0; out.size() < size; ++i) out += "<p>line " + std::to_string(i) + "</p>\n";
  out.resize(size);
  return out;
}

// Returns the message of the FatalError that fetch_page_text throws. If nothing is thrown the
// placeholder comes back, so a starts_with check on the expected prefix fails with a plain
// mismatch.
std::string fatal_message_of(std::string_view url) {
  try {
    fetch_page_text(url);
  } catch (const FatalError& error) {
    return error.message();
  }
  return "(no fatal stop)";
}

// Builds a complete raw answer whose Content-Length always matches the body: "hello" gives 5. Each
// extra header must bring its own closing CRLF, because the blank line that ends the head is
// appended straight after them.
std::string ok_response(std::string_view body, std::string_view extra_headers = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + std::string(extra_headers) +
         "\r\n" + std::string(body);
}

TEST(HttpGet, SendsAPlainGetWithTheAgreedHeaders) {
  HttpServer server([](const std::string&) { return ok_response("hello"); });
  auto response = http_get(server.url("/issues/42?page=2"));
  ASSERT_TRUE(response) << response.error().description;
  EXPECT_EQ(response->status, 200);
  // The body is an expected value of its own. The fallback text makes a failed body show up as a
  // mismatch here instead of being dereferenced.
  EXPECT_EQ(response->body.value_or("(error)"), "hello");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& raw = requests[0].raw;
  EXPECT_TRUE(raw.starts_with("GET /issues/42?page=2 HTTP/1.1\r\n")) << raw;
  const std::string port = std::to_string(server.port());
  // Every pattern starts with CRLF so it matches only at the start of a header line. User-Agent
  // has no closing CRLF, which leaves the text after the slash free to change. The explicit
  // std::string wrappers give the braced list a single element type.
  for (const std::string& line :
       {"\r\nHost: 127.0.0.1:" + port + "\r\n", std::string("\r\nAccept: */*\r\n"),
        std::string("\r\naccept-encoding: gzip\r\n"), std::string("\r\nUser-Agent: pressby/")}) {
    EXPECT_NE(raw.find(line), std::string::npos) << line << " missing from\n" << raw;
  }
  // Nothing of the program's own beyond those: one Accept-Encoding, no cookie, no body.
  std::regex encoding("accept-encoding:", std::regex::icase);
  // Counted without regard to case, so a second header spelled Accept-Encoding would be found too,
  // although the loop above looks for the lower-case spelling only.
  EXPECT_EQ(std::distance(std::sregex_iterator(raw.begin(), raw.end(), encoding), std::sregex_iterator()), 1) << raw;
  EXPECT_EQ(raw.find("Cookie"), std::string::npos);
  // A blank line as the very last bytes shows that no body followed the head.
  EXPECT_TRUE(raw.ends_with("\r\n\r\n"));
}

TEST(HttpPost, SendsTheHeadersInOrderAndTheBodyUnchanged) {
  HttpServer server([](const std::string&) { return ok_response("{\"summary\":\"ok\"}"); });
  // Escaped quotes, backslashes and a tab sequence would reveal any re-encoding on the way, and
  // the run of 3000 digits makes the body more than a trivially small one.
  const std::string body = "{\"text\":\"quote \\\" back \\\\ tab \\t\",\"n\":" + std::string(3000, '7') + "}";
  auto response = http_post(server.url("/summarize"),
                            {{"Authorization", "Bearer abc"},
                             {"Cohere-Version", "2021-11-08"},
                             {"Content-Type", "application/json"},
                             {"X-Empty", ""}},
                            body);
  ASSERT_TRUE(response) << response.error().description;
  EXPECT_EQ(response->body.value_or("(error)"), "{\"summary\":\"ok\"}");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& raw = requests[0].raw;
  EXPECT_TRUE(raw.starts_with("POST /summarize HTTP/1.1\r\n")) << raw;
  auto auth = raw.find("\r\nAuthorization: Bearer abc\r\n");
  auto version = raw.find("\r\nCohere-Version: 2021-11-08\r\n");
  auto type = raw.find("\r\nContent-Type: application/json\r\n");
  // These positions are compared below, so each must be found first: npos is the largest size_t
  // and would make the order checks meaningless.
  ASSERT_NE(auth, std::string::npos) << raw;
  ASSERT_NE(version, std::string::npos) << raw;
  ASSERT_NE(type, std::string::npos) << raw;
  EXPECT_LT(auth, version);
  EXPECT_LT(version, type);
  // libcurl drops a header given as a name and colon with nothing after it unless it is written in
  // a special form, so an empty value needs its own check. What follows the colon is left open.
  EXPECT_NE(raw.find("\r\nX-Empty:"), std::string::npos) << raw;
  EXPECT_NE(raw.find("\r\nAccept: */*\r\n"), std::string::npos);
  // libcurl can add an Expect header to larger POSTs and a form content type when none is set;
  // neither may reach the server here.
  EXPECT_EQ(raw.find("Expect:"), std::string::npos);
  EXPECT_EQ(raw.find("x-www-form-urlencoded"), std::string::npos);
  // The body must follow the blank line byte for byte. Only the first 400 bytes are printed on
  // failure, to keep the long body out of the log.
  EXPECT_TRUE(raw.ends_with("\r\n\r\n" + body)) << raw.substr(0, 400);
}

TEST(HttpPost, RefusedStatusNamesTheAddressAndTheCode) {
  HttpServer server;
  for (int status : {401, 500}) {
    // The status is captured by value because the handler runs after this loop has ended.
    server.post("/s" + std::to_string(status), [status](const RecordedRequest&, Reply& res) {
      res.status = status;
      res.set_content("{\"message\":\"no\"}", "application/json");
    });
  }
  for (int status : {401, 500}) {
    const std::string url = server.url("/s" + std::to_string(status));
    auto response = http_post(url, {{"Content-Type", "application/json"}}, "{}");
    // A 401 or 500 fails the request itself, so there is no response object and the server's JSON
    // message does not appear in the description.
    ASSERT_FALSE(response) << status;
    EXPECT_EQ(response.error().description, url + ": status code " + std::to_string(status));
  }
}

TEST(FetchPageText, BodyLimitIsCountedOnDecodedBytes) {
  struct Case {
    std::size_t size;
    bool compressed;
    bool accepted;
  };
  // The limit is inclusive: exactly kBodyLimit bytes pass and one more fails. The repetitive text
  // gzips to far fewer bytes than the limit, so the last case can only fail if the count is taken
  // after decompression.
  const Case cases[] = {
      {kBodyLimit, false, true},
      {kBodyLimit + 1, false, false},
      {kBodyLimit, true, true},
      {kBodyLimit + 1, true, false},
  };
  HttpServer server;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string page = page_of_size(cases[i].size);
    std::string wire = cases[i].compressed ? testing::gzip(page) : page;
    bool compressed = cases[i].compressed;
    // Both captures are copies, since wire and compressed are locals of one loop pass and the
    // request comes later.
    server.get("/page" + std::to_string(i), [wire, compressed](const RecordedRequest&, Reply& res) {
      if (compressed) res.set_header("Content-Encoding", "gzip");
      res.set_content(wire, "application/octet-stream");
    });
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string url = server.url("/page" + std::to_string(i));
    if (c.accepted) {
      std::string text = fetch_page_text(url);
      EXPECT_EQ(text.size(), c.size) << i;
      EXPECT_EQ(text, page_of_size(c.size)) << i;
    } else {
      EXPECT_TRUE(fatal_message_of(url).starts_with("Failed to convert to string html response: ")) << i;
      // The request itself succeeded: only reading the body failed.
      auto response = http_get(url);
      ASSERT_TRUE(response) << i;
      EXPECT_FALSE(response->body) << i;
    }
  }
}

TEST(FetchPageText, GzipBodyIsDecompressed) {
  const std::string page = "<html><body><p>caf\xC3\xA9 \xE2\x9C\x93</p></body></html>";
  HttpServer server;
  server.get("/gz", [wire = testing::gzip(page)](const RecordedRequest&, Reply& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(wire, "application/octet-stream");
  });
  // The header promises gzip but the bytes do not start like a gzip stream. This has to end as a
  // body failure, not as the raw text passed through.
  server.get("/broken", [](const RecordedRequest&, Reply& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content("this is not gzip at all", "application/octet-stream");
  });
  EXPECT_EQ(fetch_page_text(server.url("/gz")), page);
  EXPECT_TRUE(fatal_message_of(server.url("/broken")).starts_with("Failed to convert to string html response: "));
}

// An endless gzip stream of zeros: the download must stop once the limit is passed, long before
// the server runs out of data to send.
TEST(FetchPageText, GzipBombStopsAtTheLimit) {
  z_stream stream = testing::open_gzip();
  const std::string mebibyte(1 << 20, '\0');
  // A full flush ends on a byte boundary and resets the compressor's history, so what follows does
  // not refer back to earlier data. The first piece also carries the start of the stream, which is
  // why it is kept apart from the repeatable block.
  const std::string first = testing::gzip_into(stream, mebibyte, Z_FULL_FLUSH);
  const std::string block = testing::gzip_into(stream, mebibyte, Z_FULL_FLUSH);
  ASSERT_EQ(testing::gzip_into(stream, mebibyte, Z_FULL_FLUSH),
            block);  // a full flush makes every later block the same
  deflateEnd(&stream);

  constexpr std::size_t kBlocksAvailable = 64 * 1024;  // 64 GiB once inflated
  // Shared and atomic because the server's handler counts while the test body reads the value
  // after the fetch.
  auto sent = std::make_shared<std::atomic<std::size_t>>(0);
  auto cut_off = std::make_shared<std::atomic<bool>>(false);
  HttpServer server;
  // first and block are captured by reference; they are declared before the server and so are
  // destroyed after it.
  server.get("/bomb", [&, sent, cut_off](const RecordedRequest&, Reply& res) {
    res.set_header("Content-Encoding", "gzip");
    res.stream("application/octet-stream", [&, sent, cut_off](const Send& send) {
      // The count goes up only after a successful send, so it holds the number of blocks accepted
      // before the client went away. One compressed block is sent again and again, which offers 64
      // GiB without ever compressing that much.
      for (; *sent < kBlocksAvailable; ++*sent) {
        if (!send(*sent == 0 ? first : block)) {
          *cut_off = true;
          return;
        }
      }
    });
  });
  EXPECT_TRUE(fatal_message_of(server.url("/bomb")).starts_with("Failed to convert to string html response: "));
  // Had the client read to the end, the count would equal kBlocksAvailable; a smaller one shows
  // that the transfer was given up early.
  EXPECT_LT(sent->load(), kBlocksAvailable);
}

TEST(FetchPageText, RedirectsAreFollowedUpToFour) {
  HttpServer server;
  // /hop/N redirects to /hop/N-1, alternating absolute and relative addresses; /hop/0 is the page.
  server.get(R"(/hop/(\d+))", [&server](const RecordedRequest& req, Reply& res) {
    // For /hop/4 the chain is 302 to an absolute /hop/3, 301 to a relative /hop/2, 302 to /hop/1
    // and 301 to /hop/0: four redirects, the most that are followed. /hop/5 needs a fifth and
    // fails.
    int n = std::stoi(req.matches[1]);
    if (n == 0) {
      res.set_content("arrived", "text/plain");
      return;
    }
    std::string next = "/hop/" + std::to_string(n - 1);
    res.status = n % 2 == 0 ? 302 : 301;
    res.set_header("Location", n % 2 == 0 ? server.url(next) : next);
    res.set_content("redirecting to " + next, "text/plain");  // not part of the final body
  });
  server.get("/see-other", [](const RecordedRequest&, Reply& res) {
    res.status = 303;
    // Without a leading slash the address is resolved against the directory of /see-other, which
    // is the root, giving /hop/0.
    res.set_header("Location", "hop/0");
  });
  // A redirect status with no Location has nowhere to lead, so it counts as the final answer and
  // keeps its own body.
  server.get("/no-location", [](const RecordedRequest&, Reply& res) {
    res.status = 302;
    res.set_content("moved, but nowhere", "text/plain");
  });
  // Other answers below 400 are final even with a Location header.
  server.get(R"(/final/(\d+))", [](const RecordedRequest& req, Reply& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_header("Location", "/hop/0");
    res.set_content("final " + std::string(req.matches[1]), "text/plain");
  });

  struct Case {
    std::string path;
    std::string final_path;  // empty: the download fails
    std::string body;
  };
  const Case cases[] = {
      {"/hop/0", "/hop/0", "arrived"},
      {"/hop/4", "/hop/0", "arrived"},
      {"/hop/5", "", ""},
      {"/see-other", "/hop/0", "arrived"},
      {"/no-location", "/no-location", "moved, but nowhere"},
      {"/final/300", "/final/300", "final 300"},
      {"/final/305", "/final/305", "final 305"},
      {"/final/306", "/final/306", "final 306"},
      {"/final/201", "/final/201", "final 201"},
  };
  for (const auto& c : cases) {
    auto response = http_get(server.url(c.path));
    // The chain that is too long fails as a request error, not a body error, hence the "Failed to
    // get response: " prefix. The second call repeats the whole download through fetch_page_text.
    if (c.final_path.empty()) {
      EXPECT_FALSE(response) << c.path;
      EXPECT_TRUE(fatal_message_of(server.url(c.path)).starts_with("Failed to get response: ")) << c.path;
      continue;
    }
    ASSERT_TRUE(response) << c.path << ": " << response.error().description;
    // final_url is the address after the last redirect, in absolute form even where the Location
    // was relative.
    EXPECT_EQ(response->final_url, server.url(c.final_path)) << c.path;
    EXPECT_EQ(response->body.value_or("(error)"), c.body) << c.path;
  }
}

TEST(FetchPageText, RefusedAnswersAndAddressesStopBeforeReading) {
  TempDir dir;
  // The words "local file" act as a marker: the loop below checks that they never turn up in a
  // description.
  const std::string local = dir.write("secret.html", "<p>local file</p>");
  HttpServer server;
  server.serve("/missing", "not here", "text/html", 404);
  server.get("/to-file", [&local](const RecordedRequest&, Reply& res) {
    res.status = 302;
    res.set_header("Location", "file://" + local);
  });

  // The inner scope destroys the server while its address is kept, which leaves an address where
  // nothing is listening any more.
  std::string closed_port_url;
  {
    HttpServer closed;
    closed_port_url = closed.url("/");
  }

  struct Case {
    std::string url;
    std::string description;  // what the description starts with
    bool exact;               // ... or is, exactly
  };
  // A redirect to a file address is reported under the address that was asked for, not its target.
  // In the last case the escape character is dropped from the description while the printable
  // "[2J" after it stays.
  const Case cases[] = {
      {server.url("/missing"), server.url("/missing") + ": status code 404", true},
      {"file://" + local, "file://" + local + ": ", false},
      {server.url("/to-file"), server.url("/to-file") + ": ", false},
      {"ftp://127.0.0.1:1/", "ftp://127.0.0.1:1/: ", false},
      {closed_port_url, closed_port_url + ": ", false},
      {"not an address", "not an address: ", false},
      {"127.0.0.1:" + std::to_string(server.port()) + "/missing",
       "127.0.0.1:" + std::to_string(server.port()) + "/missing: not an absolute http or https address", true},
      {"http://127.0.0.1:1/\x1b[2J", "http://127.0.0.1:1/[2J: ", false},
  };
  for (const auto& c : cases) {
    auto response = http_get(c.url);
    ASSERT_FALSE(response) << c.url;
    const std::string& description = response.error().description;
    EXPECT_TRUE(description.starts_with(c.description)) << description;
    if (c.exact) {
      EXPECT_EQ(description, c.description);
    }
    EXPECT_EQ(description.find("local file"), std::string::npos);
    EXPECT_EQ(description.find('\x1b'), std::string::npos);
    // fetch_page_text must add only its prefix to the description that http_get gives for the same
    // address.
    EXPECT_EQ(fatal_message_of(c.url), "Failed to get response: " + response.error().description);
  }
}

// A body that declares no character set, or UTF-8, is read as UTF-8 (net/charset_posix_test.cpp has the others).
TEST(FetchPageText, InvalidUtf8BecomesReplacementCharacters) {
  const std::string_view types[] = {"text/html", "text/html; charset=utf-8", "application/octet-stream"};
  HttpServer server;
  for (std::size_t i = 0; i < std::size(types); ++i) {
    // Three kinds of damage: E9 opens a three-byte sequence but a space follows, FF is never
    // valid, and E2 82 is a sequence cut off by the end of the text. The last yields one
    // replacement character for its two bytes, not two.
    server.serve("/page" + std::to_string(i), "caf\xE9 \xFF ok \xE2\x82", std::string(types[i]));
  }
  for (std::size_t i = 0; i < std::size(types); ++i) {
    EXPECT_EQ(fetch_page_text(server.url("/page" + std::to_string(i))),
              "caf" + std::string(kReplacement) + " " + std::string(kReplacement) + " ok " + std::string(kReplacement))
        << types[i];
  }
}

TEST(HttpGet, ReadsTheValidatorsAndSendsTheCallersConditions) {
  HttpServer server([](const std::string& request) {
    // The quotes are part of the entity tag, so they must come back exactly as sent. The explicit
    // std::string in the 304 branch gives both returns of the lambda the same type.
    if (request.find("\r\nIf-None-Match: \"v1\"\r\n") != std::string::npos) {
      return std::string("HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n");
    }
    return ok_response("page", "ETag: \"v1\"\r\nLast-Modified: Tue, 15 Dec 2026 10:00:00 GMT\r\n");
  });
  auto first = http_get(server.url("/a"));
  ASSERT_TRUE(first) << first.error().description;
  EXPECT_EQ(first->etag, "\"v1\"");
  EXPECT_EQ(first->last_modified, "Tue, 15 Dec 2026 10:00:00 GMT");
  auto again = http_get(server.url("/a"), {{.name = "If-None-Match", .value = "\"v1\"", .credential = false}});
  ASSERT_TRUE(again) << again.error().description;
  // A 304 is a success with an empty body, not an error: the fallback "(error)" would show if the
  // body had failed.
  EXPECT_EQ(again->status, 304);
  EXPECT_EQ(again->body.value_or("(error)"), "");
}

TEST(HttpGet, OnlyTheNetworksOwnFailuresAreNetworkFailures) {
  // The port is taken from a server that is gone by the end of the block, so connecting to it is
  // refused.
  int closed_port = 0;
  {
    HttpServer gone;
    closed_port = gone.port();
  }
  auto refused = http_get("http://127.0.0.1:" + std::to_string(closed_port) + "/");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().network_failure()) << refused.error().description;

  HttpServer server(
      [](const std::string&) { return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"); });
  auto missing = http_get(server.url("/"));
  ASSERT_FALSE(missing);
  // A 404 means that the network did its job, and an unsupported scheme is turned down for the
  // address itself; neither counts as a network failure.
  EXPECT_FALSE(missing.error().network_failure());
  auto scheme = http_get("ftp://127.0.0.1/");
  ASSERT_FALSE(scheme);
  EXPECT_FALSE(scheme.error().network_failure());
}

TEST(HttpGet, BodyCutShortIsABodyErrorNotARequestError) {
  // The head promises 100 bytes but only the 5 of "short" arrive before the answer ends. The head
  // was complete, so the response and its status stand and only the body is an error.
  HttpServer server([](const std::string&) { return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"; });
  auto response = http_get(server.url("/cut"));
  ASSERT_TRUE(response) << response.error().description;
  EXPECT_EQ(response->status, 200);
  EXPECT_FALSE(response->body);
}

TEST(HttpGet, TakesTheAddressAsGivenAndRefusesOneWithoutAnHttpScheme) {
  HttpServer server;
  server.serve("/story/1", "<p>story</p>");
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string link;
    bool downloads;
  };
  const Case cases[] = {
      {server.url("/story/1"), true},
      {"HTTP://127.0.0.1:" + port + "/story/1", true},
      {"/story/1", false},
      {"127.0.0.1:" + port + "/story/1", false},
      {"localhost:" + port + "/story/1", false},
      {"//127.0.0.1:" + port + "/story/1", false},
      {server.url("/missing"), false},
  };
  for (const auto& c : cases) {
    auto response = http_get(c.link);
    EXPECT_EQ(response.has_value(), c.downloads) << c.link;
    if (response) {
      EXPECT_EQ(response->body.value_or(""), "<p>story</p>") << c.link;
    }
  }
}

// Links come from pages: whatever they hold, a failure names them on one line.
TEST(HttpGet, FailureDescriptionsOfForgedLinksAreOneLine) {
  // The last link holds E2 80 AE, the right-to-left override, which would make "exe.gpj" display
  // as "jpg.exe". Its literal is split in two because the "e" that follows is a hex digit and
  // would otherwise be read as part of the \xae escape.
  const std::string links[] = {
      "http://127.0.0.1:1/x\npressby: fatal: forged",
      "http://127.0.0.1:1/x\r-> https://go.dev/dl/",
      "/relative\n\tError: forged",
      "http://127.0.0.1:1/\xe2\x80\xae"
      "exe.gpj",
  };
  for (const auto& link : links) {
    auto response = http_get(link);
    ASSERT_FALSE(response) << link;
    const std::string& description = response.error().description;
    EXPECT_EQ(description.find_first_of("\r\n\t"), std::string::npos) << description;
    EXPECT_EQ(description.find("\xe2\x80\xae"), std::string::npos) << description;
  }
}

// The one real-time case on libcurl (net/http_policy_test.cpp and net/rate_floor_test.cpp hold the rest
// on an injected clock): a POST's answer trickled at 900 bytes a second, never silent but below the floor
// of 1,000 bytes a second, ends as a body failure once the stall time has passed.
TEST(StalledTransfer, ATrickleBelowTheFloorEndsTheBodyAfterTheStallTime) {
  using namespace std::chrono_literals;
  EXPECT_EQ(RequestLimits{}.stall, std::chrono::seconds(60));  // what the program uses
  // 90 bytes every 100 ms until the client goes (or for 20 s, should it never).
  HttpServer server(HttpServer::Streamed([](const std::string&, const Send& send, const AwaitClose& await_close) {
    if (!send("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n")) return;
    // At most 200 rounds of 90 bytes, or 18,000 in all, so the promised 10,000,000 can never be
    // reached and the body cannot end normally. await_close doubles as the 100 ms pause and ends
    // the loop once the client has gone.
    for (int i = 0; i < 200 && !await_close(100ms); ++i) {
      if (!send(std::string(90, 'x'))) return;
    }
  }));
  const auto started = std::chrono::steady_clock::now();
  // The stall time is cut to one second to keep the test short, and idle is left unset so that the
  // stall rule is what ends the transfer.
  auto response = http_post(server.url("/slow"), {{"Content-Type", "application/json"}}, "{}",
                            RequestLimits{.stall = std::chrono::seconds(1), .idle = std::nullopt});
  // The server trickles for about 20 s, so finishing within 15 s shows that the client ended the
  // transfer and did not just outlast the server.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  ASSERT_TRUE(response) << response.error().description;
  ASSERT_FALSE(response->body);
  EXPECT_EQ(response->body.error().description,
            server.url("/slow") + ": Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds");
}

// The table both builds share (net/wire_cases.hpp), on libcurl.
TEST(HttpWire, AnswersEndAsTabled) {
  // The handler needs the server's own address, which is known only once the server exists. The
  // string is therefore captured by reference and filled in below, before the first request is
  // sent.
  std::string origin;
  HttpServer server([&origin](const std::string& request) {
    // Cuts the path out of the request line: in "GET /a HTTP/1.1" start is 4 and the next space is
    // at 6, so the two characters "/a" are taken.
    const auto start = request.find(' ') + 1;
    return wire_answer_for(request.substr(start, request.find(' ', start) - start), origin);
  });
  origin = server.url("");
  for (const WireCase& c : kWireCases) {
    const std::string url = server.url(std::string(c.path));
    auto answer = http_get(url);
    // The three ends mirror the two levels of a result: no response at all, a response whose body
    // failed, or a full body. Only the last also has its final address and validators compared.
    switch (c.end) {
      case WireEnd::RequestError:
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().description, url + ": " + std::string(c.expect)) << c.name;
        EXPECT_EQ(answer.error().status, c.status) << c.name;
        break;
      case WireEnd::BodyError:
        ASSERT_TRUE(answer) << c.name << ": " << answer.error().description;
        ASSERT_FALSE(answer->body) << c.name;
        EXPECT_EQ(answer->body.error().description, url + ": " + std::string(c.expect)) << c.name;
        break;
      case WireEnd::Body:
        ASSERT_TRUE(answer) << c.name << ": " << answer.error().description;
        EXPECT_EQ(answer->body.value_or("(error)"), c.expect) << c.name;
        EXPECT_EQ(answer->final_url, server.url(std::string(c.final_path))) << c.name;
        EXPECT_EQ(answer->etag, c.etag) << c.name;
        EXPECT_EQ(answer->last_modified, c.last_modified) << c.name;
        break;
    }
  }
}

// A head without end fails the request, bounded in size and in time as a body is (net/wire_cases.hpp).
TEST(HttpWire, AHeadWithoutEndFails) {
  for (const auto& c : head_without_end_cases()) {
    EXPECT_EQ(head_without_end_outcome(c), c.expect) << c.name;
  }
}

// A stop ends the exchange at once, a wait for a silent server's head included (net/wire_cases.hpp).
TEST(HttpWire, AStopEndsTheExchange) {
  using namespace std::chrono_literals;
  for (const bool early : {true, false}) {
    const auto outcome = stopped_request(early);
    // Only the end of the description is compared, because the part before the path holds the
    // address of the server used for that run.
    EXPECT_TRUE(outcome.description.ends_with("/silent: cancelled")) << early << ": " << outcome.description;
    EXPECT_LT(outcome.took, 20s) << early;
  }
}

// A server that answers every request with the head of a redirect and then a body without end, as
// fast as the client takes it, until the client goes away (or for 30 s at most, so that a client that
// reads it all sees the connection close instead of hanging the test run).
HttpServer::Streamed endless_redirect(int status, std::string location) {
  // The head gives neither a Content-Length nor a chunked encoding, so the body lasts until the
  // connection closes and the client cannot know its end in advance.
  const std::string head =
      "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location + "\r\nContent-Type: text/html\r\n\r\n";
  // head is copied into the returned handler, which outlives this function.
  return [head](const std::string&, const Send& send, const AwaitClose&) {
    const std::string piece(65536, 'x');
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The head goes out first, and a failed send of it skips the loop altogether. The 30 s bound
    // is longer than the 20 s given to the child below, so a client that keeps reading is caught
    // by that limit first.
    for (bool open = send(head); open && std::chrono::steady_clock::now() < give_up;) open = send(piece);
  };
}

// A redirect is followed at its head: its body, however long, is never read. Before, a GET or a POST
// answered by a redirect with an endless body read it for ever at full speed. The request runs in a
// child with a wall-clock limit, so a client that reads the body fails the test instead of hanging it.
TEST(Redirect, AnEndlessRedirectBodyIsNeverRead) {
  HttpServer target;
  // GET and POST on /final answer with different words, so the text that comes back also shows
  // which method followed the redirect: a POST answered 302 turns into a GET, while 307 keeps it a
  // POST.
  target.serve("/final", "arrived");
  target.post("/final", [](const RecordedRequest&, Reply& res) { res.set_content("posted", "text/plain"); });
  struct Case {
    std::string name;
    int status;
    bool post;
    std::string outcome;
  };
  const Case cases[] = {
      {"GET answered 302", 302, false, "arrived"},
      {"POST answered 302", 302, true, "arrived"},
      {"POST answered 307", 307, true, "posted"},
  };
  for (const auto& c : cases) {
    HttpServer server(endless_redirect(c.status, target.url("/final")));
    const std::string url = server.url("/start");
    // The child is a separate process, so its result comes back as text on standard output and is
    // judged here in the parent. A failure is printed as its description, which then appears in
    // the mismatch.
    const ChildOutcome outcome = run_in_child(
        [&] {
          auto answer = c.post ? http_post(url, {{"Content-Type", "application/json"}}, "{}") : http_get(url);
          const std::string text = answer ? answer->body.value_or("(body error)") : answer.error().description;
          std::fputs(text.c_str(), stdout);
          // Flushed explicitly so that the text reaches the parent however the child process ends.
          std::fflush(stdout);
        },
        std::chrono::seconds(20));
    EXPECT_FALSE(outcome.timed_out) << c.name;
    EXPECT_EQ(outcome.output, c.outcome) << c.name << ": " << describe(outcome);
  }
}

}  // namespace
}  // namespace pressby::testing
