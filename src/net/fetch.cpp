#include "net/fetch.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <optional>

#include "base/ascii.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "core/version.hpp"
#include "net/charset.hpp"

namespace pressby {
namespace {

constexpr int kMaxRedirects = 4;
constexpr std::chrono::seconds kConnectLimit{30};

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool has_http_scheme(std::string_view url) {
  const std::string scheme = scheme_of(url);
  return scheme == "http" || scheme == "https";
}

bool is_credential(const HttpHeader& header) {
  return header.credential || base::equals_ignoring_ascii_case(header.name, "Authorization");
}

// Scheme, host and port, the port spelled out: two addresses of one origin give the same text.
std::string origin_of(std::string_view url) {
  const std::string scheme = scheme_of(url);
  std::string_view authority = authority_of(url).value_or("");
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const std::string_view host = host_of(url);
  std::string_view port;
  if (auto colon = authority.find(':', host.size()); colon != std::string_view::npos) {
    port = authority.substr(colon + 1);
  }
  if (port.empty()) port = scheme == "https" ? "443" : "80";
  return scheme + "://" + base::ascii_lowered(host) + ":" + std::string(port);
}

// The address as the answer came from it: "/" for an empty path.
std::string final_address(std::string_view url) {
  std::string out(url);
  if (auto authority = authority_of(url)) {
    const std::size_t end = static_cast<std::size_t>(authority->data() - url.data()) + authority->size();
    if (end == out.size() || out[end] != '/') out.insert(end, 1, '/');
  }
  return out;
}

// "pressby/1.3.0 libcurl/7.88.1", "pressby/1.3.0 WinHTTP".
std::string user_agent(const sys::HttpTransport& transport) {
  std::string program(kVersionLine);
  std::ranges::replace(program, ' ', '/');
  return program + " " + transport.client_name();
}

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

// What one exchange of a redirect chain came to.
enum class Answer {
  None,     // no head arrived
  Follow,   // a redirect to follow: its body was never read
  Refused,  // a status of 400 or more: its body was never read
  Final,    // the answer whose body is read
};

// Why the policy ended an exchange itself.
enum class Stop { None, TooSlow, TooBig, BadGzip, NoGzip, Cancelled };

// Watches one exchange: the rate floor (or, for a streamed answer, the idle limit) while it runs, the
// head's verdict, and the body of a final answer decoded and kept within the limit, or handed on piece
// by piece. A followed redirect or a refused status ends the exchange at its head, so no byte of such a
// body is read, however long it is.
class Exchange final : public sys::HttpObserver {
 public:
  Exchange(RateFloor& floor, const HttpRequest& request, const HttpClock& now)
      : floor_(floor), request_(request), now_(now) {}

  void on_connected() override {
    floor_.start(now_());
    last_move_ = now_();
  }

  bool on_progress(std::uint64_t moved) override {
    if (request_.stop.stop_requested()) return stop(Stop::Cancelled);
    if (request_.limits.idle) {
      const auto at = now_();
      if (moved != last_moved_) {
        last_moved_ = moved;
        last_move_ = at;
      } else if (at - last_move_ >= *request_.limits.idle) {
        return stop(Stop::TooSlow);
      }
      return true;
    }
    if (!floor_.too_slow(now_(), moved)) return true;
    return stop(Stop::TooSlow);
  }

  bool on_head(const sys::HttpHead& head) override {
    head_ = head;
    if (is_redirect_status(head.status) && head.location) {
      answer_ = Answer::Follow;
      return false;
    }
    if (head.status >= 400 && !request_.read_refusals) {
      answer_ = Answer::Refused;
      return false;
    }
    answer_ = Answer::Final;
    handed_on_ = request_.on_body && head.status < 400;
    gzipped_ = base::ascii_lowered(head.content_encoding).find("gzip") != std::string::npos;
    if (gzipped_ && !gzip_.ok()) return stop(Stop::NoGzip);
    return true;
  }

  bool on_body(std::string_view chunk) override {
    received_ += chunk.size();
    if (!gzipped_) return keep(chunk);
    if (gzip_done_) return true;  // bytes after the gzip member are ignored
    z_stream& stream = gzip_.get();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    stream.avail_in = static_cast<uInt>(chunk.size());
    char inflated[65536];
    while (stream.avail_in > 0 && !gzip_done_) {
      stream.next_out = reinterpret_cast<Bytef*>(inflated);
      stream.avail_out = sizeof inflated;
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        gzip_error_ = stream.msg != nullptr ? stream.msg : "invalid gzip data";
        return stop(Stop::BadGzip);
      }
      if (!keep(std::string_view(inflated, sizeof inflated - stream.avail_out))) return false;
      gzip_done_ = status == Z_STREAM_END;
      if (status == Z_BUF_ERROR) break;
    }
    return true;
  }

