// Offline demo server: serves the newsletter fixtures on 127.0.0.1 and prints its origin.
#include <exception>
#include <optional>
#include <string>

#include "core/output.hpp"
#include "demo_site.hpp"

// Binds the server to the given port, or to port 0 when none is given, and adds the site's routes.
// The origin is printed only after that, so whoever reads the line finds the routes in place; then
// main blocks in wait.
int main(int argc, char** argv) {
  if (argc < 2) {
    pressby::print_err("usage: pressby-demo-server DATA_DIR [PORT]\n");
    return 2;
  }
  std::optional<pressby::testing::HttpServer> server;
  try {
    server.emplace(argc >= 3 ? std::stoi(argv[2]) : 0);
  } catch (const std::exception& error) {
    pressby::print_err(std::string(error.what()) + "\n");
    return 1;
  }
  const std::string origin = server->origin();
  pressby::demo::add_site_routes(*server, {.data_dir = argv[1], .origin = [origin] { return origin; }});
  if (!pressby::write_out(origin + "\n")) return 1;
  server->wait();
  return 0;
}
