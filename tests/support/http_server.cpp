#include "support/http_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/eintr.hpp"
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>

#include "base/ascii.hpp"

namespace pressby::testing {
namespace {

// The few socket calls the server makes, on each platform.
#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;

// Winsock counts its startups, so each successful call is paired with one stop_sockets(), on the
// failure paths of listen() too.
void start_sockets() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("http server: WSAStartup");
}
void stop_sockets() { WSACleanup(); }
void close_socket(Socket s) { ::closesocket(s); }
// Wakes a thread blocked in accept on `listener`: on Winsock only closing it does.
void stop_listening(Socket listener) { ::closesocket(listener); }
// Nothing is left to close: stop_listening() already closed the handle, and by now its value may
// belong to another socket.
void release_listener(Socket) {}
void shutdown_both(Socket s) { ::shutdown(s, SD_BOTH); }
void shutdown_send(Socket s) { ::shutdown(s, SD_SEND); }
// Winsock takes the length as an int, so a piece is capped at 1 MiB; send_all() loops over the
// rest.
long send_some(Socket s, const char* data, std::size_t size) {
  return ::send(s, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
}
long receive_some(Socket s, char* data, std::size_t size, bool peek) {
  return ::recv(s, data, static_cast<int>(size), peek ? MSG_PEEK : 0);
}
// 1: readable (data or end), 0: nothing within `ms`, -1: error.
int wait_readable(Socket s, int ms) {
  WSAPOLLFD watch{};
  watch.fd = s;
  watch.events = POLLRDNORM;
  const int n = ::WSAPoll(&watch, 1, ms);
  return n < 0 ? -1 : n;
}
using AddressLength = int;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;

void start_sockets() {}
void stop_sockets() {}
void close_socket(Socket s) { ::close(s); }
// Wakes a thread blocked in accept on `listener`; the descriptor is closed once that thread is joined.
void stop_listening(Socket listener) { ::shutdown(listener, SHUT_RDWR); }
// Closing any earlier would free the descriptor number for reuse while the acceptor could still
// pass it to accept.
void release_listener(Socket listener) { ::close(listener); }
void shutdown_both(Socket s) { ::shutdown(s, SHUT_RDWR); }
void shutdown_send(Socket s) { ::shutdown(s, SHUT_WR); }
// MSG_NOSIGNAL turns a write to a client that has gone into an error return; the default SIGPIPE
// would end the whole test program.
long send_some(Socket s, const char* data, std::size_t size) {
  return retry_on_eintr([&] { return ::send(s, data, size, MSG_NOSIGNAL); });
}
long receive_some(Socket s, char* data, std::size_t size, bool peek) {
  return retry_on_eintr([&] { return ::recv(s, data, size, peek ? MSG_PEEK : 0); });
}
int wait_readable(Socket s, int ms) {
  pollfd watch{s, POLLIN, 0};
  const int n = retry_on_eintr([&] { return ::poll(&watch, 1, ms); });
  return n < 0 ? -1 : n;
}
using AddressLength = socklen_t;
#endif

// How long a wait on a connection sleeps before it looks at the stop flag again.
constexpr int kSliceMs = 50;

// Turns each %XX into its byte: in "a%20b" the '%' at 1 yields character 32 and the scan goes on
// at 'b'. An incomplete or non-hex escape such as a final "%4" is copied as it stands, and so is
// '+'.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && base::is_ascii_hex_digit(text[i + 1]) &&
        base::is_ascii_hex_digit(text[i + 2])) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The request line and headers of `raw` (which may be cut short or not HTTP at all).
RecordedRequest parse_request(std::string raw) {
  RecordedRequest request;
  const std::size_t head_end = raw.find("\r\n\r\n");
  // Without a blank line head_end is npos, so the whole text counts as the head and the body stays
  // empty.
  const std::string_view head = std::string_view(raw).substr(0, head_end);
  if (head_end != std::string::npos) request.body = raw.substr(head_end + 4);
  std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const std::size_t first_space = line.find(' ');
  request.method = std::string(line.substr(0, first_space));
  if (first_space != std::string_view::npos) {
    const std::string_view rest = line.substr(first_space + 1);
    const std::string_view target = rest.substr(0, rest.find(' '));
    // The query is split off before decoding, so an encoded "%3F" stays part of the path.
    const std::size_t question = target.find('?');
    request.path = percent_decoded(target.substr(0, question));
    if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  }
  // line_end is the CRLF before the next header. For "GET / HTTP/1.1\r\nHost: a" it is 14, the
  // header starts at 16, and the search from there gives npos, so the rest is taken and the loop
  // ends. It has already moved on when a line without a colon is skipped.
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view header =
        head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = header.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
  }
  // Moved last, because head, line and the other views point into this string.
  request.raw = std::move(raw);
  return request;
}

