#pragma once
// One table for both transports: raw answers of a server on 127.0.0.1 and what http_get makes of them.
// fetch_posix_test.cpp (libcurl) and fetch_winhttp_test.cpp (WinHTTP, under wine) run it against their own bare
// server, so the two builds are held to the same outcomes and the same words.

#include <chrono>
#include <future>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "net/fetch.hpp"
#include "support/gzip.hpp"
#include "support/http_server.hpp"

namespace pressby::testing {

enum class WireEnd { Body, RequestError, BodyError };

struct WireCase {
  std::string_view name;
  std::string_view path;
  WireEnd end;
  std::string_view expect;      // the body, or the description after "<address>: "
  std::string_view final_path;  // where the body came from
  long status = 0;              // the refused status
  std::string_view etag = {};   // the validators an answered body came with
  std::string_view last_modified = {};
};

inline std::string wire_answer(int status, std::string_view body, std::string_view headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

// The raw answer to a request for `path` from the server at `origin` ("http://127.0.0.1:<port>").
inline std::string wire_answer_for(std::string_view path, std::string_view origin) {
  if (path.starts_with("/hop/")) {
    // /hop/N answers 301 or 302 to /hop/N-1, alternating absolute and relative addresses; /hop/0 is the page.
    const int n = std::stoi(std::string(path.substr(5)));
    if (n == 0) return wire_answer(200, "arrived");
    const std::string next = "/hop/" + std::to_string(n - 1);
    const std::string location = n % 2 == 0 ? std::string(origin) + next : next;
    return wire_answer(n % 2 == 0 ? 302 : 301, "redirecting", "Location: " + location + "\r\n");
  }
  if (path == "/see-other") return wire_answer(303, "", "Location: hop/0\r\n");
  if (path == "/dots/x") return wire_answer(302, "", "Location:  ../hop/./0 \r\n");
  if (path == "/validators") {
    return wire_answer(200, "validated", "ETag: \"v1\"\r\nLast-Modified: Wed, 21 Oct 2026 07:28:00 GMT\r\n");
  }
  if (path == "/not-modified") return wire_answer(304, "", "ETag: W/\"v1\"\r\n");
  if (path == "/no-location") return wire_answer(302, "moved, but nowhere");
  // Other answers below 400 are final even with a Location header.
  if (path == "/final/300") return wire_answer(300, "final 300", "Location: /hop/0\r\n");
  if (path == "/to-ftp") return wire_answer(302, "", "Location: ftp://127.0.0.1/file\r\n");
  if (path == "/status/404") return wire_answer(404, "not here");
  if (path == "/status/503") return wire_answer(503, "later");
  if (path == "/cut") return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort";
  if (path == "/gzip") {
    return wire_answer(200, testing::gzip("<p>caf\xC3\xA9</p>"),
                       "Content-Encoding: gzip\r\nContent-Type: text/html\r\n");
  }
  if (path == "/not-gzip") return wire_answer(200, "this is not gzip at all", "Content-Encoding: gzip\r\n");
  if (path == "/latin1") return wire_answer(200, "caf\xE9", "Content-Type: text/html; charset=iso-8859-1\r\n");
  if (path == "/invalid-utf8")
    return wire_answer(200,
                       "a\xFF"
                       "b");
  return wire_answer(404, "no such case");
}

inline constexpr WireCase kWireCases[] = {
    {"no redirect", "/hop/0", WireEnd::Body, "arrived", "/hop/0"},
    {"four redirects", "/hop/4", WireEnd::Body, "arrived", "/hop/0"},
    {"a fifth redirect", "/hop/5", WireEnd::RequestError, "more than 4 redirects in a row", ""},
    {"303 with a relative Location", "/see-other", WireEnd::Body, "arrived", "/hop/0"},
    {"a Location with dot segments and blanks", "/dots/x", WireEnd::Body, "arrived", "/hop/0"},
    {"validators", "/validators", WireEnd::Body, "validated", "/validators", 0, "\"v1\"",
     "Wed, 21 Oct 2026 07:28:00 GMT"},
    {"not modified", "/not-modified", WireEnd::Body, "", "/not-modified", 0, "W/\"v1\""},
    {"a redirect status without Location", "/no-location", WireEnd::Body, "moved, but nowhere", "/no-location"},
    {"300 is final", "/final/300", WireEnd::Body, "final 300", "/final/300"},
    {"a redirect to another scheme", "/to-ftp", WireEnd::RequestError, "Protocol \"ftp\" not supported", ""},
    {"404", "/status/404", WireEnd::RequestError, "status code 404", "", 404},
    {"503", "/status/503", WireEnd::RequestError, "status code 503", "", 503},
    {"a body cut short", "/cut", WireEnd::BodyError, "transfer closed with 95 bytes remaining to read", "/cut"},
    {"gzip", "/gzip", WireEnd::Body, "<p>caf\xC3\xA9</p>", "/gzip"},
    {"not gzip", "/not-gzip", WireEnd::BodyError, "Error while processing content unencoding: incorrect header check",
     "/not-gzip"},
    {"a declared character set", "/latin1", WireEnd::Body, "caf\xC3\xA9", "/latin1"},
    {"invalid UTF-8", "/invalid-utf8", WireEnd::Body,
     "a\xEF\xBF\xBD"
     "b",
     "/invalid-utf8"},
};

// Heads without end, asked for with a stall time of one second. Each server gives up after 8 MiB or 30 s,
// so a client that takes it all ends with another failure instead of hanging the run.
struct HeadCase {
  std::string_view name;
  HttpServer::Streamed answer;
  std::string_view expect;  // the description after "<address>: "
};

inline std::vector<HeadCase> head_without_end_cases() {
  using namespace std::chrono_literals;
  const auto give_up = [] { return std::chrono::steady_clock::now() + 30s; };
  return {
      {"header lines sent as fast as they are taken",
       [give_up](const std::string&, const Send& send, const AwaitClose&) {
         const std::string lines = [] {
           std::string out;
           for (int i = 0; i < 1000; ++i) out += "X-Filler: " + std::to_string(i) + "\r\n";
           return out;
         }();
         const auto end = give_up();
         bool open = send("HTTP/1.1 200 OK\r\n");
         for (std::size_t sent = 0; open && sent < (8u << 20) && std::chrono::steady_clock::now() < end;
              sent += lines.size()) {
           open = send(lines);
         }
       },
       "response head is larger than the limit of 307200 bytes"},
      {"a header line every quarter second, never silent and never done",
       [give_up](const std::string&, const Send& send, const AwaitClose& await_close) {
         const auto end = give_up();
         bool open = send("HTTP/1.1 200 OK\r\n");
         for (int i = 0; open && !await_close(250ms) && std::chrono::steady_clock::now() < end; ++i) {
           open = send("X-Trickle: " + std::to_string(i) + "\r\n");
         }
       },
       "Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds"},
  };
}

// What a GET of a head without end ended with: its failure's description after "<address>: ", or a
// note that it did not fail, or that it had not ended 20 s later.
inline std::string head_without_end_outcome(const HeadCase& c) {
  using namespace std::chrono_literals;
  HttpServer server(c.answer);
  const std::string url = server.url("/head");
  auto running = std::async(std::launch::async, [&] {
    return http_get(url, RequestLimits{.stall = std::chrono::seconds(1), .idle = std::nullopt});
  });
  if (running.wait_for(20s) != std::future_status::ready) return "still reading the head after 20 s";
  auto answer = running.get();
  if (answer) return "no failure";
  const std::string& description = answer.error().description;
  return description.starts_with(url + ": ") ? description.substr(url.size() + 2) : description;
}

// A request on the system's transport stopped before it starts (`early`), or by the server's own thread
// while the server keeps silent: what it ended with, and the time it took. A transport that does not
// watch its stop token waits for the server to give up after 30 s.
struct StopOutcome {
  std::string description;
  std::chrono::steady_clock::duration took;
};

inline StopOutcome stopped_request(bool early) {
  using namespace std::chrono_literals;
  std::stop_source source;
  HttpServer server([&source](const std::string&, const Send&, const AwaitClose& await_close) {
    source.request_stop();
    await_close(30s);
  });
  HttpRequest request;
  request.url = server.url("/silent");
  request.stop = source.get_token();
  if (early) source.request_stop();
  const auto started = std::chrono::steady_clock::now();
  auto answer = perform_request(sys::system_http_transport(), request);
  return {answer ? "(answered)" : answer.error().description, std::chrono::steady_clock::now() - started};
}

}  // namespace pressby::testing
