#include "article/article.hpp"

#include "article/article_content.hpp"
#include "article/article_meta.hpp"
#include "article/plain_printer.hpp"
#include "article/reader_printer.hpp"
#include "article/walk.hpp"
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

// A block of one line of prose: the title's heading, the byline.
StoryBlock one_line_block(StoryBlockKind kind, std::uint8_t level, std::string text) {
  StoryBlock block;
  block.kind = kind;
  block.level = level;
  block.line.runs.emplace_back().text = std::move(text);
  return block;
}

std::optional<Article> extract(std::string_view html, std::string_view page_url,
                               const std::function<bool()>& interrupt) {
  auto check = [&] {
    if (interrupt && interrupt()) throw ArticleInterrupted{};
  };
  if (html.size() > kMaxPageBytes) return std::nullopt;
  std::optional<html::Document> document;
  try {
    document.emplace(html);
  } catch (const FatalError&) {
    return std::nullopt;  // too costly to parse: the page as a whole is refused the same way
  }
  check();
  const PageMap map = map_page(document->root());
  check();
  const std::optional<std::size_t> story = find_story(map);
  if (!story) return std::nullopt;
  check();

  Article article;
  article.meta = read_metadata(map, page_url);
  StoryBlocks blocks = walk_story(map, *story, article.meta.title, page_url, html.size(), interrupt);
  article.body_text = print_plain(blocks);
  if (article.body_text.empty()) return std::nullopt;
  if (!article.meta.title.empty()) article.summary_text = article.meta.title + "\n\n";
  article.summary_text += article.body_text;

  // The reader shows the title and the byline above the story.
  std::vector<StoryBlock> head;
  if (!article.meta.title.empty()) head.push_back(one_line_block(StoryBlockKind::Heading, 1, article.meta.title));
  if (std::string byline = byline_of(article.meta); !byline.empty()) {
    head.push_back(one_line_block(StoryBlockKind::Byline, 0, std::move(byline)));
  }
  blocks.blocks.insert(blocks.blocks.begin(), std::make_move_iterator(head.begin()),
                       std::make_move_iterator(head.end()));
  article.reader_text = print_reader(blocks);
  return article;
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
  return extract(html, page_url, {});
}

std::expected<std::optional<Article>, ArticleInterrupted> extract_article(std::string_view html,
                                                                          std::string_view page_url,
                                                                          const std::function<bool()>& interrupt) {
  try {
    return extract(html, page_url, interrupt);
  } catch (const ArticleInterrupted&) {
    return std::unexpected(ArticleInterrupted{});
  }
}

}  // namespace pressby