const char* reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Frames a piece as its size in hex, CRLF, the bytes, CRLF: 26 bytes start with "1a\r\n". An empty
// piece would give "0\r\n\r\n", which ends a chunked body, so callers must keep it out.
std::string chunk_of(std::string_view piece) {
  char size[32];
  const int length = std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  std::string out(size, static_cast<std::size_t>(length));
  out.append(piece);
  out += "\r\n";
  return out;
}

// Without `pattern` the path is compared literally; with it, the regular expression decides.
struct Route {
  std::string method;
  std::string path;  // an exact path, or the source of `pattern`
  std::optional<std::regex> pattern;
  HttpServer::Handler handler;
};

// `socket` and `done` change under the state's mutex. `done` is the serving thread's last write,
// after which joining it is quick.
struct Connection {
  Socket socket = kNoSocket;  // kNoSocket once closed
  std::thread thread;
  bool done = false;
};

}  // namespace

// Both names are lowered for the comparison. A header sent with an empty value looks the same as a
// missing one.
std::string RecordedRequest::header(std::string_view name) const {
  const std::string wanted = base::ascii_lowered(name);
  for (const auto& [key, value] : headers) {
    if (base::ascii_lowered(key) == wanted) return value;
  }
  return "";
}

void Reply::set_content(std::string content, std::string type) {
  body = std::move(content);
  content_type = std::move(type);
}

void Reply::set_header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }

// A writer takes precedence over `body` when the answer is written, even if set_content() is
// called afterwards.
void Reply::stream(std::string type, std::function<void(const Send&)> write) {
  content_type = std::move(type);
  writer = std::move(write);
}

// `raw` is set before listen() starts the acceptor and stays unchanged from then on, so the
// threads read it without the lock. The two flags are atomic for the same lock-free reading.
struct HttpServer::State {
  Socket listener = kNoSocket;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<bool> started{false};
  std::thread acceptor;
  std::optional<Streamed> raw;  // raw mode

  mutable std::mutex mutex;  // guards what follows
  std::vector<Route> routes;
  std::vector<RecordedRequest> requests;
  // A list, because each serving thread holds a reference to its element: adding others or
  // splicing it into another list leaves its address unchanged.
  std::list<Connection> connections;

