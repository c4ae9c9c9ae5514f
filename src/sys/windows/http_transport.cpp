// sys/http_transport.hpp on WinHTTP, a system library, so the program carries no HTTP or TLS stack of its
// own and certificates are checked against the Windows store. Its automatic redirects are turned off and
// its decompression is never turned on, so what the policy in net/fetch decides is all that happens.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "sys/http_transport.hpp"
#include "sys/windows/wide.hpp"

namespace pressby::sys {
namespace {

using windows::narrow;
using windows::widen;

// Owns one WinHTTP handle (session, connection or request).
class WinHttpHandle {
 public:
  explicit WinHttpHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~WinHttpHandle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  WinHttpHandle(const WinHttpHandle&) = delete;
  WinHttpHandle& operator=(const WinHttpHandle&) = delete;
  HINTERNET get() const { return handle_; }
  // Gives up ownership: the handle was closed elsewhere.
  void forget() { handle_ = nullptr; }

 private:
  HINTERNET handle_;
};

// WinHTTP's calls block (the wait for a silent server's head among them) and only closing the request's
// handle ends such a wait from another thread: this closes it once, from whichever thread asks first (a
// stop callback, the head's watchdog), and gives it back to its owner only when nobody did. Declared
// after the handle, so it goes first.
class RequestCloser {
 public:
  explicit RequestCloser(WinHttpHandle& request) : request_(request) {}
  ~RequestCloser() {
    std::lock_guard lock(mutex_);
    if (closed_) request_.forget();
  }
  RequestCloser(const RequestCloser&) = delete;
  RequestCloser& operator=(const RequestCloser&) = delete;

  void close() noexcept {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    WinHttpCloseHandle(request_.get());
    closed_ = true;
  }

 private:
  std::mutex mutex_;
  WinHttpHandle& request_;
  bool closed_ = false;
};

// WinHttpReceiveResponse waits for the whole head and asks nobody anything meanwhile: this thread closes
// the request when the head has not arrived within `limit`, so a server that sends one header line a
// second (never idle, never done) is cut off like a stalled body.
class HeadWatchdog {
 public:
  HeadWatchdog(RequestCloser& closer, std::chrono::seconds limit)
      : thread_([this, &closer, limit] {
          std::unique_lock lock(mutex_);
          if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
          fired_ = true;
          lock.unlock();
          closer.close();
        }) {}
  ~HeadWatchdog() {
    disarm();
    thread_.join();
  }
  HeadWatchdog(const HeadWatchdog&) = delete;
  HeadWatchdog& operator=(const HeadWatchdog&) = delete;

  // The head is in (or the wait is over): nothing is closed after this returns. True when it was
  // closed before.
  bool disarm() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_one();
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;  // last, so it starts once the rest is ready
};

// The parts of an address that WinHTTP asks for separately.
struct Address {
  bool https = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query
};

std::optional<Address> crack(const std::wstring& url) {
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
  Address address;
  address.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  address.port = parts.nPort;
  address.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The fragment is not sent.
  std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (auto hash = extra.find(L'#'); hash != std::wstring::npos) extra.resize(hash);
  address.path += extra;
  if (address.path.empty() || address.path.front() != L'/') address.path.insert(0, 1, L'/');
  return address;
}

std::optional<std::wstring> query_header(HINTERNET request, DWORD which) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(bytes / sizeof(wchar_t));
  return value;
}

// The bytes of the head as received (WinHTTP keeps it as UTF-16, two bytes a character).
std::uint64_t head_size(HINTERNET request) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  return bytes / sizeof(wchar_t);
}

long query_status(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return 0;
  }
  return static_cast<long>(status);
}

HttpHead read_head(HINTERNET request) {
  HttpHead head;
  head.status = query_status(request);
  if (auto location = query_header(request, WINHTTP_QUERY_LOCATION)) head.location = narrow(*location);
  if (auto etag = query_header(request, WINHTTP_QUERY_ETAG)) head.etag = narrow(*etag);
  if (auto modified = query_header(request, WINHTTP_QUERY_LAST_MODIFIED)) head.last_modified = narrow(*modified);
  if (auto type = query_header(request, WINHTTP_QUERY_CONTENT_TYPE)) head.content_type = narrow(*type);
  if (auto encoding = query_header(request, WINHTTP_QUERY_CONTENT_ENCODING)) head.content_encoding = narrow(*encoding);
  if (auto etag = query_header(request, WINHTTP_QUERY_ETAG)) head.etag = narrow(*etag);
  if (auto modified = query_header(request, WINHTTP_QUERY_LAST_MODIFIED)) head.last_modified = narrow(*modified);
  if (auto length = query_header(request, WINHTTP_QUERY_CONTENT_LENGTH)) {
    const std::string value = narrow(*length);
    std::uint64_t parsed = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (error == std::errc() && end == value.data() + value.size()) head.content_length = parsed;
  }
  return head;
}

// A failure code as a kind; the system's own words only for the codes no kind covers.
HttpFailure failure_of(DWORD code, bool connected) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // wine's WinHTTP reports a timed-out wait with the socket's own code
      return {connected ? HttpFailureKind::Idle : HttpFailureKind::Timeout, {}};
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return {HttpFailureKind::Resolve, {}};
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return {HttpFailureKind::Connect, {}};
    case ERROR_WINHTTP_SECURE_FAILURE:
      return {HttpFailureKind::Tls, {}};
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return {HttpFailureKind::BadReply, {}};
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return {HttpFailureKind::BadAddress, {}};
    default:
      break;
  }
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? narrow(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  if (message.empty()) message = "WinHTTP error " + std::to_string(code);
  return {HttpFailureKind::Other, std::move(message)};
}

