#pragma once
// A cpp-httplib server on 127.0.0.1 with a port chosen by the system, running on its own thread.
// Routes record every request they see.

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pressby::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
};

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Register routes before start(); handlers run on the server's threads.
  httplib::Server& server() { return server_; }
  // Serves a fixed body for GET `path`.
  void serve(const std::string& path, std::string body, std::string content_type = "text/html; charset=utf-8",
             int status = 200);
  void start();

  int port() const { return port_; }
  std::string origin() const;                      // http://127.0.0.1:<port>
  std::string url(const std::string& path) const;  // origin + path

  std::vector<RecordedRequest> requests() const;

 private:
  void record(const httplib::Request& request);

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace pressby::testing
