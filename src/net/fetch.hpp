#pragma once
// The program's HTTP policy, written once over the system's transport (sys/http_transport: libcurl or
// WinHTTP, one exchange each): http and https only (redirects included, and never from https down to
// http), at most four redirects, each followed without reading its body, credentials never carried to
// another origin, gzip decoded here with a 10 MiB limit on the decoded bytes, the body turned into UTF-8
// from the character set it declares (net/charset), 30 s to connect and an exchange given up once it
// moves less than 1,000 bytes a second over a minute (net/rate_floor). Every description is written here.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/failure.hpp"
#include "net/rate_floor.hpp"
#include "sys/http_transport.hpp"

namespace pressby {

inline constexpr std::size_t kBodyLimit = 10'485'760;

// A finished exchange whose status was below 400. The body may still have failed to arrive
// (too big, a broken stream, bad gzip): that error surfaces only when a caller reads it.
struct Response {
  long status = 0;        // 304 for a conditional request (If-None-Match, If-Modified-Since) answered "not modified"
  std::string final_url;  // address of the last response, after redirects ("/" for an empty path)
  std::expected<std::string, Error> body;  // UTF-8 text (body_to_utf8: declared character set, U+FFFD)
  // The answer's validators, for asking later whether the page changed; empty when it sent none.
  std::string etag;
  std::string last_modified;
};

// How long an exchange may dawdle. Connecting may take 30 s; after that the exchange fails once a
// whole `stall` window passed in which it moved less than 1,000 bytes a second on average, silence
// included, whether before the headers or in the body. It is described with the words a stalled
// download always had: "Operation too slow. Less than 1 bytes/sec transferred the last 60 seconds".
// Bodies that keep above the floor are not cut, however long they take. Tests shorten `stall`; the
// program keeps the default.
//
// A streamed answer from a model that thinks for minutes before its first word, and then trickles, is
// no stalled download: with `idle` set the floor is off and only silence counts. The exchange then ends
// once nothing at all has moved for `idle` (described as the floor is, with `idle` as the window).
struct RequestLimits {
  std::chrono::seconds stall{60};
  std::optional<std::chrono::seconds> idle;
};

struct HttpHeader {
  std::string name;
  std::string value;
  // A credential is sent only to the origin (scheme, host and port) the request was made for: a
  // redirect to another origin drops it. Authorization always is one.
  bool credential = false;
};

// GET with "Accept: */*" and "accept-encoding: gzip". A transport failure, a refused scheme, too
// many redirects or a status of 400 or more is the error; error.network_failure() tells the first
// (no answer came) from the rest, error.kind == FailureKind::Status a refusal by status.
std::expected<Response, Error> http_get(std::string_view url, const RequestLimits& limits = {});
// The same with headers of the caller's (a conditional request's If-None-Match, say). A 304 is a
// Response with status 304 and an empty body.
std::expected<Response, Error> http_get(std::string_view url, const std::vector<HttpHeader>& headers,
                                        const RequestLimits& limits = {});

// POST of a body with the given headers, in order, under the same rules as http_get.
// A status of 400 or more is an error whose description is "<url>: status code <n>".
std::expected<Response, Error> http_post(std::string_view url, const std::vector<HttpHeader>& headers,
                                         std::string_view body, const RequestLimits& limits = {});

enum class HttpMethod { Get, Post };

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<HttpHeader> headers;  // sent after "User-Agent", "Accept" and "accept-encoding"
  std::string_view body;            // a POST's body
  RequestLimits limits;
  // When set, a final answer's body goes here piece by piece as it arrives, gzip decoded but not
  // converted (still counted against kBodyLimit), instead of into Response::body, which stays empty.
  // Returning false ends the exchange as a stop does.
  std::function<bool(std::string_view)> on_body;
  // A stop requested ends the exchange at once, also while it waits for a silent server, and the
  // request's error is "<url>: cancelled". The transport watches it too.
  std::stop_token stop;
  // A status of 400 or more is answered with a Response (its body read into Response::body, never
  // handed to on_body) rather than an error: for a server that explains its refusals in the body.
  bool read_refusals = false;
};

// Whether a transport's failure is the network's (the host unreachable or silent): a failure of the
// exchange itself, never a status, a refused address or the program's own limits.
bool is_network_failure(sys::HttpFailureKind kind);

// The clock the rate floor reads.
using HttpClock = std::function<RateFloor::Clock::time_point()>;

// One request under the policy, over `transport`: what http_get and http_post do over the system's
// transport and the real clock, and what the tests drive with a fake transport and clock.
std::expected<Response, Error> perform_request(sys::HttpTransport& transport, const HttpRequest& request,
                                               const HttpClock& now = RateFloor::Clock::now);

// Downloads a page as text or stops the program: "Failed to get response" for the request,
// "Failed to convert to string html response" for the body, each followed by ": " and the cause.
std::string fetch_page_text(std::string_view url, const RequestLimits& limits = {});
// The same stops for an answer already had (from the network or the page store) for `url`.
std::string page_text_or_stop(std::expected<Response, Error> answer, std::string_view url);

}  // namespace pressby