DWORD milliseconds(std::chrono::seconds limit) {
  return static_cast<DWORD>(std::clamp<std::int64_t>(limit.count() * 1000, 1000, 0x7fffffff));
}

class WinHttpTransport final : public HttpTransport {
 public:
  std::string client_name() const override { return "WinHTTP"; }

  std::expected<void, HttpFailure> exchange(const HttpExchange& exchange, HttpObserver& observer) override {
    const auto aborted = [] { return std::unexpected(HttpFailure{HttpFailureKind::Aborted, {}}); };
    const auto address = crack(widen(exchange.url));
    if (!address) return std::unexpected(HttpFailure{HttpFailureKind::BadAddress, {}});
    // The User-Agent is one of the caller's headers; the session has none of its own.
    WinHttpHandle session(
        WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session.get() == nullptr) return std::unexpected(HttpFailure{HttpFailureKind::NoClient, {}});
    // Name resolution has no limit of its own (it counts towards connecting with libcurl); sending and
    // each wait for the peer end after the idle limit.
    const int connect_ms = static_cast<int>(milliseconds(exchange.connect_limit));
    DWORD idle_ms = milliseconds(exchange.idle_limit);
    WinHttpSetTimeouts(session.get(), 0, connect_ms, static_cast<int>(idle_ms), static_cast<int>(idle_ms));
    WinHttpHandle connection(WinHttpConnect(session.get(), address->host.c_str(), address->port, 0));
    if (connection.get() == nullptr) return std::unexpected(failure_of(GetLastError(), false));
    const std::wstring verb = widen(exchange.method);
    WinHttpHandle request(WinHttpOpenRequest(connection.get(), verb.c_str(), address->path.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             address->https ? WINHTTP_FLAG_SECURE : 0));
    if (request.get() == nullptr) return std::unexpected(failure_of(GetLastError(), false));
    RequestCloser closer(request);
    // Runs at once on this thread when the stop was asked before; every call after then fails.
    const std::stop_callback on_stop(exchange.stop, [&closer] { closer.close(); });
    const auto failed = [&](DWORD code, bool connected) {
      if (exchange.stop.stop_requested()) return std::unexpected(HttpFailure{HttpFailureKind::Cancelled, {}});
      return std::unexpected(failure_of(code, connected));
    };
    if (exchange.stop.stop_requested()) return std::unexpected(HttpFailure{HttpFailureKind::Cancelled, {}});
    // Redirects are the policy's, one exchange at a time; no cookie is kept.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    // The wait for the response head is a timeout of its own; the session's are set again here because
    // not every WinHTTP (wine's among them) hands them down from the session.
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &idle_ms, sizeof idle_ms);
    WinHttpSetTimeouts(request.get(), 0, connect_ms, static_cast<int>(idle_ms), static_cast<int>(idle_ms));
    // The head's size is refused past the limit by WinHTTP where it keeps this option, and checked
    // again below where it does not.
    DWORD head_limit = static_cast<DWORD>(kHttpHeadLimit);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &head_limit, sizeof head_limit);
    std::wstring headers;
    for (const auto& field : exchange.headers) headers += widen(field.name) + L": " + widen(field.value) + L"\r\n";
    if (!headers.empty() &&
        !WinHttpAddRequestHeaders(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return std::unexpected(HttpFailure{HttpFailureKind::Headers, {}});
    }

    const auto body_size = static_cast<DWORD>(exchange.body.size());
    void* body_data = exchange.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(exchange.body.data());
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body_data, body_size, body_size, 0)) {
      return failed(GetLastError(), false);
    }
    // The connection is made by now (connecting has its own limit); the body is on its way.
    observer.on_connected();
    std::uint64_t moved = body_size;
    if (!observer.on_progress(moved)) return aborted();
    bool received = false;
    DWORD code = 0;
    bool head_late = false;
    {
      HeadWatchdog watchdog(closer, exchange.idle_limit);
      received = WinHttpReceiveResponse(request.get(), nullptr) != FALSE;
      code = received ? 0 : GetLastError();
      head_late = watchdog.disarm();
    }
    if (exchange.stop.stop_requested()) return std::unexpected(HttpFailure{HttpFailureKind::Cancelled, {}});
    if (head_late) return std::unexpected(HttpFailure{HttpFailureKind::Idle, {}});
    if (!received) {
      if (code == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW) {
        return std::unexpected(HttpFailure{HttpFailureKind::HeadTooLarge, {}});
      }
      return failed(code, true);
    }
    if (head_size(request.get()) > kHttpHeadLimit) {
      return std::unexpected(HttpFailure{HttpFailureKind::HeadTooLarge, {}});
    }
    if (!observer.on_head(read_head(request.get()))) return aborted();

    char buffer[65536];
    for (;;) {
      // Asking what has arrived returns as soon as anything has, so the observer sees every piece;
      // reading a full buffer could wait for a trickle to fill it.
      DWORD available = 0;
      DWORD read = 0;
      if (!WinHttpQueryDataAvailable(request.get(), &available) ||
          (available > 0 &&
           !WinHttpReadData(request.get(), buffer, std::min<DWORD>(available, sizeof buffer), &read))) {
        return failed(GetLastError(), true);
      }
      if (read == 0) return {};
      moved += read;
      if (!observer.on_body(std::string_view(buffer, read)) || !observer.on_progress(moved)) return aborted();
    }
  }
};

}  // namespace

HttpTransport& system_http_transport() {
  static WinHttpTransport transport;
  return transport;
}

}  // namespace pressby::sys
