// sys/http_transport.hpp on libcurl: one easy handle per exchange, redirects and content decoding off,
// so what the policy in net/fetch decides is all that happens.
#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>

#include "base/ascii.hpp"
#include "sys/http_transport.hpp"

namespace pressby::sys {
namespace {

// Owns one easy handle.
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

bool starts_with_field(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' && base::starts_with_ignoring_ascii_case(line, name);
}

// The value of a header line: after the colon, without surrounding blanks and the line break.
std::string field_value(std::string_view line) {
  line.remove_prefix(line.find(':') + 1);
  while (!line.empty() && base::is_blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || base::is_blank(line.back()))) {
    line.remove_suffix(1);
  }
  return std::string(line);
}

// What the callbacks share while one exchange runs.
struct Run {
  Run(HttpObserver& watcher, std::stop_token token) : observer(watcher), stop(std::move(token)) {}
  HttpObserver& observer;
  std::stop_token stop;
  bool cancelled = false;
  HttpHead head;
  bool head_done = false;
  std::uint64_t head_bytes = 0;  // of every head so far, interim answers included
  bool head_too_large = false;
  bool aborted = false;
  bool connected = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& run = *static_cast<Run*>(user);
  const std::size_t n = size * count;
  if (run.head_done) return n;  // trailers of a chunked body
  run.head_bytes += n;
  if (run.head_bytes > kHttpHeadLimit) {
    run.head_too_large = true;
    return 0;
  }
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    run.head = HttpHead{};
    if (auto blank = line.find(' '); blank != std::string_view::npos) {
      auto code = line.substr(blank + 1);
      std::from_chars(code.data(), code.data() + code.size(), run.head.status);
    }
  } else if (starts_with_field(line, "location")) {
    run.head.location = field_value(line);
  } else if (starts_with_field(line, "etag")) {
    run.head.etag = field_value(line);
  } else if (starts_with_field(line, "last-modified")) {
    run.head.last_modified = field_value(line);
  } else if (starts_with_field(line, "content-type")) {
    run.head.content_type = field_value(line);
  } else if (starts_with_field(line, "content-encoding")) {
    run.head.content_encoding = field_value(line);
  } else if (starts_with_field(line, "etag")) {
    run.head.etag = field_value(line);
  } else if (starts_with_field(line, "last-modified")) {
    run.head.last_modified = field_value(line);
  } else if (starts_with_field(line, "content-length")) {
    const std::string value = field_value(line);
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error == std::errc() && end == value.data() + value.size()) run.head.content_length = length;
  } else if (line == "\r\n" || line == "\n") {
    if (run.head.status >= 100 && run.head.status < 200) return n;  // an interim answer: the real one follows
    run.head_done = true;
    if (!run.observer.on_head(run.head)) {
      run.aborted = true;
      return 0;  // a short count ends the transfer
    }
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& run = *static_cast<Run*>(user);
  if (!run.observer.on_body(std::string_view(data, size * count))) {
    run.aborted = true;
    return 0;
  }
  return size * count;
}

int on_connected(void* user, char*, char*, int, int) {
  auto& run = *static_cast<Run*>(user);
  run.connected = true;
  run.observer.on_connected();
  return CURL_PREREQFUNC_OK;
}

// libcurl asks at least once a second, also while nothing arrives (connecting and waiting for the head
// included): a stop requested ends the exchange here.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto& run = *static_cast<Run*>(user);
  if (run.stop.stop_requested()) {
    run.cancelled = true;
    return 1;
  }
  if (!run.connected) return 0;
  const auto moved = static_cast<std::uint64_t>(std::max<curl_off_t>(received, 0)) +
                     static_cast<std::uint64_t>(std::max<curl_off_t>(sent, 0));
  if (run.observer.on_progress(moved)) return 0;
  run.aborted = true;
  return 1;  // non-zero ends the transfer
}

HttpFailureKind kind_of(CURLcode code, const Run& run) {
  if (run.cancelled) return HttpFailureKind::Cancelled;
  if (run.aborted) return HttpFailureKind::Aborted;
  if (run.head_too_large) return HttpFailureKind::HeadTooLarge;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpFailureKind::BadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
      return HttpFailureKind::Resolve;
    case CURLE_COULDNT_CONNECT:
      return HttpFailureKind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return run.connected ? HttpFailureKind::Idle : HttpFailureKind::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return HttpFailureKind::Tls;
    case CURLE_WEIRD_SERVER_REPLY:
      return HttpFailureKind::BadReply;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return HttpFailureKind::Broken;
    default:
      return HttpFailureKind::Other;
  }
}

class CurlTransport final : public HttpTransport {
 public:
  std::string client_name() const override {
    return std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
  }

  std::expected<void, HttpFailure> exchange(const HttpExchange& exchange, HttpObserver& observer) override {
    global_init_once();
    CurlEasy easy;
    if (easy.get() == nullptr) return std::unexpected(HttpFailure{HttpFailureKind::NoClient, {}});
    CURL* h = easy.get();
    const std::string address(exchange.url);
    const bool post = exchange.method == "POST";

    CurlHeaders headers;
    bool headers_ok = true;
    for (const auto& field : exchange.headers) {
      // libcurl drops "Name:" with nothing after the colon; "Name;" is its spelling of an empty value.
      std::string line = field.value.empty() ? field.name + ";" : field.name + ": " + field.value;
      headers_ok = headers_ok && headers.append(line);
    }
    // No "Accept" of libcurl's own (the caller sends its own) and no "Expect: 100-continue" round trip
    // before a POST body.
    headers_ok = headers_ok && headers.append("Expect:");
    if (!headers_ok) return std::unexpected(HttpFailure{HttpFailureKind::Headers, {}});

    Run run(observer, exchange.stop);
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are the policy's: libcurl never follows one, and never decodes a body.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(exchange.connect_limit.count()));
    // Nothing at all moving for the idle limit (less than a byte a second) ends the exchange; the
    // policy watches finer limits through the progress callback.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(std::max<std::int64_t>(exchange.idle_limit.count(), 1)));
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, on_connected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &run);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &run);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &run);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &run);
    if (post) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      // Never a null pointer, which libcurl takes as "read the body through the read callback".
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, exchange.body.empty() ? "" : exchange.body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK && !run.aborted) return {};
    HttpFailure failure{kind_of(code, run), {}};
    // An abort and an oversized head are the transport's own doing: libcurl's words would only say
    // that a callback refused.
    if (failure.kind != HttpFailureKind::Aborted && failure.kind != HttpFailureKind::Cancelled &&
        failure.kind != HttpFailureKind::HeadTooLarge) {
      std::string_view text = detail[0] != '\0' ? std::string_view(detail) : std::string_view(curl_easy_strerror(code));
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
      failure.detail = std::string(text);
    }
    return std::unexpected(std::move(failure));
  }
};

}  // namespace

HttpTransport& system_http_transport() {
  static CurlTransport transport;
  return transport;
}

}  // namespace pressby::sys
