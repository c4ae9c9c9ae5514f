#include "article/article_meta.hpp"

#include <gumbo.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/ascii.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "html/document.hpp"
#include "html/nodes.hpp"

namespace pressby {

namespace {

using html::attribute;

// The metadata reader's limits, in one place.
// A date longer than this is no date but a sentence that happens to sit in a date field.
constexpr std::size_t kMaxDateLength = 64;
// An author longer than this is a paragraph, not a name.
constexpr std::size_t kMaxAuthorLength = 120;
// The JSON-LD walk looks for the article this many levels down at most (arrays, @graph).
constexpr int kMaxJsonLdLevels = 4;
// The text after a title's last separator is the site's name when it is this short (or names it).
constexpr std::size_t kMaxSiteSuffix = 24;

// "2024-03-05T10:00:00Z" and the like are shown as their day; other dates as the page writes them.
std::string clean_date(std::string_view text) {
  std::string date = clean_line(text);
  auto digits = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
      if (i >= date.size() || !base::is_ascii_digit(date[i])) return false;
    }
    return true;
  };
  if (digits(0, 4) && date.size() >= 10 && date[4] == '-' && digits(5, 2) && date[7] == '-' && digits(8, 2)) {
    return date.substr(0, 10);
  }
  return date.size() > kMaxDateLength ? std::string{} : date;
}

std::string clean_author(std::string_view text) {
  std::string author = clean_line(text);
  if (author.size() > 3 && base::equals_ignoring_ascii_case(std::string_view(author).substr(0, 3), "by ")) {
    author.erase(0, 3);
  }
  if (author.starts_with("http://") || author.starts_with("https://") || author.size() > kMaxAuthorLength) return {};
  return author;
}

// JSON-LD nested deeper than this is not read: no hostile text makes the parse or the walk below deep.
constexpr std::size_t kMaxJsonDepth = 32;

// The metadata found so far, by source; the first source that says something wins.
struct Found {
  std::string og_title, twitter_title, ld_title, title_element, first_h1;
  std::string meta_author, ld_author, byline_author;
  std::string meta_date, ld_date, time_date;
  std::string og_site, ld_site, app_name;
};

std::string json_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.contains("name")) return json_text(value["name"]);
  if (value.is_array()) {
    std::string out;
    for (const auto& item : value) {
      std::string one = json_text(item);
      if (one.empty()) continue;
      if (!out.empty()) out += ", ";
      out += one;
    }
    return out;
  }
  return {};
}

bool is_article_type(const nlohmann::json& type) {
  if (type.is_array()) {
    for (const auto& t : type) {
      if (is_article_type(t)) return true;
    }
    return false;
  }
  if (!type.is_string()) return false;
  const std::string& name = type.get_ref<const std::string&>();
  return name.ends_with("Article") || name.ends_with("Posting") || name == "Report";
}

void read_json_ld(const nlohmann::json& value, Found& found, int depth = 0) {
  if (depth > kMaxJsonLdLevels) return;
  if (value.is_array()) {
    for (const auto& item : value) read_json_ld(item, found, depth + 1);
    return;
  }
  if (!value.is_object()) return;
  if (auto graph = value.find("@graph"); graph != value.end()) read_json_ld(*graph, found, depth + 1);
  auto type = value.find("@type");
  if (type == value.end() || !is_article_type(*type)) return;
  auto take = [&](const char* key, std::string& into) {
    if (auto it = value.find(key); it != value.end() && into.empty()) into = json_text(*it);
  };
  take("headline", found.ld_title);
  take("author", found.ld_author);
  take("datePublished", found.ld_date);
  if (auto publisher = value.find("publisher"); publisher != value.end() && found.ld_site.empty()) {
    found.ld_site = json_text(*publisher);
  }
}

