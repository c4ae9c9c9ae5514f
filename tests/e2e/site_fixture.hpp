#pragma once
// The offline newsletter site on a loopback server, and the environment that points pressby at it.

#include <sys/stat.h>

#include <string>

#include "demo_site.hpp"
#include "support/http_server.hpp"
#include "support/process.hpp"
#include "support/pty_session.hpp"
#include "support/scoped.hpp"

namespace pressby::testing {

class SiteFixture {
 public:
  // `summarize_endpoint`: the summary service still offers /summarize (otherwise it answers 404
  // there and serves only /v2/chat, as Cohere does for new accounts).
  explicit SiteFixture(bool summarize_endpoint = false) {
    demo::add_site_routes(server_, {.data_dir = std::string(PRESSBY_TEST_DATA) + "/site",
                                    .origin = [this] { return server_.origin(); },
                                    .summarize_endpoint = summarize_endpoint});
    // An archive whose first entry has no link element: a fatal stop of the scrape.
    server_.serve("/broken/issues", "<div class=\"issue\">no link here</div>");
    home_.write(".config/pressby.json", "{\"cohere_token\": \"demo-token\"}");
    browser_log_ = home_.path() + "/browser.log";
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + browser_log_ + "'\n";
    browser_ = home_.write("browser.sh", script);
    ::chmod(browser_.c_str(), 0755);
  }

  std::string origin() const { return server_.origin(); }
  HttpServer& server() { return server_; }

  // Environment for the binary: every site on loopback, a HOME with a token, a recording browser.
  EnvOverrides env(EnvOverrides extra = {}) const {
    EnvOverrides vars;
    for (auto& [name, value] : demo::site_variables(server_.origin())) vars[name] = value;
    vars["HOME"] = home_.path();
    vars["BROWSER"] = browser_;
    vars["NO_COLOR"] = std::nullopt;
    vars["CLICOLOR"] = std::nullopt;
    vars["CLICOLOR_FORCE"] = std::nullopt;
    vars["WT_SESSION"] = std::nullopt;
    for (auto& [name, value] : extra) vars[name] = value;
    return vars;
  }

  // Every link the recording browser was given, one per line. The program starts the browser
  // without waiting for it, so its first line may come after the program ended: it is waited for
  // (with a deadline) before the log is read.
  std::string browser_log() const {
    wait_for_file(browser_log_, "\n");
    try {
      return read_file(browser_log_);
    } catch (...) {
      return "";
    }
  }

  const std::string& home() const { return home_.path(); }
  const TempDir& home_dir() const { return home_; }

  // "METHOD /path" of every request to the summary service, in order.
  std::vector<std::string> summary_requests() const {
    std::vector<std::string> seen;
    for (const auto& request : server_.requests()) {
      if (request.method == "POST") seen.push_back(request.method + " " + request.path);
    }
    return seen;
  }

 private:
  HttpServer server_;
  TempDir home_;
  std::string browser_log_;
  std::string browser_;
};

}  // namespace pressby::testing
