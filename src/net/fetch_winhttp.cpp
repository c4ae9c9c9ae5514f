// net/fetch.hpp on Windows: WinHTTP, a system library, so the program carries no HTTP or TLS stack of its
// own and certificates are checked against the Windows store. The rules are those of the libcurl file:
// a fresh session per request, http and https only (redirects included), at most four redirects followed
// one at a time, no proxy, 30 s to connect, the rate floor, declared character sets converted, gzip decoded here with
// zlib (so the request carries exactly our "accept-encoding: gzip"), and the 10 MiB body limit enforced while reading.
#include <shlwapi.h>
#include <windows.h>
#include <winhttp.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "core/ascii.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "core/version.hpp"
#include "net/charset.hpp"
#include "net/fetch.hpp"
#include "net/rate_floor.hpp"

namespace pressby {
namespace {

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

 private:
  HINTERNET handle_;
};

// Owns one gzip inflate stream.
class GzipStream {
 public:
  GzipStream() { ok_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }
  ~GzipStream() {
    if (ok_) inflateEnd(&stream_);
  }
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;
  bool ok() const { return ok_; }
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

constexpr long kMaxRedirects = 4;
constexpr DWORD kConnectTimeoutMs = 30'000;

// Wine's WinHTTP reports a timed-out wait with the socket's own code rather than its own.
bool is_timeout(DWORD code) { return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT; }

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  }
  return out;
}

bool has_http_scheme(std::string_view url) {
  const std::string scheme = scheme_of(url);
  return scheme == "http" || scheme == "https";
}

// The program's name and version, then the library's: "pressby/1.3.0 WinHTTP".
std::wstring user_agent() {
  std::string program(kVersionLine);
  std::ranges::replace(program, ' ', '/');
  return widen(program + " WinHTTP");
}

// The texts libcurl uses for the same failures where there is one, so both builds describe them alike.
std::string describe_error(DWORD code, std::string_view host) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return "Operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return fmt::format("Could not resolve host: {}", host);
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "Couldn't connect to server";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "SSL certificate problem: the server's certificate is not trusted";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "Weird server reply";
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "URL using bad/illegal format or missing URL";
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
  if (message.empty()) message = fmt::format("WinHTTP error {}", code);
  return one_line(message);
}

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
  // The fragment stays on this side, as with libcurl.
  std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (auto hash = extra.find(L'#'); hash != std::wstring::npos) extra.resize(hash);
  address.path += extra;
  if (address.path.empty() || address.path.front() != L'/') address.path.insert(0, 1, L'/');
  return address;
}

// The address as the last response answered it, with "/" for an empty path, as libcurl reports it.
std::string final_address(const std::string& url, const Address& address) {
  const auto authority = url.find("//");
  if (authority != std::string::npos && url.find('/', authority + 2) == std::string::npos && address.path.size() == 1) {
    return url + "/";
  }
  return url;
}

// A Location resolved against the address it came from.
std::optional<std::string> resolve(const std::string& base, const std::wstring& location) {
  std::wstring wide_base = widen(base);
  DWORD size = 2048;
  std::wstring out(size, L'\0');
  HRESULT result = UrlCombineW(wide_base.c_str(), location.c_str(), out.data(), &size, URL_ESCAPE_SPACES_ONLY);
  if (result == E_POINTER) {
    out.assign(size + 1, L'\0');
    result = UrlCombineW(wide_base.c_str(), location.c_str(), out.data(), &size, URL_ESCAPE_SPACES_ONLY);
  }
  if (FAILED(result)) return std::nullopt;
  out.resize(size);
  return narrow(out);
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

long query_status(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return 0;
  }
  return static_cast<long>(status);
}

// Keeps the exchange above the rate floor (net/rate_floor). WinHTTP's receive timeout, set to the
// window, ends a wait in which nothing arrives at all; the floor is asked after every piece that does,
// so a peer that trickles is caught too. The window opens once the request is sent (the connection is
// made by then; connecting has its own limit) and again for each request of a redirect chain.
class Pace {
 public:
  explicit Pace(std::chrono::seconds window) : window_(std::max(window, std::chrono::seconds{1})), floor_(window_) {}
  void start(std::uint64_t sent) {
    floor_.start(RateFloor::Clock::now());
    moved_ = sent;
  }
  // False once the exchange is too slow.
  bool add(std::size_t bytes) {
    moved_ += bytes;
    return !floor_.too_slow(RateFloor::Clock::now(), moved_);
  }
  std::string message() const { return too_slow_description(window_); }
  DWORD timeout_ms() const { return static_cast<DWORD>(std::min<std::int64_t>(window_.count() * 1000, 0x7fffffff)); }

