#include "article/article.hpp"

#include "article/article_content.hpp"
#include "article/article_meta.hpp"
#include "article/article_render.hpp"
#include "core/failure.hpp"
#include "html/document.hpp"

namespace pressby {

namespace {

// The largest page read, as every download of the program is limited.
constexpr std::size_t kMaxPageBytes = std::size_t{10} << 20;

std::string byline_of(const ArticleMeta& meta) {
  std::string line;
  for (const std::string* part : {&meta.author, &meta.published, &meta.site_name}) {
    if (part->empty()) continue;
    if (!line.empty()) line += " · ";
    line += *part;
  }
  return line;
}

}  // namespace

// The dialect passes complete SGR sequences through to the terminal (the key line's colours come
// that way), and the text of the line has none of its own: network text is cleaned of control
// characters before it gets here.
std::string dim_line(std::string_view text) {
  std::string out = "\x1b[2m";
  out += text;
  out += "\x1b[0m";
  return out;
}

std::optional<Article> extract_article(std::string_view html, std::string_view page_url) {
  if (html.size() > kMaxPageBytes) return std::nullopt;
  std::optional<html::Document> document;
  try {
    document.emplace(html);
  } catch (const FatalError&) {
    return std::nullopt;  // too costly to parse: the page as a whole is refused the same way
  }
  const PageMap map = map_page(document->root());
  const std::optional<std::size_t> story = find_story(map);
  if (!story) return std::nullopt;

  Article article;
  article.meta = read_metadata(map, page_url);
  StoryText text = render_story(map, *story, article.meta.title, page_url, html.size());
  if (text.plain.empty()) return std::nullopt;

  std::string& reader = article.reader_text;
  if (!article.meta.title.empty()) reader += "# " + article.meta.title + "\n\n";
  if (std::string byline = byline_of(article.meta); !byline.empty()) reader += dim_line(byline) + "\n\n";
  reader += text.reader;
  if (!text.links.empty()) {
    reader += "\n## Links\n\n";
    for (std::size_t n = 0; n < text.links.size(); ++n) {
      reader += '[';
      reader += std::to_string(n + 1);
      reader += "] ";
      reader += text.links[n];
      reader += '\n';
    }
  }
  if (!article.meta.title.empty()) article.summary_text = article.meta.title + "\n\n";
  article.summary_text += text.plain;
  article.body_text = std::move(text.plain);
  return article;
}

}  // namespace pressby