  // Each failure undoes the earlier steps before throwing, since the destructor does not run for a
  // server whose constructor threw.
  void listen(int wanted_port) {
    start_sockets();
    listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == kNoSocket) {
      stop_sockets();
      throw std::runtime_error("http server: socket");
    }
#ifndef _WIN32
    // A port asked for by number (the demo keeps its site's port between runs) is taken again while the
    // last run's connections linger in TIME_WAIT; Linux allows it only when both servers set the option,
    // so every server does. Windows' option of that name means something else.
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(wanted_port));
    AddressLength length = sizeof address;
    // For port 0 the system picks one at bind, and getsockname writes it back into `address`, from
    // where `port` is read.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      close_socket(listener);
      stop_sockets();
      throw std::runtime_error("http server: cannot listen on 127.0.0.1:" + std::to_string(wanted_port));
    }
    port = ntohs(address.sin_port);
    // The constructor returns once the thread runs: a test that forks right after it then never copies
    // a thread caught half-started (holding the allocator's or a sanitizer's locks).
    acceptor = std::thread([this] {
      started.store(true);
      accept_loop();
    });
    while (!started.load()) std::this_thread::yield();
  }

  // The order matters: the flag goes first so that the acceptor takes its failed accept as the
  // end, and the acceptor is joined before the connections are collected so that no new one can
  // appear.
  void stop() {
    stopping.store(true);
    stop_listening(listener);
    if (acceptor.joinable()) acceptor.join();
    std::list<Connection> open;
    {
      std::lock_guard lock(mutex);
      for (auto& connection : connections) {
        // This wakes a thread blocked on its client but leaves the closing to that thread. The
        // check skips sockets already closed, whose numbers may be in use elsewhere.
        if (connection.socket != kNoSocket) shutdown_both(connection.socket);
      }
      open.splice(open.end(), connections);
    }
    // Joined without the lock, because serve() needs it to finish. A handler has to return once
    // its send fails, or this waits for it.
    for (auto& connection : open) connection.thread.join();
    release_listener(listener);
    stop_sockets();
  }

  void accept_loop() {
    while (!stopping.load()) {
      const Socket client = ::accept(listener, nullptr, nullptr);
      if (client == kNoSocket) {
        // A failed accept ends the loop only during a stop; otherwise the next one is tried.
        if (stopping.load()) return;
        continue;
      }
      // Ended threads are collected when a new connection arrives; those left at the end are
      // joined by stop().
      std::list<Connection> finished;
      {
        std::lock_guard lock(mutex);
        for (auto it = connections.begin(); it != connections.end();) {
          // Taken before the splice, after which `it` belongs to the other list.
          auto next = std::next(it);
          if (it->done) finished.splice(finished.end(), connections, it);
          it = next;
        }
        auto& connection = connections.emplace_back();
        connection.socket = client;
        connection.thread = std::thread([this, &connection, client] { serve(connection, client); });
      }
      // Threads that have ended no longer take the lock: they are joined outside it.
      for (auto& old : finished) old.thread.join();
    }
  }

  // One send may take only part of the bytes, so the loop drops what went out and repeats. False
  // means that the answer was cut short.
  bool send_all(Socket client, std::string_view bytes) const {
    while (!bytes.empty()) {
      if (stopping.load()) return false;
      const long n = send_some(client, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // True when the client closed its end within `limit` (or the server is stopping).
  bool await_close(Socket client, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (stopping.load()) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // Waits in slices so that a stop is noticed soon: a limit of 120 ms becomes waits of about
      // 50, 50 and 20 ms.
      const int ready = wait_readable(client, static_cast<int>(std::min<long long>(left.count(), kSliceMs)));
      if (ready < 0) return true;
      if (ready == 0) continue;
      char byte = 0;
      // Readable means either data or the end of the stream. Peeking one byte tells them apart
      // without consuming it; an error counts as closed.
      return receive_some(client, &byte, 1, true) <= 0;
    }
  }

  // The head and, when Content-Length says so, the body; less when the client stops sending.
  std::string read_request(Socket client) const {
    std::string data;
    char buffer[4096];
    std::size_t head_end = std::string::npos;
    std::size_t wanted = 0;
    // Reads until the blank line is found, then until the body is complete: with head_end 60 and a
    // length of 10 it stops at 74 bytes. Without Content-Length only body bytes that came along
    // with the head are kept.
    while (head_end == std::string::npos || data.size() < head_end + 4 + wanted) {
      if (stopping.load()) break;
      const int ready = wait_readable(client, kSliceMs);
      if (ready < 0) break;
      if (ready == 0) continue;
      const long n = receive_some(client, buffer, sizeof buffer, false);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      if (head_end == std::string::npos) {
        // Searches all the data again, since the blank line may be split between two reads.
        head_end = data.find("\r\n\r\n");
        if (head_end == std::string::npos) continue;
        const std::string head = base::ascii_lowered(std::string_view(data).substr(0, head_end));
        // The leading CRLF ties the match to the start of a line, so "x-content-length:" does not
        // count. The searched text is 17 characters long, hence the offset to the value; strtoul
        // skips the spaces before the number.
        if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
          wanted = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        }
      }
    }
    return data;
  }

  void serve(Connection& connection, Socket client) {
#ifndef _WIN32
    // Each piece leaves at once, as written, so a stream arrives in the pieces the test chose.
    int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
#else
    BOOL on = TRUE;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
#endif
    RecordedRequest request = parse_request(read_request(client));
    std::optional<Route> route;
    // A connection closed before it sent anything is no request.
    const bool asked = !request.raw.empty();
    {
      // The route is copied out so that its handler can run without the lock while others are
      // added. Matching comes before recording, so the recorded copy has its captures, and
      // recording comes before answering, so a client that has its answer finds its request in the
      // list.
      std::lock_guard lock(mutex);
      if (!raw) route = find_route(request);
      if (asked) requests.push_back(request);
    }
    const Send send = [this, client](std::string_view bytes) { return send_all(client, bytes); };
    // The raw handler is called even when the client sent nothing, with an empty request.
    if (raw) {
      const AwaitClose wait_close = [this, client](std::chrono::milliseconds limit) {
        return await_close(client, limit);
      };
      (*raw)(request.raw, send, wait_close);
    } else if (asked) {
      answer(request, route, send);
    }
    // Closing and clearing the socket under one lock keeps stop() from shutting down a number that
    // has since been reused.
    std::lock_guard lock(mutex);
    shutdown_send(client);
    close_socket(client);
    connection.socket = kNoSocket;
    connection.done = true;
  }

  // Fills in the captures of the route that matches.
  std::optional<Route> find_route(RecordedRequest& request) const {
    // The caller holds the lock. Routes are tried in the order added, and methods must be equal as
    // spelled, so HEAD does not fall back to GET.
    for (const auto& route : routes) {
      if (route.method != request.method) continue;
      if (!route.pattern) {
        if (route.path != request.path) continue;
        request.matches = {request.path};
        return route;
      }
      std::smatch match;
      if (!std::regex_match(request.path, match, *route.pattern)) continue;
      request.matches.clear();
      // A group that took no part in the match gives an empty string, so the later captures keep
      // their positions.
      for (const auto& capture : match) request.matches.push_back(capture.str());
      return route;
    }
    return std::nullopt;
  }

  void answer(const RecordedRequest& request, const std::optional<Route>& route, const Send& send) const {
    Reply reply;
    if (route) {
      // Runs on the connection's thread without the lock, so handlers can run at the same time and
      // must guard what they share. An exception must not leave the handler: nothing on this
      // thread catches it.
      route->handler(request, reply);
    } else {
      reply.status = 404;
      reply.set_content("not found", "text/plain");
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "Content-Type: " + reply.content_type + "\r\n";
    if (reply.writer) {
      head += "Transfer-Encoding: chunked\r\n";
    } else {
      head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    if (!reply.writer) {
      // For HEAD the Content-Length still tells the size of the body that is left out.
      send(head + (request.method == "HEAD" ? std::string() : reply.body));
      return;
    }
    if (!send(head)) return;
    bool open = true;
    reply.writer([&](std::string_view piece) {
      if (piece.empty()) return open;  // an empty chunk would end the answer
      // Once a send has failed, `open` stays false and later pieces are dropped. "hello" goes out
      // as "5\r\nhello\r\n".
      open = open && send(chunk_of(piece));
      return open;
    });
    // The zero-size chunk marks a complete answer.
    if (open) send("0\r\n\r\n");
  }
};

HttpServer::HttpServer(int port) : state_(std::make_unique<State>()) { state_->listen(port); }

HttpServer::HttpServer(Streamed answer) : state_(std::make_unique<State>()) {
  // Must come before listen(), which starts the thread that serves connections.
  state_->raw = std::move(answer);
  state_->listen(0);
}

HttpServer::HttpServer(Fixed answer)
    : HttpServer(Streamed([answer = std::move(answer)](const std::string& request, const Send& send,
                                                       const AwaitClose&) { send(answer(request)); })) {}

HttpServer::~HttpServer() { state_->stop(); }

void HttpServer::add_route(std::string method, std::string pattern, bool exact, Handler handler) {
  Route route{std::move(method), std::move(pattern), std::nullopt, std::move(handler)};
  // Compiled from route.path, since `pattern` has been moved from. An invalid expression throws
  // here, before the route is added.
  if (!exact) route.pattern.emplace(route.path);
  std::lock_guard lock(state_->mutex);
  state_->routes.push_back(std::move(route));
}

void HttpServer::get(std::string pattern, Handler handler) {
  add_route("GET", std::move(pattern), false, std::move(handler));
}

void HttpServer::post(std::string pattern, Handler handler) {
  add_route("POST", std::move(pattern), false, std::move(handler));
}

void HttpServer::serve(std::string path, std::string body, std::string content_type, int status) {
  add_route(
      "GET", std::move(path), true,
      [body = std::move(body), content_type = std::move(content_type), status](const RecordedRequest&, Reply& reply) {
        reply.status = status;
        // The handler may run many times, so it copies the body and keeps its own.
        reply.set_content(body, content_type);
      });
}

int HttpServer::port() const { return state_->port; }

std::string HttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

std::string HttpServer::url(const std::string& path) const { return origin() + path; }

// Returns a copy, which the caller can read while other connections add requests.
std::vector<RecordedRequest> HttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

void HttpServer::wait() {
  // The same check in stop() keeps the thread from being joined twice when the server is destroyed
  // after this returns.
  if (state_->acceptor.joinable()) state_->acceptor.join();
}

}  // namespace pressby::testing
