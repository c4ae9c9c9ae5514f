/*
 * Drives http_get, http_post, fetch_page_text and perform_request against servers on the loopback
 * interface, then checks both the result and the bytes the server received. Two kinds of failure
 * are kept apart throughout: a response without a value means the request failed, while a response
 * whose body has no value means the headers arrived but the body could not be read.
 * fetch_page_text turns either one into a FatalError, with a different leading phrase for each.
 * Handlers are registered before start(), and URLs are requested after it. Servers working at byte
 * or socket level stand in where exact wire bytes, silence or pacing matter, and time limits keep
 * a stuck client from blocking the run.
 */
#include "net/fetch.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "net/wire_cases.hpp"
#include "support/bounded_child.hpp"
#include "support/gzip.hpp"
#include "support/loopback_server.hpp"
#include "support/raw_server.hpp"
#include "support/scoped.hpp"

namespace pressby::testing {
namespace {

// U+FFFD in UTF-8, the character that undecodable bytes are expected to turn into.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Varied text, so the gzip cases also decode more than one deflate block.
std::string page_of_size(std::size_t size) {
  std::string out;
  out.reserve(size);
  // Whole lines are appended until the size is reached, so the text can overshoot, and the resize
  // below trims it. For size 20, two 14-byte lines give 28 bytes, cut back to 20. The result
  // depends on the size alone, so a test can rebuild the expected page instead of storing it.
  for (std::size_t i = 0; out.size() < size; ++i) out += "<p>line " + std::to_string(i) + "</p>\n";
  out.resize(size);
  return out;
}

// Gives the message of the FatalError that stops the fetch. If the fetch returns normally, the
// placeholder comes back instead; it matches none of the expected prefixes, so the calling check
// fails and prints it. Exceptions of other types pass through to the test framework.
std::string fatal_message_of(std::string_view url) {
  try {
    fetch_page_text(url);
  } catch (const FatalError& error) {
    return error.message();
  }
  return "(no fatal stop)";
}

// Content-Length is taken from the body, so the client knows where the answer ends without waiting
// for a close. Each line in extra_headers must bring its own CRLF, because the blank line that
// ends the head is appended directly after it.
std::string ok_response(std::string_view body, std::string_view extra_headers = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + std::string(extra_headers) +
         "\r\n" + std::string(body);
}

TEST(HttpGet, SendsAPlainGetWithTheAgreedHeaders) {
  RawHttpServer server([](const std::string&) { return ok_response("hello"); });
  auto response = http_get(server.url("/issues/42?page=2"));
  ASSERT_TRUE(response) << response.error().description;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body.value_or("(error)"), "hello");

