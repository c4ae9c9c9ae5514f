// Offline demo server: serves the newsletter fixtures on 127.0.0.1 and prints its origin.
#include <string>

#include "core/output.hpp"
#include "demo_site.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    pressby::print_err("usage: pressby-demo-server DATA_DIR [PORT]\n");
    return 2;
  }
  httplib::Server server;
  int port = 0;
  pressby::demo::SiteOptions options{.data_dir = argv[1],
                                     .origin = [&port] { return "http://127.0.0.1:" + std::to_string(port); }};
  pressby::demo::add_site_routes(server, options);
  if (argc >= 3) {
    port = std::stoi(argv[2]);
    if (!server.bind_to_port("127.0.0.1", port)) return 1;
  } else {
    port = server.bind_to_any_port("127.0.0.1");
  }
  if (!pressby::write_out("http://127.0.0.1:" + std::to_string(port) + "\n")) return 1;
  return server.listen_after_bind() ? 0 : 1;
}