  Answer answer() const { return answer_; }
  const sys::HttpHead& head() const { return head_; }
  Stop stop() const { return stop_; }
  const std::string& gzip_error() const { return gzip_error_; }
  std::uint64_t received() const { return received_; }
  bool gzip_unfinished() const { return gzipped_ && !gzip_done_; }
  std::string& bytes() { return bytes_; }

 private:
  bool stop(Stop why) {
    stop_ = why;
    return false;
  }

  // The one place decoded bytes go: at most kBodyLimit of them, so a compressed bomb is never inflated
  // past the limit.
  bool keep(std::string_view decoded) {
    if (decoded.size() > kBodyLimit - decoded_) return stop(Stop::TooBig);
    decoded_ += decoded.size();
    if (!handed_on_) {
      bytes_.append(decoded);
      return true;
    }
    if (decoded.empty() || request_.on_body(decoded)) return true;
    return stop(Stop::Cancelled);
  }

  RateFloor& floor_;
  const HttpRequest& request_;
  const HttpClock& now_;
  Answer answer_ = Answer::None;
  Stop stop_ = Stop::None;
  sys::HttpHead head_;
  bool handed_on_ = false;
  bool gzipped_ = false;
  bool gzip_done_ = false;
  GzipStream gzip_;
  std::string gzip_error_;
  std::uint64_t received_ = 0;
  std::size_t decoded_ = 0;
  std::uint64_t last_moved_ = 0;
  RateFloor::Clock::time_point last_move_{};
  std::string bytes_;
};

// A transport's failure in the program's words: the client library's own description when it gives one,
// else the words libcurl has for the same failure, so both platforms describe it alike.
std::string describe(const sys::HttpFailure& failure, std::string_view url, Stop stop, std::chrono::seconds window) {
  using Kind = sys::HttpFailureKind;
  if (stop == Stop::TooSlow || failure.kind == Kind::Idle) return too_slow_description(window);
  if (!failure.detail.empty()) return one_line(failure.detail);
  switch (failure.kind) {
    case Kind::BadAddress:
      return "URL using bad/illegal format or missing URL";
    case Kind::Resolve:
      return fmt::format("Could not resolve host: {}", one_line(host_of(url)));
    case Kind::Connect:
      return "Couldn't connect to server";
    case Kind::Timeout:
      return "Operation timed out";
    case Kind::Tls:
      return "SSL certificate problem: the server's certificate is not trusted";
    case Kind::BadReply:
      return "Weird server reply";
    case Kind::Broken:
      return "Failure when receiving data from the peer";
    case Kind::HeadTooLarge:
      return fmt::format("response head is larger than the limit of {} bytes", sys::kHttpHeadLimit);
    case Kind::NoClient:
      return "cannot create an HTTP client";
    case Kind::Headers:
      return "cannot build the request headers";
    case Kind::Aborted:
    case Kind::Cancelled:
    case Kind::Idle:
    case Kind::Other:
      break;
  }
  return "the exchange failed";
}

// Why a final answer's body could not be read, or nothing.
std::optional<std::string> body_failure(const std::expected<void, sys::HttpFailure>& outcome, Exchange& exchange,
                                        std::string_view url, std::chrono::seconds window) {
  switch (exchange.stop()) {
    case Stop::TooBig:
      return fmt::format("response body is larger than the limit of {} bytes", kBodyLimit);
    case Stop::BadGzip:
      return fmt::format("Error while processing content unencoding: {}", exchange.gzip_error());
    case Stop::NoGzip:
      return "cannot start gzip decoding";
    case Stop::TooSlow:
      return too_slow_description(window);
    case Stop::Cancelled:
    case Stop::None:
      break;
  }
  if (!outcome) return describe(outcome.error(), url, Stop::None, window);
  // A body that ends before its Content-Length (a 204 and a 304 have none, whatever they say).
  const auto& head = exchange.head();
  if (head.content_length && exchange.received() < *head.content_length && head.status != 204 && head.status != 304) {
    return fmt::format("transfer closed with {} bytes remaining to read", *head.content_length - exchange.received());
  }
  if (exchange.gzip_unfinished()) return "Error while processing content unencoding: unexpected end of file";
  return std::nullopt;
}

}  // namespace

