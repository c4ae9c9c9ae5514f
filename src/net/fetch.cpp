#include "net/fetch.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>

#include "core/text.hpp"
#include "core/url.hpp"
#include "core/version.hpp"
#include "net/charset.hpp"
#include "net/rate_floor.hpp"

namespace pressby {
namespace {

// Owns one easy handle: every request gets a fresh one, so nothing is shared between downloads.
class CurlEasy {
 public:
  CurlEasy() : handle_(curl_easy_init()) {}
  ~CurlEasy() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
  }
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;
  CURL* get() const { return handle_; }

 private:
  CURL* handle_;
};

// Owns a header list for CURLOPT_HTTPHEADER.
class CurlHeaders {
 public:
  CurlHeaders() = default;
  ~CurlHeaders() { curl_slist_free_all(list_); }
  CurlHeaders(const CurlHeaders&) = delete;
  CurlHeaders& operator=(const CurlHeaders&) = delete;
  bool append(const std::string& line) {
    curl_slist* next = curl_slist_append(list_, line.c_str());
    if (next == nullptr) return false;
    list_ = next;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The program's name and version, then the library's: "pressby/1.3.0 libcurl/7.88.1".
const std::string& user_agent() {
  static const std::string agent = [] {
    std::string program(kVersionLine);
    std::ranges::replace(program, ' ', '/');
    return fmt::format("{} libcurl/{}", program, curl_version_info(CURLVERSION_NOW)->version);
  }();
  return agent;
}

constexpr long kMaxRedirects = 4;

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What the callbacks learn while the exchange runs. The header callback sees every response of a
// redirect chain; `in_final_body` tells whether the last headers seen ended a response that is not
// followed any further, so that a failure after it belongs to the body, not to the request.
struct Transfer {
  std::string bytes;
  bool too_big = false;
  bool refused_status = false;
  long current_status = 0;
  bool current_has_location = false;
  bool in_final_body = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer.in_final_body = false;
    transfer.current_has_location = false;
    transfer.current_status = 0;
    if (auto blank = line.find(' '); blank != std::string_view::npos) {
      auto code = line.substr(blank + 1);
      std::from_chars(code.data(), code.data() + code.size(), transfer.current_status);
    }
  } else if (line.size() >= 9 && curl_strnequal(line.data(), "location:", 9) != 0) {
    transfer.current_has_location = true;
  } else if (line == "\r\n" || line == "\n") {
    bool informational = transfer.current_status >= 100 && transfer.current_status < 200;
    bool followed = is_redirect_status(transfer.current_status) && transfer.current_has_location;
    transfer.in_final_body = !informational && !followed;
  }
  return size * count;
}

// Keeps at most kBodyLimit decoded bytes: the first byte beyond the limit aborts the transfer, so a
// compressed bomb is never inflated past it. Bodies of refused statuses are not read at all, and
// bodies of redirects that are followed are dropped.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (transfer.current_status >= 400) {
    transfer.refused_status = true;
    return 0;
  }
  if (is_redirect_status(transfer.current_status) && transfer.current_has_location) return n;
  if (n > kBodyLimit - transfer.bytes.size()) {
    transfer.too_big = true;
    return 0;
  }
  transfer.bytes.append(data, n);
  return n;
}

// Keeps the exchange above the rate floor. The window opens when the connection is made (for each
// request of a redirect chain), and libcurl asks about the progress at least once a second, also while
// nothing arrives.
struct Pace {
  RateFloor floor;
  bool too_slow = false;
};

int on_connected(void* user, char*, char*, int, int) {
  static_cast<Pace*>(user)->floor.start(RateFloor::Clock::now());
  return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& pace = *static_cast<Pace*>(user);
  const auto moved = static_cast<std::uint64_t>(std::max<curl_off_t>(received, 0)) +
                     static_cast<std::uint64_t>(std::max<curl_off_t>(sent, 0));
  pace.too_slow = pace.floor.too_slow(RateFloor::Clock::now(), moved);
  return pace.too_slow ? 1 : 0;  // non-zero aborts the transfer
}

std::string describe_failure(std::string_view url, CURLcode code, const char* detail, const Pace& pace,
                             std::chrono::seconds window) {
  if (code == CURLE_ABORTED_BY_CALLBACK && pace.too_slow) {
    return fmt::format("{}: {}", url, too_slow_description(window));
  }
  std::string_view text = detail[0] != '\0' ? std::string_view(detail) : std::string_view(curl_easy_strerror(code));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return fmt::format("{}: {}", url, one_line(text));
}

