#pragma once
// The Windows twin of raw_server.hpp: a bare TCP server on 127.0.0.1 (Winsock) that records each request
// byte for byte and answers through a callback, for the WinHTTP tests run under wine. The callback gets
// the raw request and a `send` function, so a test can also answer slowly or not at all.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pressby::testing {

class WinsockHttpServer {
 public:
  using Send = std::function<bool(std::string_view)>;
  // `answer` gets the raw request (headers and body) and writes the response through `send`; the
  // connection is closed when it returns.
  using Answer = std::function<void(const std::string& request, const Send& send)>;

  explicit WinsockHttpServer(Answer answer) : answer_(std::move(answer)) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("winsock server: WSAStartup");
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) throw std::runtime_error("winsock server: socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::closesocket(listener_);
      throw std::runtime_error("winsock server: bind");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~WinsockHttpServer() {
    stopping_.store(true);
    ::closesocket(listener_);
    thread_.join();
    WSACleanup();
  }
  WinsockHttpServer(const WinsockHttpServer&) = delete;
  WinsockHttpServer& operator=(const WinsockHttpServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopping_.load()) {
      SOCKET client = ::accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request = read_request(client);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const Send send = [client](std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
          const int n = ::send(client, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
          if (n <= 0) return false;
          done += static_cast<std::size_t>(n);
        }
        return true;
      };
      answer_(request, send);
      ::shutdown(client, SD_SEND);
      ::closesocket(client);
    }
  }

  // The head and, when Content-Length says so, the body.
  static std::string read_request(SOCKET client) {
    std::string request;
    char buffer[4096];
    std::size_t wanted = std::string::npos;
    while (wanted == std::string::npos || request.size() < wanted) {
      const int n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
      const auto head_end = request.find("\r\n\r\n");
      if (head_end == std::string::npos || wanted != std::string::npos) continue;
      wanted = head_end + 4;
      std::string head = request.substr(0, head_end);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
        wanted += std::stoul(head.substr(at + 17));
      }
    }
    return request;
  }

  Answer answer_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace pressby::testing
