// The HTTP policy (net/fetch) over the WinHTTP transport (sys/windows/http_transport.cpp), run under wine
// against a Winsock server the test starts on 127.0.0.1: the wiring the libcurl tests check too (headers,
// limits, redirects, gzip, statuses), and the table both share (net/wire_cases.hpp).
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "core/failure.hpp"
#include "net/fetch.hpp"
#include "net/wire_cases.hpp"
#include "support/gzip.hpp"
#include "support/http_server.hpp"

namespace pressby::testing {
namespace {

using namespace std::chrono_literals;

// UTF-8 for U+FFFD. The tests expect one of these for a bad byte and one for a sequence that the
// end of the body cuts off.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Builds a page of exactly `size` bytes from numbered lines. Because the lines differ, a piece
// that was lost, repeated or swapped on the way shows up in a comparison, which a run of one
// character would hide.
std::string page_of_size(std::size_t size) {
  std::string out;
  out.reserve(size);
  // The loop may overshoot by part of a line, and the resize trims it. For size 20 the first line
  // gives 14 bytes, the second 28, and the cut leaves 20.
  for (std::size_t i = 0; out.size() < size; ++i) out += "<p>line " + std::to_string(i) + "</p>\n";
  out.resize(size);
  return out;
}

// Content-Length counts `body` as passed in, so a compressed body is measured compressed. Each
// line in `extra_headers` must bring its own "\r\n", because the blank line that ends the head is
// appended straight after them.
std::string response(int status, std::string_view body, std::string_view extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + std::string(extra_headers) + "\r\n" + std::string(body);
}

// The request line's path.
std::string path_of(const std::string& request) {
  // For "GET /hop/3 HTTP/1.1" the first space is at 3, so `start` is 4; the next space is at 10,
  // and the six characters between are "/hop/3".
  const auto start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

// Turns the thrown FatalError into a value a test can compare. If nothing is thrown, the
// placeholder text comes back and fails the caller's prefix check with a readable message.
std::string fatal_message_of(std::string_view url) {
  try {
    fetch_page_text(url);
  } catch (const FatalError& error) {
    return error.message();
  }
  return "(no fatal stop)";
}

TEST(WinHttpGet, SendsAPlainGetWithTheAgreedHeaders) {
  HttpServer server([](const std::string&, const Send& send, const AwaitClose&) { send(response(200, "hello")); });
  // The address carries a query and a fragment: the query has to reach the request line, while
  // "#top" must not, as a fragment is never sent to a server.
  auto answer = http_get(server.url("/issues/42?page=2#top"));
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body.value_or("(error)"), "hello");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& raw = requests[0].raw;
  EXPECT_TRUE(raw.starts_with("GET /issues/42?page=2 HTTP/1.1\r\n")) << raw;
  // The leading "\r\n" pins each probe to the start of a header line. User-Agent and Host are
  // matched by prefix, since the version and the server's port vary.
  for (std::string_view line :
       {"\r\nAccept: */*\r\n", "\r\naccept-encoding: gzip\r\n", "\r\nUser-Agent: pressby/", "\r\nHost: 127.0.0.1:"}) {
    EXPECT_NE(raw.find(line), std::string::npos) << line << " missing from\n" << raw;
  }
  EXPECT_EQ(raw.find("Cookie"), std::string::npos) << raw;
  // Ending on the blank line also shows that the GET carried no body.
  EXPECT_TRUE(raw.ends_with("\r\n\r\n")) << raw;
}

TEST(WinHttpPost, SendsTheHeadersInOrderAndTheBodyUnchanged) {
  HttpServer server(
      [](const std::string&, const Send& send, const AwaitClose&) { send(response(200, "{\"summary\":\"ok\"}")); });
  // Quotes, backslashes and 3,000 digits: a body that was escaped again, re-encoded or cut would
  // no longer match the end of the raw request below.
  const std::string body = "{\"text\":\"quote \\\" tab \\t\",\"n\":" + std::string(3000, '7') + "}";
  auto answer = http_post(
      server.url("/summarize"),
      {{"Authorization", "Bearer abc"}, {"Cohere-Version", "2021-11-08"}, {"Content-Type", "application/json"}}, body);
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_EQ(answer->body.value_or("(error)"), "{\"summary\":\"ok\"}");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& raw = requests[0].raw;
  EXPECT_TRUE(raw.starts_with("POST /summarize HTTP/1.1\r\n")) << raw;
  const auto auth = raw.find("\r\nAuthorization: Bearer abc\r\n");
  const auto version = raw.find("\r\nCohere-Version: 2021-11-08\r\n");
  const auto type = raw.find("\r\nContent-Type: application/json\r\n");
  // These checks must come before the order checks. A missing header gives npos, the largest
  // value, so a lost Content-Type would otherwise still satisfy `version < type`.
  ASSERT_NE(auth, std::string::npos) << raw;
  ASSERT_NE(version, std::string::npos) << raw;
  ASSERT_NE(type, std::string::npos) << raw;
  EXPECT_LT(auth, version);
  EXPECT_LT(version, type);
  EXPECT_TRUE(raw.ends_with("\r\n\r\n" + body)) << raw.substr(0, 400);
}

TEST(WinHttpGet, StatusesFromFourHundredAreErrorsCarryingTheStatus) {
  HttpServer server([](const std::string& request, const Send& send, const AwaitClose&) {
    // The path names the status to answer with, "/404" giving 404, so one server covers the whole
    // list.
    send(response(std::stoi(path_of(request).substr(1)), "refused"));
  });
  for (int status : {400, 403, 404, 429, 500, 503}) {
    const std::string url = server.url("/" + std::to_string(status));
    auto answer = http_get(url);
    ASSERT_FALSE(answer) << status;
    EXPECT_EQ(answer.error().description, url + ": status code " + std::to_string(status));
    EXPECT_EQ(answer.error().status, status);
  }
  // Through fetch_page_text the same refusal arrives as a thrown FatalError instead of an error
  // value.
  EXPECT_TRUE(fatal_message_of(server.url("/404")).starts_with("Failed to get response: ")) << "404";
}

TEST(WinHttpGet, BodyLimitIsCountedOnDecodedBytes) {
  struct Case {
    std::size_t size;
    bool compressed;
    bool fits;
  };
  // Each form is tried at the limit and one byte above it. The numbered lines compress well, so
  // the last row is far below the limit on the wire and is refused on its decoded size alone.
  const Case cases[] = {
      {kBodyLimit, false, true},
      {kBodyLimit + 1, false, false},
      {kBodyLimit, true, true},
      {kBodyLimit + 1, true, false},
  };
  for (const Case& c : cases) {
    const std::string page = page_of_size(c.size);
    const std::string wire = c.compressed ? testing::gzip(page) : page;
    // The handler refers to `wire` and `c`; both are declared before the server and therefore
    // outlive it.
    HttpServer server([&](const std::string&, const Send& send, const AwaitClose&) {
      send(response(200, wire, c.compressed ? "Content-Encoding: gzip\r\n" : ""));
    });
    auto answer = http_get(server.url("/page"));
    // Even the oversized page yields an answer, because its head arrived in order; the limit shows
    // up as an error in `body`.
    ASSERT_TRUE(answer) << answer.error().description;
    if (c.fits) {
      ASSERT_TRUE(answer->body) << answer->body.error().description;
      // Compared as a bool so that a mismatch does not print two 10 MiB pages into the test log.
      EXPECT_EQ(*answer->body == page, true) << c.size << (c.compressed ? " gzip" : "");
    } else {
      ASSERT_FALSE(answer->body) << c.size;
      EXPECT_EQ(answer->body.error().description,
                server.url("/page") + ": response body is larger than the limit of 10485760 bytes");
    }
  }
}

TEST(WinHttpGet, RedirectsAreFollowedUpToFour) {
  // /hop/N answers 301/302 to /hop/N-1, alternating absolute and relative addresses; /hop/0 is the page.
  std::string base;
  // Holds `base` by reference because the port is known only once the server exists. `base` is
  // filled in right after the server starts and must be set before the first request.
  const auto answer_for = [&base](const std::string& path) {
    if (path.starts_with("/hop/")) {
      const int n = std::stoi(path.substr(5));
      if (n == 0) return response(200, "arrived");
      const std::string next = "/hop/" + std::to_string(n - 1);
      // Even N answers 302 with an absolute address, odd N 301 with a bare path. /hop/4 thus takes
      // four redirects, through 3, 2 and 1 to 0, while /hop/5 would need a fifth.
      const std::string location = n % 2 == 0 ? base + next : next;
      return response(n % 2 == 0 ? 302 : 301, "redirecting", "Location: " + location + "\r\n");
    }
    // "hop/0" has no leading slash, so it is resolved against the directory of /see-other, which
    // is the root, and leads to /hop/0.
    if (path == "/see-other") return response(303, "", "Location: hop/0\r\n");
    // With no Location there is nowhere to go, so the 302 itself is the final answer and its own
    // body is returned.
    if (path == "/no-location") return response(302, "moved, but nowhere");
    // Other answers below 400 are final even with a Location header.
    if (path == "/final/300") return response(300, "final 300", "Location: /hop/0\r\n");
    if (path == "/to-ftp") return response(302, "", "Location: ftp://127.0.0.1/file\r\n");
    return response(404, "no");
  };
  HttpServer server(
      [&](const std::string& request, const Send& send, const AwaitClose&) { send(answer_for(path_of(request))); });
  base = server.url("");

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
      {"/to-ftp", "", ""},
  };
  for (const auto& c : cases) {
    auto answer = http_get(server.url(c.path));
    if (c.final_path.empty()) {
      EXPECT_FALSE(answer) << c.path;
      continue;
    }
    ASSERT_TRUE(answer) << c.path << ": " << answer.error().description;
    EXPECT_EQ(answer->final_url, server.url(c.final_path)) << c.path;
    EXPECT_EQ(answer->body.value_or("(error)"), c.body) << c.path;
  }
  // The description names the address first asked for, not the hop where the chain was given up.
  EXPECT_EQ(http_get(server.url("/hop/5")).error().description,
            server.url("/hop/5") + ": more than 4 redirects in a row");
}

TEST(WinHttpGet, InvalidUtf8BecomesReplacementCharacters) {
  HttpServer server([](const std::string&, const Send& send, const AwaitClose&) {
    // The literal is split because "\xffb" would be read as one hex escape, b being a hex digit.
    // The last byte, 0xC3, opens a two-byte sequence that the body's end leaves unfinished.
    send(response(200,
                  "a\xff"
                  "b\xc3"));
  });
  auto answer = http_get(server.url("/"));
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_EQ(answer->body.value_or("(error)"), "a" + std::string(kReplacement) + "b" + std::string(kReplacement));
}

TEST(WinHttpGet, BodyCutShortIsABodyErrorNotARequestError) {
  HttpServer server([](const std::string&, const Send& send, const AwaitClose&) {
    // The head promises 100 bytes and 11 follow before the connection closes. The head itself is
    // complete, so the request succeeds and the shortfall is reported in `body`.
    send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly a part");
  });
  auto answer = http_get(server.url("/cut"));
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_FALSE(answer->body);
}

TEST(WinHttpGet, RefusesAddressesWithoutAnHttpScheme) {
  for (std::string_view url : {"ftp://127.0.0.1/file", "/relative/link", "127.0.0.1:80/x", "file:///etc/passwd"}) {
    auto answer = http_get(url);
    ASSERT_FALSE(answer) << url;
    EXPECT_EQ(answer.error().description, std::string(url) + ": not an absolute http or https address");
  }
}

// The one real-time case on WinHTTP (net/http_policy_test.cpp and net/rate_floor_test.cpp hold the rest on
// an injected clock): 90 bytes every 100 ms (900 bytes a second) is never silent, yet below the floor of
// 1,000 bytes a second, and ends as a body failure once the stall time has passed.
TEST(WinHttpStall, TheRateFloorEndsATrickle) {
  HttpServer server([](const std::string&, const Send& send, const AwaitClose& await_close) {
    // The announced 10,000,000 bytes are far more than the loop can send, at most 200 times 90 or
    // 18,000, so the body cannot end normally before the client gives up.
    if (!send("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\nConnection: close\r\n\r\n")) return;
    // Until the client goes (or for 20 s, should it never).
    for (int i = 0; i < 200 && !await_close(100ms); ++i) {
      if (!send(std::string(90, 'x'))) return;
    }
  });
  auto answer = http_get(server.url("/slow"), RequestLimits{std::chrono::seconds{2}});
  ASSERT_TRUE(answer) << answer.error().description;
  ASSERT_FALSE(answer->body);
  // Only the seconds follow the limit passed in; the "1 bytes/sec" is fixed wording and does not
  // state the floor.
  EXPECT_EQ(answer->body.error().description,
            server.url("/slow") + ": Operation too slow. Less than 1 bytes/sec transferred the last 2 seconds");
}

// Declared character sets are converted with the Windows converter, from the header, a meta tag or a
// byte-order mark, as on Linux.
TEST(WinHttpGet, DeclaredCharacterSetsAreConverted) {
  struct Case {
    std::string name;
    std::string content_type;
    std::string body;
    std::string text;
  };
  // Bytes 0x93, 0x94 and 0x80 are control codes in ISO-8859-1 but quotes and the euro sign in
  // windows-1252. In the Shift_JIS row '{' is the second byte of a character. The UTF-16 row gives
  // its length, 10, because its zero bytes would otherwise end the string.
  const Case cases[] = {
      {"ISO-8859-1 read as windows-1252", "text/html; charset=ISO-8859-1", "Caf\xE9 \x93q\x94 \x80", "Café “q” €"},
      {"Shift_JIS, backslash kept", "text/html; charset=Shift_JIS", "\x93\xFA\x96{\x8C\xEA C:\\p", "日本語 C:\\p"},
      {"GB2312 read as GB18030", "text/html; charset=gb2312", "\xD6\xD0\xCE\xC4", "中文"},
      {"KOI8-R in a meta tag", "text/html", "<meta charset=koi8-r>\xF0\xD2\xC9\xD7\xC5\xD4",
       "<meta charset=koi8-r>Привет"},
      {"UTF-16LE by its byte-order mark", "text/html", std::string("\xFF\xFE<\0p\0>\0\xE9\0", 10), "<p>é"},
      {"a byte windows-1252 lacks", "text/html; charset=windows-1252", "a\x81z", "a" + std::string(kReplacement) + "z"},
      {"an unknown name", "text/html; charset=x-no-such-charset", "Caf\xE9", "Caf" + std::string(kReplacement)},
  };
  HttpServer server([&cases](const std::string& request, const Send& send, const AwaitClose&) {
    // The path is the row's index, so "/3" selects cases[3]; the client loop below asks for the
    // rows by the same index.
    const Case& c = cases[std::stoul(path_of(request).substr(1))];
    send(response(200, c.body, c.content_type.empty() ? "" : "Content-Type: " + c.content_type + "\r\n"));
  });
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto answer = http_get(server.url("/" + std::to_string(i)));
    ASSERT_TRUE(answer) << cases[i].name << ": " << answer.error().description;
    EXPECT_EQ(answer->body.value_or("(error)"), cases[i].text) << cases[i].name;
  }
}