bool has_http_scheme(std::string_view url) {
  const std::string scheme = scheme_of(url);
  return scheme == "http" || scheme == "https";
}

enum class Method { Get, Post };

std::expected<Response, Error> perform(Method method, std::string_view url, const std::vector<HttpHeader>& extra,
                                       std::string_view post_body, const RequestLimits& limits) {
  global_init_once();
  // Addresses come from pages: error descriptions carry them on one line, without control characters.
  const std::string shown = one_line(url);
  // libcurl would guess "http://" in front of "host:port/path"; an address without its own http or
  // https scheme (a relative link, another scheme) is refused before anything is sent.
  if (!has_http_scheme(url)) {
    return std::unexpected(Error{fmt::format("{}: not an absolute http or https address", shown)});
  }
  CurlEasy easy;
  if (easy.get() == nullptr) return std::unexpected(Error{fmt::format("{}: cannot create an HTTP client", shown)});
  CURL* h = easy.get();
  const std::string address(url);

  CurlHeaders headers;
  bool headers_ok = headers.append("Accept: */*") && headers.append("accept-encoding: gzip");
  for (const auto& header : extra) {
    // libcurl drops "Name:" with nothing after the colon; "Name;" is its spelling of an empty value.
    std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    headers_ok = headers_ok && headers.append(line);
  }
  // No "Expect: 100-continue" round trip before a POST body.
  if (method == Method::Post) headers_ok = headers_ok && headers.append("Expect:");
  if (!headers_ok) return std::unexpected(Error{fmt::format("{}: cannot build the request headers", shown)});

  Transfer transfer;
  char detail[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A POST carries credentials: once it starts over https, no redirect may take it to plain http.
  const bool https_only = method == Method::Post && address.starts_with("https:");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https_only ? "https" : "http,https");
  // libcurl follows a Location header on any 3xx answer; a GET follows only the five redirect
  // statuses, one exchange at a time (see below). A POST keeps libcurl's rules, which also keep
  // its credentials from other hosts.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, method == Method::Post ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  // A peer that accepts and then sends nothing, or trickles, would otherwise hold the program for
  // ever: less than the rate floor on average over the stall time ends the exchange. libcurl's own
  // low-speed limit wants the speed below it for the whole time, so a trickle in bursts would pass.
  Pace pace{RateFloor(limits.stall)};
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, on_connected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &pace);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &pace);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent().c_str());
  // Turns on gzip decoding; the header itself comes from the list above.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (method == Method::Post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // Never a null pointer, which libcurl takes as "read the body through the read callback".
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_body.empty() ? "" : post_body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body.size()));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }

  CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  for (long redirects = 0; method == Method::Get && code == CURLE_OK && is_redirect_status(status);) {
    char* next = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr) break;
    if (++redirects > kMaxRedirects) {
      return std::unexpected(Error{fmt::format("{}: more than {} redirects in a row", shown, kMaxRedirects)});
    }
    const std::string target(next);
    transfer = Transfer{};
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    code = curl_easy_perform(h);
    status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  }

  if (status >= 400 && (code == CURLE_OK || transfer.refused_status || transfer.in_final_body)) {
    return std::unexpected(Error{fmt::format("{}: status code {}", shown, status), status});
  }
  if (code != CURLE_OK && !transfer.in_final_body) {
    return std::unexpected(Error{describe_failure(shown, code, detail, pace, limits.stall)});
  }

  Response response;
  response.status = status;
  if (char* effective = nullptr; curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    response.final_url = effective;
  }
  if (transfer.too_big) {
    response.body = std::unexpected(Error{fmt::format("{}: response body is larger than the limit of {} bytes",
                                                      one_line(response.final_url), kBodyLimit)});
  } else if (code != CURLE_OK) {
    response.body =
        std::unexpected(Error{describe_failure(one_line(response.final_url), code, detail, pace, limits.stall)});
  } else {
    char* content_type = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type);
    response.body = body_to_utf8(transfer.bytes, content_type != nullptr ? content_type : "");
  }
  return response;
}

}  // namespace

std::expected<Response, Error> http_get(std::string_view url, const RequestLimits& limits) {
  return perform(Method::Get, url, {}, {}, limits);
}

std::expected<Response, Error> http_post(std::string_view url, const std::vector<HttpHeader>& headers,
                                         std::string_view body, const RequestLimits& limits) {
  return perform(Method::Post, url, headers, body, limits);
}

}  // namespace pressby
