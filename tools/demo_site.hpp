#pragma once
// The offline newsletter site used by the demo and the end-to-end tests: the six newsletters under
// /<lang>/, story pages under /story/, stand-ins for outside links under /ext/, a summary service, and an
// OpenAI-compatible chat server under /v1 (with a slow one, which never answers, under /slow/v1).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/http_server.hpp"

namespace pressby::demo {

struct SiteOptions {
  std::string data_dir;                 // the site fixtures (tests/data/site)
  std::function<std::string()> origin;  // http://127.0.0.1:<port>, known once the server is bound
  std::string token = "demo-token";     // the bearer token the summary service accepts
  // The summary service answers /v2/chat; /summarize answers 404 (the endpoint is gone, as at Cohere
  // for new accounts) unless this is set.
  bool summarize_endpoint = false;
};

void add_site_routes(testing::HttpServer& server, const SiteOptions& options);

// PRESSBY_SITE_<LANG> for every newsletter, pointing at `origin`.
std::vector<std::pair<std::string, std::string>> site_variables(const std::string& origin);

}  // namespace pressby::demo
