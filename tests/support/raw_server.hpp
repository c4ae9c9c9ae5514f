#pragma once
// A bare TCP server on 127.0.0.1 that records each request byte for byte and answers with fixed
// bytes, for checks that an HTTP library would hide: header order and spelling, truncated bodies.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/eintr.hpp"

namespace pressby::testing {

class RawHttpServer {
 public:
  // `answer` gets the raw request (headers and body) and returns the raw response bytes; the
  // connection is closed after they are written.
  explicit RawHttpServer(std::function<std::string(const std::string&)> answer) : answer_(std::move(answer)) {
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
      std::string request = read_request(client);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      std::string response = answer_(request);
      std::size_t done = 0;
      while (done < response.size()) {
        ssize_t n = retry_on_eintr(
            [&] { return ::send(client, response.data() + done, response.size() - done, MSG_NOSIGNAL); });
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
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

  std::function<std::string(const std::string&)> answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> started_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace pressby::testing
