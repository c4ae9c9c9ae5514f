#pragma once
// An HTTP server on 127.0.0.1 for the tests and the offline demo site, on POSIX sockets or Winsock.
// It listens once constructed (a port chosen by the system unless one is given), answers each
// connection on a thread of its own, so that a slow or endless answer holds up no other request, and
// closes every connection after its answer. Every request is recorded, parsed and byte for byte.
//
// Two ways to answer:
//   - routes: a method and a path pattern (a regular expression over the whole path, without the query;
//     `serve` takes a path as it is), a handler that fills a Reply or streams it in chunks;
//   - raw: one handler gets every request's bytes and writes the answer's bytes itself, for what an
//     HTTP library would hide or refuse to send (header spelling, truncated bodies, silence).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pressby::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string path;    // percent-decoded, without the query
  std::string query;   // after the '?', as sent
  HeaderList headers;  // in the order sent, names as spelled
  std::string body;
  std::string raw;                   // the request as received: head and body
  std::vector<std::string> matches;  // the route's captures; [0] is the whole path

  // The first value of header `name` (any case), "" when there is none.
  std::string header(std::string_view name) const;
};

// Writes one piece of an answer at once; false once the client has gone or the server is stopping.
using Send = std::function<bool(std::string_view)>;
// Waits at most `limit` for the client to close its end; true when it did (or the server is stopping).
using AwaitClose = std::function<bool(std::chrono::milliseconds limit)>;

struct Reply {
  int status = 200;
  HeaderList headers;  // besides Content-Type, Content-Length and Connection, which the server writes
  std::string content_type = "text/plain";
  std::string body;
  // When set, the body is this writer's pieces, each sent at once as one chunk of a chunked answer.
  std::function<void(const Send&)> writer;

  void set_content(std::string content, std::string type);
  void set_header(std::string name, std::string value);
  // A chunked answer: `write` sends the pieces and returns when it is done (or `send` said false).
  void stream(std::string type, std::function<void(const Send&)> write);
};

class HttpServer {
 public:
  using Send = testing::Send;
  using AwaitClose = testing::AwaitClose;
  using Handler = std::function<void(const RecordedRequest&, Reply&)>;
  // Gets the raw request and writes the whole raw answer, in as many pieces as it likes.
  using Streamed = std::function<void(const std::string& request, const Send&, const AwaitClose&)>;
  // Gets the raw request and returns the raw answer.
  using Fixed = std::function<std::string(const std::string& request)>;

  // Routes mode; `port` 0 lets the system choose. Throws std::runtime_error when it cannot listen.
  explicit HttpServer(int port = 0);
  // Raw mode.
  explicit HttpServer(Streamed answer);
  explicit HttpServer(Fixed answer);
  // Stops answering: sends start failing, waits end, every connection is closed and its thread joined.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Routes may be added at any time; the first added that matches answers. No match answers 404.
  void get(std::string pattern, Handler handler);
  void post(std::string pattern, Handler handler);
  // A fixed answer to GET `path` (matched exactly).
  void serve(std::string path, std::string body, std::string content_type = "text/html; charset=utf-8",
             int status = 200);

  int port() const;
  std::string origin() const;                      // http://127.0.0.1:<port>
  std::string url(const std::string& path) const;  // origin + path
  std::vector<RecordedRequest> requests() const;

  // Blocks until the server stops listening (for a program that only serves).
  void wait();

 private:
  struct State;
  void add_route(std::string method, std::string pattern, bool exact, Handler handler);
  std::unique_ptr<State> state_;
};

}  // namespace pressby::testing
