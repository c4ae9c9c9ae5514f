/*
 * Serves the newsletter site from fixture files and imitates the summary services with text cut
 * from the request. Page routes turn the request path into a file name under data_dir, read that
 * file on each request and rewrite its links to lead back to this server. The summary routes pull
 * text out of a JSON body and return its first lines in the shape of each API, whole or as a
 * stream. Handlers that need the options keep their own copy and call origin while serving, so
 * routes can be added before the origin is known.
 */
#include "demo_site.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace pressby::demo {
namespace {

using testing::Reply;
using Request = testing::RecordedRequest;

// A file that cannot be opened gives nullopt, which callers turn into a 404 or a fallback page; an
// empty file gives an empty string.
std::optional<std::string> read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Points the links of a page at this server: the real Rust site, other outside sites (under /ext/),
// and the {{ORIGIN}} placeholder of the hand-written fixtures.
std::string localise(std::string page, const std::string& origin) {
  replace_all(page, "https://this-week-in-rust.org", "{{ORIGIN}}/rust");
  // Matches only quoted href attributes, so other addresses in a page or feed, such as image
  // sources, stay as they are.
  static const std::regex outside(R"re(href=(["'])https?://)re");
  page = std::regex_replace(page, outside, "href=$1{{ORIGIN}}/ext/");
  replace_all(page, "{{ORIGIN}}", origin);
  return page;
}

// `relative` is joined to data_dir as it stands, so the route patterns decide what it can hold:
// they capture digits or [a-z0-9-]+, with no dot or slash. A new route should keep to that.
void send_page(testing::Reply& response, const SiteOptions& options, const std::string& relative,
               const std::string& type = "text/html; charset=utf-8") {
  auto page = read(options.data_dir + "/" + relative);
  if (!page) {
    response.status = 404;
    response.set_content("not found", "text/plain");
    return;
  }
  response.set_content(localise(std::move(*page), options.origin()), type);
}

// Where the newsletters' own redirects in their feeds (/link/N/rss, /link/N/feed) lead.
std::string link_target(const std::string& number) {
  static const std::vector<std::string> stories = {"article", "debounce", "article",  "article", "gopher",
                                                   "gopher",  "article",  "debounce", "pandas"};
  // Three digits or more count as 0, which also keeps stoul from throwing on a huge number. So 2
  // gives debounce, 9 gives pandas, and 0, 10 or 123 give missing.
  const std::size_t n = number.size() < 3 ? std::stoul(number) : 0;
  return n >= 1 && n <= stories.size() ? stories[n - 1] : "missing";
}

std::string summary_of(const std::string& text) {
  // A stand-in summary: the first three non-empty lines as bullets.
  std::string out;
  std::istringstream lines(text);
  int count = 0;
  // The count is tested before getline, so reading stops after the third bullet. Lines left empty
  // by the trimming do not count: "a", an empty line and "b" give two bullets.
  for (std::string line; count < 3 && std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    if (line.size() > 90) line = line.substr(0, 87) + "...";
    // The line break goes before each bullet but the first, so the summary does not end in one.
    out += (count ? "\n- " : "- ") + line;
    ++count;
  }
  return count ? out : "- (nothing to summarise)";
}

// The content of the last user message of a chat request.
std::string last_user_message(const std::string& request_body) {
  // With exceptions off, a malformed body parses to a discarded value that is not an object, so
  // the result is an empty text rather than an error.
  auto body = nlohmann::json::parse(request_body, nullptr, false);
  std::string text;
  if (body.is_object() && body.contains("messages") && body["messages"].is_array()) {
    for (const auto& message : body["messages"]) {
      if (message.is_object() && message.value("role", "") == "user" && message.contains("content") &&
          message["content"].is_string()) {
        // Each later user message overwrites the earlier one, so the last one with string content
        // wins.
        text = message["content"];
      }
    }
  }
  return text;
}

}  // namespace

void add_site_routes(testing::HttpServer& server, const SiteOptions& options) {
  using Matches = std::vector<std::string>;
  // The helper may hold the server by reference because it is used only during this call; the
  // handler it registers outlives the call and so copies the options and the file function.
  auto page = [&server, options](const std::string& pattern, std::function<std::string(const Matches&)> file) {
    server.get(pattern, [options, file](const Request& request, Reply& response) {
      send_page(response, options, file(request.matches));
    });
  };
  // JavaScript Weekly and Golang Weekly list their issues as cards since 2026; the archives of
  // before stay under /<lang>/old, with the same issue pages.
  for (std::string lang : {"javascript", "go"}) {
    page("/" + lang + "/issues", [lang](auto&) { return lang + "/issue-cards.html"; });
    page("/" + lang + "/old/issues", [lang](auto&) { return lang + "/issues.html"; });
    // The /old part is a non-capturing group, so m[1] is the issue number with or without it.
    page("/" + lang + R"((?:/old)?/issues/(\d+))", [lang](auto& m) { return lang + "/issue-" + m[1] + ".html"; });
  }
  page("/python/issues", [](auto&) { return "python/issues.html"; });
  page(R"(/python/issues/(\d+))", [](auto& m) { return "python/issue-" + m[1] + ".html"; });
  for (std::string lang : {"php", "cpp"}) {
    page("/" + lang + "/newsletter/archive", [lang](auto&) { return lang + "/archive.html"; });
    page("/" + lang + R"(/newsletter/(\d+))", [lang](auto& m) { return lang + "/issue-" + m[1] + ".html"; });
  }
  page("/rust/blog/archives/index.html", [](auto&) { return "rust/archive.html"; });
  // The date in the path must be there but is not captured, which leaves the issue number as m[1].
  page(R"(/rust/blog/\d+/\d+/\d+/this-week-in-rust-(\d+)/?)", [](auto& m) { return "rust/issue-" + m[1] + ".html"; });
  // The six feeds, at the paths the newsletters publish them.
  const std::vector<std::pair<std::string, std::string>> feeds = {
      {"/javascript/rss/", "javascript"}, {"/go/rss/", "go"},
      {"/python/feed", "python"},         {"/rust/rss.xml", "rust"},
      {"/php/newsletter/feed", "php"},    {"/cpp/newsletter/feed", "cpp"}};
  for (const auto& [path, lang] : feeds) {
    const std::string type =
        lang == "python" ? "application/atom+xml; charset=utf-8" : "application/rss+xml; charset=utf-8";
    server.get(path, [options, lang, type](const Request&, Reply& response) {
      // Feeds go through send_page like the pages, so their links are localised as well.
      send_page(response, options, lang + "/feed.xml", type);
    });
  }
  // The language is matched but not captured: the same number leads to the same story for all
  // three, so 5 is gopher everywhere.
  server.get(R"(/(?:javascript|go|python)/link/(\d+)/(?:rss|feed))",
             [options](const Request& request, Reply& response) {
               response.status = 302;
               response.set_header("Location", options.origin() + "/story/" + link_target(request.matches[1]));
             });
  // The story pattern below matches this path too, so this route is registered before it.
  server.get("/story/video", [options](const Request&, Reply& response) {
    response.status = 302;
    response.set_header("Location", options.origin() + "/youtube/watch?v=demo");
  });
  page(R"(/story/([a-z0-9-]+))", [](auto& m) { return "stories/" + m[1] + ".html"; });
  server.get(R"(/youtube/.*)", [](const Request&, Reply& response) {
    response.set_content("<html><body><p>A video.</p></body></html>", "text/html");
  });
  server.get(R"(/ext/(.*))", [options](const Request& request, Reply& response) {
    auto stand_in = read(options.data_dir + "/stories/ext.html").value_or("<p>{{URL}}</p>");
    // localise cut the scheme off when it made the /ext/ link; https is put back here, even for a
    // link that was http.
    std::string url = "https://" + request.matches[1];
    std::string escaped;
    for (char c : url) escaped += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    replace_all(stand_in, "{{URL}}", escaped);
    response.set_content(stand_in, "text/html; charset=utf-8");
  });
  // On a wrong token this fills in the 401 itself and returns false, so the caller must return at
  // once and leave the response alone.
  auto authorized = [options](const Request& request, Reply& response) {
    if (request.header("Authorization") == "Bearer " + options.token) return true;
    response.status = 401;
    response.set_content(R"({"message":"invalid api token"})", "application/json");
    return false;
  };
  server.post("/summarize", [options, authorized](const Request& request, Reply& response) {
    // Checked before the token, so the switched-off endpoint answers 404 whatever the credentials.
    if (!options.summarize_endpoint) {
      response.status = 404;
      response.set_content(R"({"message":"this endpoint is not available"})", "application/json");
      return;
    }
    if (!authorized(request, response)) return;
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    // A body that is not JSON, or has no string under text, is summarised as empty text and still
    // gets a normal answer.
    std::string text = body.is_object() && body.contains("text") && body["text"].is_string() ? body["text"] : "";
    response.set_content(nlohmann::json{{"id", "demo"}, {"summary", summary_of(text)}}.dump(), "application/json");
  });
  server.post("/v2/chat", [authorized](const Request& request, Reply& response) {
    if (!authorized(request, response)) return;
    nlohmann::json item = {{"type", "text"}, {"text", summary_of(last_user_message(request.body))}};
    nlohmann::json answer = {{"id", "demo"},
                             {"finish_reason", "COMPLETE"},
                             {"message", {{"role", "assistant"}, {"content", nlohmann::json::array({item})}}}};
    response.set_content(answer.dump(), "application/json");
  });
  // An OpenAI-compatible server (llama-server, Ollama): the summary streamed as server-sent events, a
  // few words an event, after the reasoning some local models write first.
  server.post("/v1/chat/completions", [](const Request& request, Reply& response) {
    // The reasoning is an event of its own ahead of the summary, so a client has to drop the
    // <think> block to show the summary alone.
    std::vector<std::string> pieces = {"<think>The reader wants bullet points.</think>\n"};
    const std::string summary = summary_of(last_user_message(request.body));
    for (std::size_t at = 0; at < summary.size(); at += 12) pieces.push_back(summary.substr(at, 12));
    response.stream("text/event-stream", [pieces](const testing::Send& send) {
      for (const auto& piece : pieces) {
        nlohmann::json event = {{"object", "chat.completion.chunk"},
                                {"choices", nlohmann::json::array({{{"index", 0}, {"delta", {{"content", piece}}}}})}};
        // The blank line ends the event. When send reports failure the stream stops there, without
        // the closing [DONE].
        if (!send("data: " + event.dump() + "\n\n")) return;
      }
      send("data: [DONE]\n\n");
    });
  });
  // A service that thinks for a long time: nothing but a keep-alive comment now and then, until the
  // client leaves (or a minute has passed); the Cohere endpoint under /slow as well.
  server.post("/slow/summarize", [](const Request&, Reply& response) {
    response.stream("application/json", [](const testing::Send& send) {
      // 240 beats of 250 ms make the minute. A space is legal before a JSON value, so the client
      // sees bytes arrive but never the start of an answer. send is tested before each sleep, so a
      // client that leaves ends the loop at the next beat.
      for (int beat = 0; beat < 240 && send(" "); ++beat) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    });
  });
  server.post("/slow/v1/chat/completions", [](const Request&, Reply& response) {
    response.stream("text/event-stream", [](const testing::Send& send) {
      // In an event stream a line that starts with a colon is a comment, so the client receives
      // data but no event.
      for (int beat = 0; beat < 240 && send(": thinking\n"); ++beat) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    });
  });
}

std::vector<std::pair<std::string, std::string>> site_variables(const std::string& origin) {
  // The paths must match the prefixes of the routes above. The Cohere address is the bare origin
  // because /v2/chat and /summarize sit at the root.
  return {
      {"PRESSBY_SITE_JAVASCRIPT", origin + "/javascript"},
      {"PRESSBY_SITE_RUST", origin + "/rust"},
      {"PRESSBY_SITE_GO", origin + "/go"},
      {"PRESSBY_SITE_PYTHON", origin + "/python"},
      {"PRESSBY_SITE_PHP", origin + "/php"},
      {"PRESSBY_SITE_CPP", origin + "/cpp"},
      {"PRESSBY_COHERE_URL", origin},
  };
}

}  // namespace pressby::demo
