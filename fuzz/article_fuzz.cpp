// libFuzzer target: the article extractor accepts any bytes and never crashes, reads out of bounds or
// loops forever. Also checks what holds for every article it returns: its texts carry no control
// character but line breaks (and the byline's own dim sequences), and the plain body is part of the
// summary text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "article/article.hpp"

namespace {

bool has_control(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const auto article = pressby::extract_article(html, "https://example.test/a/b.html");
  if (!article) return 0;
  std::string reader = article->reader_text;
  for (std::string_view sgr : {"\x1b[2m", "\x1b[0m"}) {
    for (auto at = reader.find(sgr); at != std::string::npos; at = reader.find(sgr)) reader.erase(at, sgr.size());
  }
  if (has_control(reader) || has_control(article->body_text) || has_control(article->summary_text)) {
    std::abort();
  }
  if (article->summary_text.find(article->body_text) == std::string::npos) std::abort();
  for (const std::string* field :
       {&article->meta.title, &article->meta.author, &article->meta.published, &article->meta.site_name}) {
    if (field->find('\n') != std::string::npos || has_control(*field)) std::abort();
  }
  return 0;
}
