#pragma once
// One HTTP exchange on the system's client (libcurl on POSIX, WinHTTP on Windows): a request sent and its
// answer handed over as it arrives. A transport follows no redirect, decodes no content encoding, keeps no
// limit but the two it is given and has no words of its own: redirects, credentials, body limits, gzip,
// the rate floor, character sets and every description are the policy's, in net/fetch.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace pressby::sys {

struct HttpField {
  std::string name;
  std::string value;  // may be empty: the header is then sent with nothing after its colon
};

struct HttpExchange {
  std::string_view method;  // "GET" or "POST"
  std::string_view url;     // an absolute http or https address; a fragment is not sent
  // Sent in this order, after the Host header; no header of the client's own is added beyond Host,
  // Content-Length for a body and the framing it needs (no Accept-Encoding, no cookie, no Expect).
  std::span<const HttpField> headers;
  std::string_view body;  // the request body of a POST, sent as it is
  std::chrono::seconds connect_limit{30};
  // Once connected, this long without a byte moved either way ends the exchange (HttpFailureKind::Idle),
  // and the whole head of the answer must have arrived within it (header bytes are no progress).
  std::chrono::seconds idle_limit{60};
  // A stop requested from any thread ends the exchange at once (HttpFailureKind::Cancelled), a wait
  // for a silent server included.
  std::stop_token stop;
};

// The most bytes the heads of one exchange's answers may take, status lines and blank lines included: a
// server that sends header lines without end is cut off here (HttpFailureKind::HeadTooLarge).
inline constexpr std::uint64_t kHttpHeadLimit = 300 * 1024;

// The head of the final answer of one exchange (informational 1xx answers are passed over).
struct HttpHead {
  long status = 0;
  // The Location header as the server sent it, blanks around it dropped: resolving it is the policy's.
  // Nothing when there is no Location header.
  std::optional<std::string> location;
  std::string content_type;      // empty when there is none
  std::string content_encoding;  // empty when there is none
  std::optional<std::uint64_t> content_length;
  // The validators a later request can send back to ask whether the page changed (If-None-Match,
  // If-Modified-Since); empty when the answer has none.
  std::string etag;
  std::string last_modified;
};

// What the exchange tells its caller while it runs, on the calling thread. Any of the calls that
// returns false ends the exchange at once (HttpFailureKind::Aborted): nothing more is read.
class HttpObserver {
 public:
  virtual ~HttpObserver() = default;
  // The connection is made and the request is about to be sent.
  virtual void on_connected() = 0;
  // `moved`: the body bytes sent and received so far, together. Asked whenever they change and, where
  // the client can, about once a second while nothing moves.
  virtual bool on_progress(std::uint64_t moved) = 0;
  // The head of the answer, before any of its body is read.
  virtual bool on_head(const HttpHead& head) = 0;
  // The next piece of the body as it came over the wire (still gzip when so encoded).
  virtual bool on_body(std::string_view chunk) = 0;
};

enum class HttpFailureKind {
  Aborted,       // the observer ended it
  Cancelled,     // the exchange's stop token asked it to end
  Idle,          // nothing moved for the idle limit once connected
  BadAddress,    // the client could not read the address
  Resolve,       // the host name did not resolve
  Connect,       // the connection could not be made
  Timeout,       // connecting took longer than its limit
  Tls,           // the TLS handshake failed or the certificate is not trusted
  BadReply,      // the answer is not HTTP
  HeadTooLarge,  // the answer's head grew past kHttpHeadLimit
  Broken,        // the connection broke or closed before the answer was complete
  NoClient,      // the client could not be created
  Headers,       // the request headers could not be built
  Other,
};

struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::Other;
  // The client library's own description, when it gives one (libcurl's error text, the system's
  // message); empty when the kind says it all.
  std::string detail;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // The client's name and version for the User-Agent header ("libcurl/7.88.1", "WinHTTP").
  virtual std::string client_name() const = 0;
  // One exchange on a fresh client: no connection, cookie or cache is shared with another. No proxy;
  // TLS certificates are checked against the system's trusted roots.
  virtual std::expected<void, HttpFailure> exchange(const HttpExchange& exchange, HttpObserver& observer) = 0;
};

// The system's transport, for the whole run (it keeps no state between exchanges).
HttpTransport& system_http_transport();

}  // namespace pressby::sys