  // The recorded requests are read after the response has arrived. A count of one also shows that
  // the client did not retry or probe first, and it guards the index below.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& raw = requests[0];
  EXPECT_TRUE(raw.starts_with("GET /issues/42?page=2 HTTP/1.1\r\n")) << raw;
  const std::string port = std::to_string(server.port());
  // The leading CRLF ties each needle to the start of a header line, and the trailing CRLF to its
  // end, so a longer value would not match. User-Agent has no trailing CRLF, which leaves the
  // version after the slash free.
  for (const std::string& line :
       {"\r\nHost: 127.0.0.1:" + port + "\r\n", std::string("\r\nAccept: */*\r\n"),
        std::string("\r\naccept-encoding: gzip\r\n"), std::string("\r\nUser-Agent: pressby/")}) {
    EXPECT_NE(raw.find(line), std::string::npos) << line << " missing from\n" << raw;
  }
  // Nothing of the program's own beyond those: one Accept-Encoding, no cookie, no body.
  std::regex encoding("accept-encoding:", std::regex::icase);
  // The distance between the two regex iterators is the number of matches. Ignoring case also
  // catches a second header spelled Accept-Encoding.
  EXPECT_EQ(std::distance(std::sregex_iterator(raw.begin(), raw.end(), encoding), std::sregex_iterator()), 1) << raw;
  EXPECT_EQ(raw.find("Cookie"), std::string::npos);
  // A request ending in the blank line has no bytes after its head, hence no body.
  EXPECT_TRUE(raw.ends_with("\r\n\r\n"));
}

TEST(HttpPost, SendsTheHeadersInOrderAndTheBodyUnchanged) {
  RawHttpServer server([](const std::string&) { return ok_response("{\"summary\":\"ok\"}"); });
  // Escaped quotes, backslashes and a backslash-t sequence would show any re-escaping on the way
  // out, and the 3,000 digits make the body long enough to reveal truncation or special treatment
  // of larger posts.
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
  const std::string& raw = requests[0];
  EXPECT_TRUE(raw.starts_with("POST /summarize HTTP/1.1\r\n")) << raw;
  auto auth = raw.find("\r\nAuthorization: Bearer abc\r\n");
  auto version = raw.find("\r\nCohere-Version: 2021-11-08\r\n");
  auto type = raw.find("\r\nContent-Type: application/json\r\n");
  ASSERT_NE(auth, std::string::npos) << raw;
  ASSERT_NE(version, std::string::npos) << raw;
  ASSERT_NE(type, std::string::npos) << raw;
  // The offsets in the raw request stand for the order on the wire, so they must rise in the order
  // the headers were passed. The assertions above rule out npos, which would make these
  // comparisons meaningless.
  EXPECT_LT(auth, version);
  EXPECT_LT(version, type);
  // libcurl drops a header given as a name and colon with nothing after it, so an empty value
  // needs separate handling to reach the wire. The needle stops at the colon, which accepts the
  // line with or without a space behind it.
  EXPECT_NE(raw.find("\r\nX-Empty:"), std::string::npos) << raw;
  EXPECT_NE(raw.find("\r\nAccept: */*\r\n"), std::string::npos);
  // libcurl can add an Expect header to larger posts and labels a post as a form by default.
  // Neither may appear beside the headers the caller chose.
  EXPECT_EQ(raw.find("Expect:"), std::string::npos);
  EXPECT_EQ(raw.find("x-www-form-urlencoded"), std::string::npos);
  // Matching the blank line together with the body proves that the body starts right after the
  // head and that nothing follows it.
  EXPECT_TRUE(raw.ends_with("\r\n\r\n" + body)) << raw.substr(0, 400);
}

TEST(HttpPost, RefusedStatusNamesTheAddressAndTheCode) {
  LoopbackServer server;
  for (int status : {401, 500}) {
    // The status is captured by value because the handler runs after this loop variable is gone.
    server.server().Post("/s" + std::to_string(status), [status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content("{\"message\":\"no\"}", "application/json");
    });
  }
  server.start();
  for (int status : {401, 500}) {
    const std::string url = server.url("/s" + std::to_string(status));
    auto response = http_post(url, {{"Content-Type", "application/json"}}, "{}");
    ASSERT_FALSE(response) << status;
    // A refused status is a request error even though the server sent a readable JSON body; that
    // body does not show up in the description.
    EXPECT_EQ(response.error().description, url + ": status code " + std::to_string(status));
  }
}

TEST(FetchPageText, BodyLimitIsCountedOnDecodedBytes) {
  // The cases sit on both sides of the limit: exactly kBodyLimit bytes pass and one byte more
  // fails. The compressed page is smaller than the limit on the wire, so the last case would be
  // accepted if the received bytes were counted instead of the decoded ones.
  struct Case {
    std::size_t size;
    bool compressed;
    bool accepted;
  };
  const Case cases[] = {
      {kBodyLimit, false, true},
      {kBodyLimit + 1, false, false},
      {kBodyLimit, true, true},
      {kBodyLimit + 1, true, false},
  };
  LoopbackServer server;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string page = page_of_size(cases[i].size);
    std::string wire = cases[i].compressed ? testing::gzip(page) : page;
    bool compressed = cases[i].compressed;
    server.server().Get("/page" + std::to_string(i),
                        [wire, compressed](const httplib::Request&, httplib::Response& res) {
                          if (compressed) res.set_header("Content-Encoding", "gzip");
                          res.set_content(wire, "application/octet-stream");
                        });
  }
  server.start();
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
  LoopbackServer server;
  // The page holds two-byte and three-byte UTF-8 characters, so the comparison also shows that
  // decoding the text after decompression leaves valid UTF-8 untouched.
  server.server().Get("/gz", [wire = testing::gzip(page)](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(wire, "application/octet-stream");
  });
  server.server().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
    // The header promises gzip but the bytes are plain text. The exchange itself is a valid 200
    // answer, so the failure belongs to the body and carries the conversion message.
    res.set_header("Content-Encoding", "gzip");
    res.set_content("this is not gzip at all", "application/octet-stream");
  });
  server.start();
  EXPECT_EQ(fetch_page_text(server.url("/gz")), page);
  EXPECT_TRUE(fatal_message_of(server.url("/broken")).starts_with("Failed to convert to string html response: "));
}

