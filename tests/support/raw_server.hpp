#pragma once
// A bare TCP server on 127.0.0.1 that records each request byte for byte and answers with fixed
// bytes, for checks that an HTTP library would hide: header order and spelling, truncated bodies.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/eintr.hpp"

namespace pressby::testing {

class RawHttpServer {
 public:
  // `answer` gets the raw request (headers and body) and returns the raw response bytes; the
  // connection is closed after they are written.
  // Writes one piece of the response at once; false once the client has gone.
  using Send = std::function<bool(std::string_view)>;
  // Waits at most `limit` for the client to close its end; true when it did.
  using AwaitClose = std::function<bool(std::chrono::milliseconds limit)>;
  // `answer` writes the response itself, in as many pieces as it likes (a stream, a trickle, silence).
  using Streamed = std::function<void(const std::string& request, const Send&, const AwaitClose&)>;

  explicit RawHttpServer(std::function<std::string(const std::string&)> answer)
      : RawHttpServer(Streamed([answer = std::move(answer)](const std::string& request, const Send& send,
                                                            const AwaitClose&) { send(answer(request)); })) {}

  explicit RawHttpServer(Streamed answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("raw server: socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(listener_);
      throw std::runtime_error("raw server: bind");
    }
    port_ = ntohs(address.sin_port);
    // The constructor returns once the thread waits in accept: a test that forks right after it then
    // never copies a thread caught half-started (holding the allocator's or a sanitizer's locks).
    thread_ = std::thread([this] {
      started_.store(true);
      serve();
    });
    while (!started_.load()) std::this_thread::yield();
  }
  ~RawHttpServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    for (;;) {
      int client = retry_on_eintr([&] { return ::accept(listener_, nullptr, nullptr); });
      if (client < 0) return;
      // Each piece leaves at once, as written, so a stream arrives in the pieces the test chose.
      int on = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::string request = read_request(client);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const Send send = [client](std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
          ssize_t n =
              retry_on_eintr([&] { return ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL); });
          if (n <= 0) return false;
          done += static_cast<std::size_t>(n);
        }
        return true;
      };
      const AwaitClose await_close = [client](std::chrono::milliseconds limit) {
        pollfd watch{client, POLLIN, 0};
        if (retry_on_eintr([&] { return ::poll(&watch, 1, static_cast<int>(limit.count())); }) <= 0) return false;
        char byte = 0;
        return retry_on_eintr([&] { return ::recv(client, &byte, 1, MSG_PEEK); }) <= 0;
      };
      answer_(request, send, await_close);
      ::close(client);
    }
  }

  static std::string read_request(int client) {
    std::string data;
    char buffer[4096];
    std::size_t header_end = std::string::npos;
    std::size_t wanted = 0;
    for (;;) {
      if (header_end != std::string::npos && data.size() >= header_end + 4 + wanted) break;
      ssize_t n = retry_on_eintr([&] { return ::recv(client, buffer, sizeof buffer, 0); });
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      if (header_end == std::string::npos) {
        header_end = data.find("\r\n\r\n");
        if (header_end != std::string::npos) {
          auto at = data.find("Content-Length: ");
          if (at != std::string::npos && at < header_end) wanted = std::strtoul(data.c_str() + at + 16, nullptr, 10);
        }
      }
    }
    return data;
  }

  Streamed answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> started_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace pressby::testing