void read_meta_element(const GumboNode* node, Found& found) {
  std::string key = base::ascii_lowered(attribute(node, "property"));
  if (key.empty()) key = base::ascii_lowered(attribute(node, "name"));
  if (key.empty()) key = base::ascii_lowered(attribute(node, "itemprop"));
  std::string_view content = attribute(node, "content");
  if (key.empty() || content.empty()) return;
  auto set = [&](std::string& into) {
    if (into.empty()) into = std::string(content);
  };
  if (key == "og:title") {
    set(found.og_title);
  } else if (key == "twitter:title") {
    set(found.twitter_title);
  } else if (key == "og:site_name") {
    set(found.og_site);
  } else if (key == "application-name") {
    set(found.app_name);
  } else if (key == "author" || key == "article:author" || key == "dc.creator" || key == "parsely-author" ||
             key == "sailthru.author") {
    if (!content.starts_with("http")) set(found.meta_author);
  } else if (key == "article:published_time" || key == "datepublished" || key == "date" || key == "pubdate" ||
             key == "publishdate" || key == "publish-date" || key == "dc.date" || key == "dc.date.issued" ||
             key == "parsely-pub-date" || key == "sailthru.date") {
    set(found.meta_date);
  }
}

// The display text of a title: the <title> without the site's name after its last separator.
std::string without_site_suffix(std::string title, std::string_view site) {
  for (std::string_view sep : {" | ", " - ", " – ", " — ", " · ", " :: "}) {
    std::size_t at = title.rfind(sep);
    if (at == std::string::npos || at == 0) continue;
    std::string_view tail = std::string_view(title).substr(at + sep.size());
    if ((!site.empty() && base::equals_ignoring_ascii_case(tail, site)) || tail.size() <= kMaxSiteSuffix) {
      title.resize(at);
      break;
    }
  }
  return title;
}

template <typename... Texts>
std::string first_of(const Texts&... texts) {
  std::string out;
  ((out.empty() ? (void)(out = texts) : (void)0), ...);
  return out;
}

}  // namespace

ArticleMeta read_metadata(const PageMap& map, std::string_view) {
  Found found;
  // Only the first <title>, <h1> and author element is read, each read whole once: nested ones would
  // be read again with their ancestor.
  bool title_read = false;
  bool h1_read = false;
  bool author_read = false;
  for (const PageNode& n : map.nodes) {
    if (n.node->type != GUMBO_NODE_ELEMENT) continue;
    switch (static_cast<GumboTag>(n.tag)) {
      case GUMBO_TAG_META:
        read_meta_element(n.node, found);
        break;
      case GUMBO_TAG_TITLE:
        if (!title_read) found.title_element = html::Element(n.node).text();
        title_read = true;
        break;
      case GUMBO_TAG_H1:
        if (!h1_read) found.first_h1 = html::Element(n.node).text();
        h1_read = true;
        break;
      case GUMBO_TAG_TIME:
        if (found.time_date.empty()) found.time_date = std::string(attribute(n.node, "datetime"));
        break;
      case GUMBO_TAG_SCRIPT: {
        if (!base::equals_ignoring_ascii_case(attribute(n.node, "type"), "application/ld+json")) break;
        std::string text = html::Element(n.node).text();
        if (json_nesting_exceeds(text, kMaxJsonDepth)) break;
        auto json = nlohmann::json::parse(text, nullptr, false);
        if (!json.is_discarded()) read_json_ld(json, found);
        break;
      }
      default:
        if (!author_read && (attribute(n.node, "rel") == "author" || attribute(n.node, "itemprop") == "author")) {
          found.byline_author = html::Element(n.node).text();
          author_read = true;
        }
        break;
    }
  }
  ArticleMeta meta;
  meta.site_name = clean_line(first_of(found.og_site, found.ld_site, found.app_name));
  meta.title = clean_line(first_of(found.og_title, found.ld_title, found.twitter_title));
  if (meta.title.empty()) meta.title = without_site_suffix(clean_line(found.title_element), meta.site_name);
  if (meta.title.empty()) meta.title = clean_line(found.first_h1);
  meta.author = clean_author(first_of(found.meta_author, found.ld_author));
  if (meta.author.empty()) meta.author = clean_author(found.byline_author);
  meta.published = clean_date(first_of(found.meta_date, found.ld_date, found.time_date));
  return meta;
}

}  // namespace pressby