 private:
  std::chrono::seconds window_;
  RateFloor floor_;
  std::uint64_t moved_ = 0;
};

// Reads the body of a response below 400: at most kBodyLimit decoded bytes, so a compressed bomb is
// never inflated past the limit.
std::expected<std::string, Error> read_body(HINTERNET request, bool gzipped, std::string_view content_type, Pace& watch,
                                            const std::string& shown) {
  // A body that ends before its Content-Length is a failure, as with libcurl.
  std::optional<std::uint64_t> declared;
  if (auto length = query_header(request, WINHTTP_QUERY_CONTENT_LENGTH)) {
    try {
      declared = std::stoull(narrow(*length));
    } catch (const std::exception&) {
    }
  }
  std::uint64_t received = 0;
  std::string body;
  GzipStream gzip;
  if (gzipped && !gzip.ok()) return std::unexpected(Error{fmt::format("{}: cannot start gzip decoding", shown)});
  bool gzip_done = false;
  const auto too_big = [&] {
    return std::unexpected(
        Error{fmt::format("{}: response body is larger than the limit of {} bytes", shown, kBodyLimit)});
  };
  char buffer[65536];
  char inflated[65536];
  for (;;) {
    // Asking what has arrived returns as soon as anything has, so the stall watch sees every piece;
    // reading a full buffer could wait for a trickle to fill it.
    DWORD available = 0;
    DWORD read = 0;
    if (!WinHttpQueryDataAvailable(request, &available) ||
        (available > 0 && !WinHttpReadData(request, buffer, std::min<DWORD>(available, sizeof buffer), &read))) {
      const DWORD code = GetLastError();
      if (is_timeout(code)) return std::unexpected(Error{fmt::format("{}: {}", shown, watch.message())});
      return std::unexpected(Error{fmt::format("{}: {}", shown, describe_error(code, ""))});
    }
    if (read == 0) break;
    received += read;
    if (!watch.add(read)) return std::unexpected(Error{fmt::format("{}: {}", shown, watch.message())});
    if (!gzipped) {
      if (read > kBodyLimit - body.size()) return too_big();
      body.append(buffer, read);
      continue;
    }
    if (gzip_done) continue;  // bytes after the gzip member are ignored, as libcurl does
    z_stream& stream = gzip.get();
    stream.next_in = reinterpret_cast<Bytef*>(buffer);
    stream.avail_in = read;
    while (stream.avail_in > 0 && !gzip_done) {
      stream.next_out = reinterpret_cast<Bytef*>(inflated);
      stream.avail_out = sizeof inflated;
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return std::unexpected(Error{fmt::format("{}: Error while processing content unencoding: {}", shown,
                                                 stream.msg != nullptr ? stream.msg : "invalid gzip data")});
      }
      const std::size_t produced = sizeof inflated - stream.avail_out;
      if (produced > kBodyLimit - body.size()) return too_big();
      body.append(inflated, produced);
      gzip_done = status == Z_STREAM_END;
      if (status == Z_BUF_ERROR) break;
    }
  }
  if (declared && received < *declared) {
    return std::unexpected(
        Error{fmt::format("{}: transfer closed with {} bytes remaining to read", shown, *declared - received)});
  }
  if (gzipped && !gzip_done) {
    return std::unexpected(
        Error{fmt::format("{}: Error while processing content unencoding: unexpected end of file", shown)});
  }
  return body_to_utf8(body, content_type);
}

enum class Method { Get, Post };

