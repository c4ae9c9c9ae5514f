#include "support/loopback_server.hpp"

#include <chrono>
#include <stdexcept>

namespace pressby::testing {

LoopbackServer::LoopbackServer() {
  server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    record(request);
    // Unhandled lets normal routing go on, so requests are recorded whether or not a route
    // matches.
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

LoopbackServer::~LoopbackServer() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::serve(const std::string& path, std::string body, std::string content_type, int status) {
  server_.Get(path, [body = std::move(body), content_type = std::move(content_type), status](
                        const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, content_type);
  });
}

void LoopbackServer::start() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Waits up to about a second (500 times 2 ms) for the thread to start listening.
  for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::string LoopbackServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string LoopbackServer::url(const std::string& path) const { return origin() + path; }

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::record(const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back({request.method, request.path, request.body, request.headers});
}

}  // namespace pressby::testing