// The table both builds share (net/wire_cases.hpp), on WinHTTP.
TEST(HttpWire, AnswersEndAsTabled) {
  std::string origin;
  HttpServer server([&origin](const std::string& request, const Send& send, const AwaitClose&) {
    send(wire_answer_for(path_of(request), origin));
  });
  // The handler reads `origin` by reference, so it has to be filled in here, after the server has
  // its port and before the first request.
  origin = server.url("");
  for (const WireCase& c : kWireCases) {
    const std::string url = server.url(std::string(c.path));
    auto answer = http_get(url);
    // A row ends in one of three ways: no answer at all, an answer whose body failed, or a full
    // body. Only in the last case are the final address and the validators compared.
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

// A head without end fails the request, bounded in size as a body is (net/wire_cases.hpp). The head
// trickled within the stall time is not run here: under wine a WinHttpReceiveResponse under way does not
// end when the watchdog closes its request.
TEST(HttpWire, AHeadWithoutEndFails) {
  for (const auto& c : head_without_end_cases()) {
    // The row is skipped by the start of its name, so renaming it in the shared table would make
    // it run here.
    if (c.name.starts_with("a header line every")) continue;
    EXPECT_EQ(head_without_end_outcome(c), c.expect) << c.name;
  }
}

// A stop asked before the exchange ends it before anything is sent (net/wire_cases.hpp). A stop asked
// while WinHttpReceiveResponse waits is not run here: under wine that wait does not end when its request
// is closed from another thread.
TEST(HttpWire, AStopEndsTheExchange) {
  using namespace std::chrono_literals;
  const auto outcome = stopped_request(true);
  EXPECT_TRUE(outcome.description.ends_with("/silent: cancelled")) << outcome.description;
  EXPECT_LT(outcome.took, 20s);
}

// A redirect is followed at its head: its body, however long, is never read. The server sends the body
// as fast as it is taken, for 30 s at most; the request must be over well before that.
TEST(WinHttpRedirect, AnEndlessRedirectBodyIsNeverRead) {
  HttpServer target([](const std::string& request, const Send& send, const AwaitClose&) {
    // The final page tells which method reached it, so the outcome column shows both that the
    // redirect was followed and whether POST was kept.
    send(response(200, request.starts_with("POST ") ? "posted" : "arrived"));
  });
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
    // The head gives no Content-Length, so the body lasts until the connection closes and a client
    // that read it would find no end.
    const std::string head = "HTTP/1.1 " + std::to_string(c.status) + " Moved\r\nLocation: " + target.url("/final") +
                             "\r\nContent-Type: text/html\r\n\r\n";
    HttpServer server([&head](const std::string&, const Send& send, const AwaitClose&) {
      const std::string piece(65536, 'x');
      const auto give_up = std::chrono::steady_clock::now() + 30s;
      for (bool open = send(head); open && std::chrono::steady_clock::now() < give_up;) open = send(piece);
    });
    const std::string url = server.url("/start");
    // Run on a second thread so that the wait below can fail after 20 s with a clear message. The
    // future's destructor still waits for the request, and the server's 30 s cap keeps that wait
    // bounded.
    auto running = std::async(std::launch::async, [&] {
      auto answer = c.post ? http_post(url, {{"Content-Type", "application/json"}}, "{}") : http_get(url);
      return answer ? answer->body.value_or("(body error)") : answer.error().description;
    });
    ASSERT_EQ(running.wait_for(20s), std::future_status::ready) << c.name << ": the redirect's body is being read";
    EXPECT_EQ(running.get(), c.outcome) << c.name;
  }
}

}  // namespace
}  // namespace pressby::testing
