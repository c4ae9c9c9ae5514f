// pressby-scrape reads pages from files and standard input and never fetches one. It is linked with this
// transport instead of the system's, so its process does not load the HTTP client and the TLS stack
// behind it (about thirty shared libraries, most of the cost of starting it) for nothing. The linker
// takes the first definition it sees, so the system transport's object is never pulled in.

#include "sys/http_transport.hpp"

namespace pressby::sys {

namespace {

class OfflineTransport final : public HttpTransport {
 public:
  std::string client_name() const override { return "offline"; }
  std::expected<void, HttpFailure> exchange(const HttpExchange&, HttpObserver&) override {
    return std::unexpected(HttpFailure{HttpFailureKind::NoClient, "this program fetches nothing"});
  }
};

}  // namespace

HttpTransport& system_http_transport() {
  static OfflineTransport transport;
  return transport;
}

}  // namespace pressby::sys