// An endless gzip stream of zeros: the download must stop once the limit is passed, long before
// the server runs out of data to send.
TEST(FetchPageText, GzipBombStopsAtTheLimit) {
  // One deflate stream is kept across the calls, so their outputs join into a single gzip stream.
  // The first piece also contains the gzip header and therefore cannot be repeated; the second
  // can. The stream is not finished, so no trailer marks an end that the client could stop at.
  z_stream stream = testing::open_gzip();
  const std::string mebibyte(1 << 20, '\0');
  const std::string first = testing::gzip_into(stream, mebibyte, Z_FULL_FLUSH);
  const std::string block = testing::gzip_into(stream, mebibyte, Z_FULL_FLUSH);
  // Sending the same block again is valid only if it does not depend on earlier data. A full flush
  // resets the compression state and ends on a byte boundary, and comparing a third piece with the
  // second confirms it.
  ASSERT_EQ(testing::gzip_into(stream, mebibyte, Z_FULL_FLUSH),
            block);  // a full flush makes every later block the same
  deflateEnd(&stream);

  constexpr std::size_t kBlocksAvailable = 64 * 1024;  // 64 GiB once inflated
  // The count is atomic because the server's thread raises it while the test thread reads it.
  // Shared ownership lets the handler and its content provider hold it independently of the test's
  // own scope.
  auto sent = std::make_shared<std::atomic<std::size_t>>(0);
  auto cut_off = std::make_shared<std::atomic<bool>>(false);
  LoopbackServer server;
  server.server().Get("/bomb", [&, sent, cut_off](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_chunked_content_provider("application/octet-stream",
                                     [&, sent, cut_off](std::size_t, httplib::DataSink& sink) {
                                       if (*sent == kBlocksAvailable) {
                                         sink.done();
                                         return true;
                                       }
                                       // The piece with the gzip header goes out once, at count
                                       // zero; each later call sends the repeatable block.
                                       const std::string& chunk = *sent == 0 ? first : block;
                                       // A failed write means the client has closed the
                                       // connection. Returning false ends the response, and the
                                       // count is left as it was, so it covers accepted blocks
                                       // alone.
                                       if (!sink.write(chunk.data(), chunk.size())) {
                                         *cut_off = true;
                                         return false;
                                       }
                                       ++*sent;
                                       return true;
                                     });
  });
  server.start();
  EXPECT_TRUE(fatal_message_of(server.url("/bomb")).starts_with("Failed to convert to string html response: "));
  server.server().stop();
  // Had the client read on to the end, the count would equal kBlocksAvailable. Anything lower
  // shows that the transfer was broken off early.
  EXPECT_LT(sent->load(), kBlocksAvailable);
}

TEST(FetchPageText, RedirectsAreFollowedUpToFour) {
  LoopbackServer server;
  // /hop/N redirects to /hop/N-1, alternating absolute and relative addresses; /hop/0 is the page.
  server.server().Get(R"(/hop/(\d+))", [&server](const httplib::Request& req, httplib::Response& res) {
    // The address is built when the request arrives, by which time the server has started and its
    // port is known. For /hop/4 the chain is 302 to /hop/3, 301 to /hop/2, 302 to /hop/1 and 301
    // to /hop/0: four redirects, still allowed. /hop/5 needs a fifth and fails.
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
  server.server().Get("/see-other", [](const httplib::Request&, httplib::Response& res) {
    res.status = 303;
    // Without a leading slash the address is resolved against the directory of the current page.
    // For /see-other that is the root, which gives /hop/0.
    res.set_header("Location", "hop/0");
  });
  server.server().Get("/no-location", [](const httplib::Request&, httplib::Response& res) {
    // A redirect status with nowhere to go counts as the final answer, so its own body and address
    // are expected back.
    res.status = 302;
    res.set_content("moved, but nowhere", "text/plain");
  });
  // Other answers below 400 are final even with a Location header.
  server.server().Get(R"(/final/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    res.set_header("Location", "/hop/0");
    res.set_content("final " + std::string(req.matches[1]), "text/plain");
  });
  server.start();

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
    if (c.final_path.empty()) {
      // The download is made twice, once to see the request fail and once to check the phrase
      // fetch_page_text puts in front. Failing here, rather than returning the last redirect's
      // body, keeps a redirect note from being taken for the page.
      EXPECT_FALSE(response) << c.path;
      EXPECT_TRUE(fatal_message_of(server.url(c.path)).starts_with("Failed to get response: ")) << c.path;
      continue;
    }
    ASSERT_TRUE(response) << c.path << ": " << response.error().description;
    EXPECT_EQ(response->final_url, server.url(c.final_path)) << c.path;
    EXPECT_EQ(response->body.value_or("(error)"), c.body) << c.path;
  }
}