std::expected<Response, Error> perform_request(sys::HttpTransport& transport, const HttpRequest& request,
                                               const HttpClock& now) {
  // Addresses come from pages: error descriptions carry them on one line, without control characters.
  const std::string shown = one_line(request.url);
  // An address without its own http or https scheme (a relative link, another scheme) is refused before
  // anything is sent, as is any other scheme a redirect names.
  if (!has_http_scheme(request.url)) {
    return std::unexpected(Error{fmt::format("{}: not an absolute http or https address", shown)});
  }
  const auto refused = [&](std::string_view cause) {
    return std::unexpected(Error{fmt::format("{}: {}", shown, cause)});
  };

  const std::string origin = origin_of(request.url);
  const std::string agent = user_agent(transport);
  RateFloor floor(request.limits.stall);
  std::string current = request.url;
  HttpMethod method = request.method;
  for (int redirects = 0;; ++redirects) {
    // Credentials go only to the origin the request was made for.
    const bool same_origin = origin_of(current) == origin;
    std::vector<sys::HttpField> fields = {{"User-Agent", agent}, {"Accept", "*/*"}, {"accept-encoding", "gzip"}};
    for (const auto& header : request.headers) {
      if (same_origin || !is_credential(header)) fields.push_back({header.name, header.value});
    }
    const bool post = method == HttpMethod::Post;
    // With an idle limit the transport's own limit is the same, so silence ends the exchange even
    // where the client cannot look at it while it waits.
    const std::chrono::seconds window =
        std::max(request.limits.idle.value_or(request.limits.stall), std::chrono::seconds{1});
    const sys::HttpExchange exchange_request{
        .method = post ? "POST" : "GET",
        .url = current,
        .headers = fields,
        .body = post ? request.body : std::string_view(),
        .connect_limit = kConnectLimit,
        .idle_limit = window,
        .stop = request.stop,
    };
    Exchange exchange(floor, request, now);
    const auto outcome = transport.exchange(exchange_request, exchange);
    if (exchange.stop() == Stop::Cancelled || (!outcome && outcome.error().kind == sys::HttpFailureKind::Cancelled)) {
      return refused("cancelled");
    }

    switch (exchange.answer()) {
      case Answer::None: {
        const std::string cause =
            outcome ? "Weird server reply" : describe(outcome.error(), current, exchange.stop(), window);
        const bool network = exchange.stop() == Stop::TooSlow || (!outcome && is_network_failure(outcome.error().kind));
        return std::unexpected(Error{.description = fmt::format("{}: {}", shown, cause),
                                     .status = 0,
                                     .kind = network ? FailureKind::Network : FailureKind::Other});
      }
      case Answer::Refused: {
        const long status = exchange.head().status;
        return std::unexpected(Error{fmt::format("{}: status code {}", shown, status), status, FailureKind::Status});
      }
      case Answer::Follow: {
        if (redirects + 1 > kMaxRedirects)
          return refused(fmt::format("more than {} redirects in a row", kMaxRedirects));
        // The Location as the server wrote it, resolved here the one way the program resolves links.
        const std::string& location = *exchange.head().location;
        if (location.find_first_not_of(" \t") == std::string::npos) {
          return refused("URL using bad/illegal format or missing URL");
        }
        const std::string next = resolve_reference(current, location);
        const std::string scheme = scheme_of(next);
        // Never from https down to plain http: what was asked for privately stays private.
        if (!has_http_scheme(next) || (scheme == "http" && scheme_of(current) == "https")) {
          return refused(fmt::format("Protocol \"{}\" not supported", one_line(scheme)));
        }
        // As browsers and libcurl do, a POST answered by 301, 302 or 303 goes on as a GET without its body.
        if (method == HttpMethod::Post && exchange.head().status <= 303) method = HttpMethod::Get;
        current = next;
        continue;
      }
      case Answer::Final:
        break;
    }

    Response response;
    response.status = exchange.head().status;
    response.final_url = final_address(current);
    response.etag = exchange.head().etag;
    response.last_modified = exchange.head().last_modified;
    if (auto failure = body_failure(outcome, exchange, current, window)) {
      Error error{fmt::format("{}: {}", one_line(response.final_url), *failure)};
      // A body cut off by a stall or a dropped connection is the network's failure too.
      if (exchange.stop() == Stop::TooSlow ||
          (exchange.stop() == Stop::None && !outcome && is_network_failure(outcome.error().kind))) {
        error.kind = FailureKind::Network;
      }
      response.body = std::unexpected(std::move(error));
    } else {
      response.body = body_to_utf8(exchange.bytes(), exchange.head().content_type);
    }
    return response;
  }
}

bool is_network_failure(sys::HttpFailureKind kind) {
  using Kind = sys::HttpFailureKind;
  return kind == Kind::Resolve || kind == Kind::Connect || kind == Kind::Timeout || kind == Kind::Idle ||
         kind == Kind::Tls || kind == Kind::Broken;
}

std::expected<Response, Error> http_get(std::string_view url, const RequestLimits& limits) {
  return http_get(url, {}, limits);
}

std::expected<Response, Error> http_get(std::string_view url, const std::vector<HttpHeader>& headers,
                                        const RequestLimits& limits) {
  HttpRequest request;
  request.url = url;
  request.headers = headers;
  request.limits = limits;
  return perform_request(sys::system_http_transport(), request);
}

std::expected<Response, Error> http_post(std::string_view url, const std::vector<HttpHeader>& headers,
                                         std::string_view body, const RequestLimits& limits) {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = url;
  request.headers = headers;
  request.body = body;
  request.limits = limits;
  return perform_request(sys::system_http_transport(), request);
}

}  // namespace pressby