std::expected<Response, Error> perform(Method method, std::string_view url, const std::vector<HttpHeader>& extra,
                                       std::string_view post_body, const RequestLimits& limits) {
  // Addresses come from pages: error descriptions carry them on one line, without control characters.
  const std::string shown = one_line(url);
  if (!has_http_scheme(url)) {
    return std::unexpected(Error{fmt::format("{}: not an absolute http or https address", shown)});
  }
  Pace watch(limits.stall);
  WinHttpHandle session(WinHttpOpen(user_agent().c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0));
  if (session.get() == nullptr) return std::unexpected(Error{fmt::format("{}: cannot create an HTTP client", shown)});
  // Name resolution has no limit of its own (it counts towards connecting with libcurl); sending and
  // each wait for the peer end after the stall time.
  WinHttpSetTimeouts(session.get(), 0, static_cast<int>(kConnectTimeoutMs), static_cast<int>(watch.timeout_ms()),
                     static_cast<int>(watch.timeout_ms()));

  std::wstring headers = L"Accept: */*\r\naccept-encoding: gzip\r\n";
  for (const auto& header : extra) headers += widen(header.name) + L": " + widen(header.value) + L"\r\n";

  // A POST carries credentials: once it starts over https, no redirect may take it to plain http.
  const bool https_only = method == Method::Post && scheme_of(url) == "https";
  std::string current(url);
  Method current_method = method;
  for (long redirects = 0;; ++redirects) {
    const std::string current_shown = one_line(current);
    const auto address = crack(widen(current));
    if (!address)
      return std::unexpected(Error{fmt::format("{}: URL using bad/illegal format or missing URL", current_shown)});
    WinHttpHandle connection(WinHttpConnect(session.get(), address->host.c_str(), address->port, 0));
    if (connection.get() == nullptr) {
      return std::unexpected(
          Error{fmt::format("{}: {}", shown, describe_error(GetLastError(), narrow(address->host)))});
    }
    const wchar_t* verb = current_method == Method::Post ? L"POST" : L"GET";
    WinHttpHandle request(WinHttpOpenRequest(connection.get(), verb, address->path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                             WINHTTP_DEFAULT_ACCEPT_TYPES, address->https ? WINHTTP_FLAG_SECURE : 0));
    if (request.get() == nullptr) {
      return std::unexpected(
          Error{fmt::format("{}: {}", shown, describe_error(GetLastError(), narrow(address->host)))});
    }
    // Redirects are followed here, one exchange at a time, so the scheme and count rules are ours; no
    // cookie is kept between them.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
    // The wait for the response head is a timeout of its own; the session's are set again here because
    // not every WinHTTP (wine's among them) hands them down from the session.
    DWORD wait_ms = watch.timeout_ms();
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait_ms, sizeof wait_ms);
    WinHttpSetTimeouts(request.get(), 0, static_cast<int>(kConnectTimeoutMs), static_cast<int>(wait_ms),
                       static_cast<int>(wait_ms));
    WinHttpAddRequestHeaders(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                             WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    const bool with_body = current_method == Method::Post;
    const auto body_size = static_cast<DWORD>(with_body ? post_body.size() : 0);
    void* body_data = with_body && !post_body.empty() ? const_cast<char*>(post_body.data()) : WINHTTP_NO_REQUEST_DATA;
    const bool sent =
        WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body_data, body_size, body_size, 0);
    if (sent) watch.start(body_size);
    if (!sent || !WinHttpReceiveResponse(request.get(), nullptr)) {
      const DWORD code = GetLastError();
      // Connecting has its own limit; a timeout past it is a peer that went silent.
      const std::string cause = is_timeout(code) ? watch.message() : describe_error(code, narrow(address->host));
      return std::unexpected(Error{fmt::format("{}: {}", shown, cause)});
    }
    const long status = query_status(request.get());
    if (is_redirect_status(status)) {
      if (auto location = query_header(request.get(), WINHTTP_QUERY_LOCATION)) {
        if (redirects + 1 > kMaxRedirects) {
          return std::unexpected(Error{fmt::format("{}: more than {} redirects in a row", shown, kMaxRedirects)});
        }
        auto next = resolve(current, *location);
        if (!next) return std::unexpected(Error{fmt::format("{}: URL using bad/illegal format or missing URL", shown)});
        const std::string scheme = scheme_of(*next);
        if ((scheme != "http" && scheme != "https") || (https_only && scheme != "https")) {
          return std::unexpected(Error{fmt::format("{}: Protocol \"{}\" not supported", shown, scheme)});
        }
        // As libcurl does, a POST answered by 301, 302 or 303 goes on as a GET without its body.
        if (current_method == Method::Post && status <= 303) current_method = Method::Get;
        current = std::move(*next);
        continue;
      }
    }
    if (status >= 400) return std::unexpected(Error{fmt::format("{}: status code {}", shown, status), status});

    Response response;
    response.status = status;
    response.final_url = final_address(current, *address);
    const auto encoding = query_header(request.get(), WINHTTP_QUERY_CONTENT_ENCODING);
    const bool gzipped = encoding && ascii_lowered(narrow(*encoding)).find("gzip") != std::string::npos;
    const auto content_type = query_header(request.get(), WINHTTP_QUERY_CONTENT_TYPE);
    response.body = read_body(request.get(), gzipped, content_type ? narrow(*content_type) : std::string(), watch,
                              one_line(response.final_url));
    return response;
  }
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