TEST(FetchPageText, RefusedAnswersAndAddressesStopBeforeReading) {
  TempDir dir;
  // The file really exists and holds a recognisable phrase, so a client that followed a file
  // address would have something to read.
  const std::string local = dir.write("secret.html", "<p>local file</p>");
  LoopbackServer server;
  server.serve("/missing", "not here", "text/html", 404);
  server.server().Get("/to-file", [&local](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "file://" + local);
  });
  server.start();

  // A port that was in use a moment ago and has been given up: the inner server is destroyed at
  // the end of the block, and its address is kept for the refused-connection case.
  std::string closed_port_url;
  {
    LoopbackServer closed;
    closed.start();
    closed_port_url = closed.url("/");
  }

  struct Case {
    std::string url;
    std::string description;  // what the description starts with
    bool exact;               // ... or is, exactly
  };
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
  // The last case carries an escape character in its address. It is dropped from the description
  // while the printable rest stays, so \x1b[2J is expected as [2J.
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
    // fetch_page_text repeats the request and may add just its step phrase in front, so both
    // attempts have to describe the failure in the same words.
    EXPECT_EQ(fatal_message_of(c.url), "Failed to get response: " + response.error().description);
  }
}

// A body that declares no character set, or UTF-8, is read as UTF-8 (net/charset_test.cpp has the others).
TEST(FetchPageText, InvalidUtf8BecomesReplacementCharacters) {
  const std::string_view types[] = {"text/html", "text/html; charset=utf-8", "application/octet-stream"};
  LoopbackServer server;
  for (std::size_t i = 0; i < std::size(types); ++i) {
    // Three faults in one body: E9 opens a three-byte sequence but a space follows, FF cannot
    // occur in UTF-8, and E2 82 is a three-byte sequence cut off by the end. Each becomes one
    // replacement character, the truncated pair included, and the text between them is kept.
    server.serve("/page" + std::to_string(i), "caf\xE9 \xFF ok \xE2\x82", std::string(types[i]));
  }
  server.start();
  for (std::size_t i = 0; i < std::size(types); ++i) {
    EXPECT_EQ(fetch_page_text(server.url("/page" + std::to_string(i))),
              "caf" + std::string(kReplacement) + " " + std::string(kReplacement) + " ok " + std::string(kReplacement))
        << types[i];
  }
}

TEST(HttpGet, UntrustedCertificateIsRefused) {
  const std::string data = PRESSBY_TEST_DATA;
  httplib::SSLServer server((data + "/net/self-signed.crt").c_str(), (data + "/net/self-signed.key").c_str());
  // False when the certificate or key could not be loaded. Stopping here keeps a missing test file
  // from looking like a refused certificate.
  ASSERT_TRUE(server.is_valid());
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/html"); });
  // Binding on this thread yields the port before the request is made; the serving loop then runs
  // on its own thread.
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&server] { server.listen_after_bind(); });
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
  auto response = http_get(url);
  // The server is stopped and its thread joined before the next assertion. A failing ASSERT
  // returns from the test at once, and destroying a thread that is still joinable would terminate
  // the whole process.
  server.stop();
  thread.join();
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().description.starts_with(url + ": ")) << response.error().description;
  EXPECT_NE(response.error().description.find("certificate"), std::string::npos) << response.error().description;
}

