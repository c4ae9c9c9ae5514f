#pragma once
// HTTP downloads on libcurl: a fresh handle per request, http and https only (redirects included),
// at most four redirects, gzip, a 10 MiB body limit enforced while reading, the body turned into UTF-8
// from the character set it declares (net/charset), 30 s to connect and an exchange given up once it
// moves less than 1,000 bytes a second over a minute (net/rate_floor).

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/failure.hpp"

namespace pressby {

inline constexpr std::size_t kBodyLimit = 10'485'760;

// A finished exchange whose status was below 400. The body may still have failed to arrive
// (too big, a broken stream, bad gzip): that error surfaces only when a caller reads it.
struct Response {
  long status = 0;
  std::string final_url;                   // address of the last response, after redirects, as libcurl normalised it
  std::expected<std::string, Error> body;  // UTF-8 text (body_to_utf8: declared character set, U+FFFD)
};

// How long an exchange may dawdle. Connecting may take 30 s; after that the exchange fails once a
// whole `stall` window passed in which it moved less than 1,000 bytes a second on average, silence
// included, whether before the headers or in the body. It is described with the words a stalled
// download always had: "Operation too slow. Less than 1 bytes/sec transferred the last 60 seconds".
// Bodies that keep above the floor are not cut, however long they take. Tests shorten `stall`; the
// program keeps the default.
struct RequestLimits {
  std::chrono::seconds stall{60};
};

struct HttpHeader {
  std::string name;
  std::string value;
};

// GET with "Accept: */*" and "accept-encoding: gzip". A transport failure, a refused scheme, too
// many redirects or a status of 400 or more is the error.
std::expected<Response, Error> http_get(std::string_view url, const RequestLimits& limits = {});

// POST of a body with the given headers, in order, under the same rules as http_get.
// A status of 400 or more is an error whose description is "<url>: status code <n>".
std::expected<Response, Error> http_post(std::string_view url, const std::vector<HttpHeader>& headers,
                                         std::string_view body, const RequestLimits& limits = {});

// Downloads a page as text or stops the program: "Failed to get response" for the request,
// "Failed to convert to string html response" for the body, each followed by ": " and the cause.
std::string fetch_page_text(std::string_view url, const RequestLimits& limits = {});

}  // namespace pressby