TEST(HttpGet, BodyCutShortIsABodyErrorNotARequestError) {
  // The head promises 100 bytes and 5 follow. Status and headers are complete by then, so the
  // response has a value and the shortfall appears in its body.
  RawHttpServer server([](const std::string&) { return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"; });
  auto response = http_get(server.url("/cut"));
  ASSERT_TRUE(response) << response.error().description;
  EXPECT_EQ(response->status, 200);
  EXPECT_FALSE(response->body);
}

TEST(HttpGet, TakesTheAddressAsGivenAndRefusesOneWithoutAnHttpScheme) {
  LoopbackServer server;
  server.serve("/story/1", "<p>story</p>");
  server.start();
  const std::string port = std::to_string(server.port());
  // The scheme is matched without regard to case, but it must be there: a bare path, a host with a
  // port and an address starting with two slashes are refused even though the server could answer
  // them. The last link is well formed and fails because nothing is served at that path.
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
  // The last link contains U+202E, which makes text display right to left. Its literal is split
  // because a hex escape takes in every hex digit that follows, so the e of exe would otherwise be
  // read as part of \xae.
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
    // Line breaks and tabs must be gone whether the failure comes from connecting or from refusing
    // a relative address, as in the third link.
    EXPECT_EQ(description.find_first_of("\r\n\t"), std::string::npos) << description;
    EXPECT_EQ(description.find("\xe2\x80\xae"), std::string::npos) << description;
  }
}

// A server that answers its first connection with `prefix` (possibly nothing) and then stays silent,
// or sends `piece` more bytes every `drip`, with the connection open: until it is destroyed, or for
// 20 s at most, so that a client with no stall limit sees the connection close instead of hanging the
// test run.
class TrickleServer {
 public:
  // A drip of zero means silence after the prefix; otherwise `piece` is the number of bytes sent
  // per drip. The socket is already listening when the constructor returns, so a client can
  // connect before serve() reaches accept.
  explicit TrickleServer(std::string prefix, std::chrono::milliseconds drip = std::chrono::milliseconds(0),
                         std::size_t piece = 1)
      : prefix_(std::move(prefix)), drip_(drip), piece_(piece, 'x') {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, so the system picks a free one, and getsockname writes the choice
    // back into this structure. The conditions run in order and stop at the first failure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("silent server: bind");
    }
    port_ = ntohs(address.sin_port);
    // Started last, once the socket is listening and the port is stored. The mutex, condition
    // variable and stop flag exist by then, since members are constructed before the constructor
    // body.
    thread_ = std::thread([this] { serve(); });
  }
  ~TrickleServer() {
    {
      // The flag changes under the mutex, so the change cannot slip in between serve()'s check of
      // the flag and the start of its wait, where the wake-up would be lost.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    // The shutdown above releases a serve() still waiting in accept because no client came. The
    // listener is closed after the join, so the thread does not use a descriptor number that may
    // have been handed out again.
    thread_.join();
    ::close(listener_);
  }
  TrickleServer(const TrickleServer&) = delete;
  TrickleServer& operator=(const TrickleServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  // Handles one connection and then ends, so each exchange needs a server of its own. The request
  // is read up to the blank line after its head; a POST body may remain unread, as the answer does
  // not depend on it.
  void serve() {
    int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // MSG_NOSIGNAL turns a write to a connection the client has closed into an error return.
    // Without it SIGPIPE would end the test process.
    if (!prefix_.empty()) (void)::send(client, prefix_.data(), prefix_.size(), MSG_NOSIGNAL);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::unique_lock lock(mutex_);
    while (!stop_ && std::chrono::steady_clock::now() < give_up) {
      // With no drip there is one long wait for the stop flag or the deadline; a zero timeout in
      // wait_for would make this loop spin. With a drip, wait_for returns false when the interval
      // passes without a stop, and that is the moment to send the next piece. Both waits release
      // the mutex, which lets the destructor set the flag.
      if (drip_.count() == 0) {
        wake_.wait_until(lock, give_up, [this] { return stop_; });
      } else if (!wake_.wait_for(lock, drip_, [this] { return stop_; })) {
        (void)::send(client, piece_.data(), piece_.size(), MSG_NOSIGNAL);
      }
    }
    ::close(client);
  }

  std::string prefix_;
  std::chrono::milliseconds drip_;
  std::string piece_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_; it tells serve() to close the client connection.
  bool stop_ = false;
};

// A peer that accepts and then goes quiet, sends a byte now and then, or trickles just below the floor
// of 1,000 bytes a second, ends the exchange once the stall time passed that way, before the headers
// (a request failure) or inside the body (a body failure), for GET and POST alike: archives, issues and
// stories are GETs, summaries POSTs. The server would close the connection only after 20 s.
TEST(StalledTransfer, EndsAsAFailureAfterTheStallTime) {
  using namespace std::chrono_literals;
  // The same text is expected from complete silence and from a trickle below the floor, and for
  // request and body failures alike.
  const std::string too_slow = "Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds";
  const std::string headers = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
  const std::string long_body = "HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n";
  struct Case {
    std::string name;
    std::string prefix;
    std::chrono::milliseconds drip;
    std::size_t piece;  // bytes sent every drip
    bool post;
    bool in_body;  // the request succeeded and only the body failed
  };
  const Case cases[] = {
      {"nothing at all", "", 0ms, 1, false, false},
      {"half a status line", "HTTP/1.1 2", 0ms, 1, false, false},
      {"headers then silence", headers, 0ms, 1, false, true},
      {"headers and some body then silence", headers + "<html><p>first", 0ms, 1, false, true},
      {"headers then a byte every two seconds", headers, 2000ms, 1, false, true},
      {"post answered with nothing", "", 0ms, 1, true, false},
      {"post answered with headers only", headers, 0ms, 1, true, true},
      // 900 bytes a second: never silent, a 10 MB page in three hours.
      {"a body trickled below the floor", long_body, 100ms, 90, false, true},
      {"a post answer trickled below the floor", long_body, 100ms, 90, true, true},
      {"a header trickled below the floor", "HTTP/1.1 200 OK\r\nX-Slow: ", 100ms, 90, false, false},
  };
  // What one exchange ended with: where it failed and how.
  struct Outcome {
    std::string url;
    bool request_ok = false;
    bool body_ok = false;
    std::string description;
    std::chrono::steady_clock::duration waited{};
  };
  EXPECT_EQ(RequestLimits{}.stall, std::chrono::seconds(60));  // what the program uses
  // Shortens the stall time to keep the test quick; the other limits keep their defaults.
  const RequestLimits limits{.stall = std::chrono::seconds(1)};
  // The cases wait side by side: each one takes a few seconds of silence.
  std::vector<std::future<Outcome>> running;
  for (const auto& c : cases) {
    // The async policy gives each case its own thread; the default policy could defer the work and
    // run the cases one after another. The references stay valid because the futures are declared
    // after the table and the limits, and a future from std::async waits for its task when
    // destroyed.
    running.push_back(std::async(std::launch::async, [&c, &limits] {
      TrickleServer server(c.prefix, c.drip, c.piece);
      Outcome outcome;
      outcome.url = server.url("/stalled");
      const auto started = std::chrono::steady_clock::now();
      auto response = c.post ? http_post(outcome.url, {{"Content-Type", "application/json"}}, "{}", limits)
                             : http_get(outcome.url, limits);
      // Taken before the server is torn down, so the time covers the exchange alone.
      outcome.waited = std::chrono::steady_clock::now() - started;
      outcome.request_ok = response.has_value();
      outcome.body_ok = response && response->body.has_value();
      if (!response) {
        outcome.description = response.error().description;
      } else if (!response->body) {
        outcome.description = response->body.error().description;
      }
      return outcome;
    }));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Outcome outcome = running[i].get();
    // The server closes the connection after 20 s, so ending within 15 s shows that the client
    // gave up by itself.
    EXPECT_LT(outcome.waited, std::chrono::seconds(15)) << c.name;
    EXPECT_EQ(outcome.request_ok, c.in_body) << c.name;
    EXPECT_FALSE(outcome.body_ok) << c.name;
    EXPECT_EQ(outcome.description, outcome.url + ": " + too_slow) << c.name;
  }
}

TEST(StalledTransfer, StopsTheScrapeWithItsStepMessage) {
  const RequestLimits limits{.stall = std::chrono::seconds(1)};
  // Same idea as fatal_message_of, with the shortened limits passed on.
  auto message_of = [&](const std::string& url) {
    try {
      fetch_page_text(url, limits);
    } catch (const FatalError& error) {
      return error.message();
    }
    return std::string("(no fatal stop)");
  };
  TrickleServer silent("");
  EXPECT_TRUE(message_of(silent.url("/issues"))
                  .starts_with("Failed to get response: " + silent.url("/issues") + ": Operation too slow."));
  // A second server is needed because each one answers a single connection. This one completes the
  // headers, which moves the failure from the request phrase to the body phrase.
  TrickleServer half_body("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
  EXPECT_TRUE(message_of(half_body.url("/issues"))
                  .starts_with("Failed to convert to string html response: " + half_body.url("/issues") +
                               ": Operation too slow."));
}

// A slow body above the floor is not cut, however long it takes: 300 bytes every 100 ms is 3,000 bytes
// a second, for twice the stall time, as a GET (a page) and as a POST's answer (a summary).
TEST(StalledTransfer, ABodyThatKeepsComingIsNotCut) {
  // 40 pieces at 100 ms each take at least 4 s against a stall time of 2 s, and add up to 12,000
  // bytes.
  constexpr std::size_t kPieces = 40;
  const std::string piece(300, 'a');
  // Not a text type: the server would gzip it, and deflate holds the pieces back until the end.
  auto trickle = [&piece](const httplib::Request&, httplib::Response& res) {
    // The provider runs after the handler has returned, so it refers to the piece owned by the
    // test, which was declared before the server. The offset counts the bytes already sent, and
    // reaching 12,000 ends the body.
    res.set_chunked_content_provider("application/octet-stream", [&piece](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= kPieces * piece.size()) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return sink.write(piece.data(), piece.size());
    });
  };
  LoopbackServer server;
  server.server().Get("/slow", trickle);
  server.server().Post("/slow", trickle);
  server.start();
  const RequestLimits limits{.stall = std::chrono::seconds(2)};
  std::string expected;
  for (std::size_t i = 0; i < kPieces; ++i) expected += piece;
  for (bool post : {false, true}) {
    auto response = post ? http_post(server.url("/slow"), {{"Content-Type", "application/json"}}, "{}", limits)
                         : http_get(server.url("/slow"), limits);
    ASSERT_TRUE(response) << post << ": " << response.error().description;
    ASSERT_TRUE(response->body) << post << ": " << response->body.error().description;
    // Compared as a truth value so that a failure prints the size received instead of two bodies
    // of 12,000 bytes.
    EXPECT_TRUE(*response->body == expected) << post << ": " << response->body->size() << " bytes";
  }
}

// The table both builds share (net/wire_cases.hpp), on libcurl.
TEST(HttpWire, AnswersEndAsTabled) {
  // Declared before the server and filled in after it, because the port is not known until the
  // server exists. The handler holds a reference and sees the final value, since the first request
  // is sent after the assignment.
  std::string origin;
  RawHttpServer server([&origin](const std::string& request) {
    // Cuts the target out of the request line. In "GET /a HTTP/1.1" the first space is at 3, so
    // start is 4; the next space is at 6, which leaves the two characters "/a".
    const auto start = request.find(' ') + 1;
    return wire_answer_for(request.substr(start, request.find(' ', start) - start), origin);
  });
  origin = server.url("");
  for (const WireCase& c : kWireCases) {
    const std::string url = server.url(std::string(c.path));
    auto answer = http_get(url);
    // Each table entry names the stage at which the exchange ends. A request error is also checked
    // for its status, a body error needs a response that did arrive, and a full body is checked
    // together with the address it finally came from.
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
        break;
    }
  }
}

// A server that answers every request with the head of a redirect and then a body without end, as
// fast as the client takes it, until the client goes away (or for 30 s at most, so that a client that
// reads it all sees the connection close instead of hanging the test run).
class EndlessRedirectServer {
 public:
  // The head gives neither a length nor chunked encoding, so by the rules of HTTP the body lasts
  // until the connection closes.
  EndlessRedirectServer(int status, std::string location)
      : head_("HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
              "\r\nContent-Type: text/html\r\n\r\n") {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("endless server: bind");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~EndlessRedirectServer() {
    ::shutdown(listener_, SHUT_RDWR);
    // The shutdown above makes accept fail, which is how serve() leaves its outer loop. Closing
    // the listener waits until the thread is done with it.
    thread_.join();
    ::close(listener_);
  }
  EndlessRedirectServer(const EndlessRedirectServer&) = delete;
  EndlessRedirectServer& operator=(const EndlessRedirectServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    const std::string piece(65536, 'x');
    // Connections are served one after another, so a client that comes back still gets an answer,
    // unlike with TrickleServer.
    for (;;) {
      int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      std::string request;
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool open = ::send(client, head_.data(), head_.size(), MSG_NOSIGNAL) > 0;
      while (open && std::chrono::steady_clock::now() < give_up) {
        // Once the client has closed its end, send returns an error and the loop goes on to the
        // next connection. A partial send is fine, since every byte of the piece is the same.
        open = ::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) > 0;
      }
      ::close(client);
    }
  }

  std::string head_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A redirect is followed at its head: its body, however long, is never read. Before, a GET or a POST
// answered by a redirect with an endless body read it for ever at full speed. The request runs in a
// child with a wall-clock limit, so a client that reads the body fails the test instead of hanging it.
TEST(Redirect, AnEndlessRedirectBodyIsNeverRead) {
  LoopbackServer target;
  target.serve("/final", "arrived");
  // GET and POST on the same path answer differently, so the text shows which method arrived after
  // the redirect. A 302 turns the POST into a GET and yields "arrived"; a 307 keeps the method and
  // yields "posted".
  target.server().Post(
      "/final", [](const httplib::Request&, httplib::Response& res) { res.set_content("posted", "text/plain"); });
  target.start();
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
    EndlessRedirectServer server(c.status, target.url("/final"));
    const std::string url = server.url("/start");
    // Both servers stay in the parent and the child runs just the client. Its printed text comes
    // back as the outcome's output; a failure prints its description, which then shows up in the
    // comparison.
    const ChildOutcome outcome = run_in_child(
        [&] {
          auto answer = c.post ? http_post(url, {{"Content-Type", "application/json"}}, "{}") : http_get(url);
          const std::string text = answer ? answer->body.value_or("(body error)") : answer.error().description;
          std::fputs(text.c_str(), stdout);
          // Pushes the text out of the stdio buffer before the child ends, as it would be lost if
          // the child exits without flushing.
          std::fflush(stdout);
        },
        std::chrono::seconds(20));
    EXPECT_FALSE(outcome.timed_out) << c.name;
    EXPECT_EQ(outcome.output, c.outcome) << c.name << ": " << describe(outcome);
  }
}

// libcurl under the idle limit: a first piece after a silence longer than the floor's window is kept
// when the floor is off, and a silence as long as the idle limit still ends the exchange.
TEST(Fetch, AnIdleLimitKeepsALateFirstPieceAndCutsSilence) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    RequestLimits limits;
    bool kept;
  };
  const Case cases[] = {
      {"the floor of a 1 s window cuts it", RequestLimits{.stall = 1s}, false},
      {"an idle limit of 4 s keeps it", RequestLimits{.stall = 1s, .idle = 4s}, true},
      {"an idle limit of 1 s cuts it", RequestLimits{.stall = 60s, .idle = 1s}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(RawHttpServer::Streamed(
        [](const std::string&, const RawHttpServer::Send& send, const RawHttpServer::AwaitClose& await_close) {
          // The silence of 2.5 s is longer than the 1 s limits and shorter than the 4 s idle
          // limit, so the limits alone decide the result. In the third case the stall time is 60
          // s, which leaves the idle limit as the one that can cut. The wait ends early if the
          // client closes first.
          if (await_close(2500ms)) return;
          send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
          for (const char* piece : {"data: one\n\n", "data: two\n\n"}) {
            // The pause keeps the two events apart on the wire, so they can reach the callback
            // separately.
            if (await_close(200ms) || !send(piece)) return;
          }
        }));
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = server.url("/v1/chat/completions");
    request.body = "{}";
    request.limits = c.limits;
    std::vector<std::string> pieces;
    // Each piece is copied into a string, because the view need not stay valid after the callback
    // returns. Returning true asks for the transfer to continue.
    request.on_body = [&](std::string_view piece) {
      pieces.emplace_back(piece);
      return true;
    };
    auto answer = perform_request(sys::system_http_transport(), request);
    ASSERT_EQ(answer.has_value(), c.kept) << (answer ? "" : answer.error().description);
    if (!answer) {
      EXPECT_NE(answer.error().description.find("Operation too slow"), std::string::npos) << answer.error().description;
      continue;
    }
    std::string joined;
    for (const auto& piece : pieces) joined += piece;
    // The pieces are joined before comparing, since a transport may split the data at other points
    // than the server's sends.
    EXPECT_EQ(joined, "data: one\n\ndata: two\n\n");
    EXPECT_GE(pieces.size(), 2u);  // handed on as they came, not at the end
  }
}

}  // namespace
}  // namespace pressby::testing
