/*
 * Turns a feed's XML text into a list of linked items, or into one refusal for the whole text.
 * parse_feed runs expat over the text in a single call, and expat calls back into FeedReader,
 * which tracks the nesting depth and collects one ItemDraft per item. Only after a successful
 * parse are the drafts checked, tidied and moved into the Feed. A callback cannot return an error,
 * so it records a refusal and stops the parser, and parse_feed looks for that refusal before it
 * looks at expat's own status.
 */
#include "news/feed.hpp"

#include <expat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "html/text.hpp"

namespace pressby {
namespace {

// Names arrive as "<namespace> <local name>", or the local name alone outside any namespace.
constexpr char kNamespaceSeparator = ' ';
constexpr std::string_view kAtom = "http://www.w3.org/2005/Atom";
constexpr std::string_view kRss1 = "http://purl.org/rss/1.0/";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kContent = "http://purl.org/rss/1.0/modules/content/";
constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";

struct Name {
  std::string_view space;  // empty outside any namespace
  std::string_view local;
};

// Both views point into the string expat passed, so a Name is good only during the callback that
// received it.
Name split_name(const XML_Char* raw) {
  std::string_view name(raw);
  const auto cut = name.find(kNamespaceSeparator);
  if (cut == std::string_view::npos) return Name{.space = {}, .local = name};
  return Name{.space = name.substr(0, cut), .local = name.substr(cut + 1)};
}

// RSS 2.0 elements stand outside any namespace and RSS 1.0 ones in kRss1. A title from an
// extension namespace matches neither, so it cannot replace the item's own.
bool is_rss_name(const Name& name, std::string_view local) {
  return name.local == local && (name.space.empty() || name.space == kRss1);
}
bool is_atom_name(const Name& name, std::string_view local) { return name.local == local && name.space == kAtom; }

std::optional<std::string_view> attribute(const XML_Char** attributes, std::string_view wanted) {
  for (std::size_t i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
    if (std::string_view(attributes[i]) == wanted) return std::string_view(attributes[i + 1]);
  }
  return std::nullopt;
}

// What an item's child element is to the reader. The bodies are ranked: the fullest one wins.
enum class Field { None, Title, HtmlTitle, Link, Date, Updated, Summary, Description, AtomContent, Encoded };

// Real bodies start at 1 because a draft begins at 0, so even a summary beats having none; 0 marks
// the fields that are no body.
int body_rank(Field field) {
  switch (field) {
    case Field::Summary:
      return 1;
    case Field::Description:
      return 2;
    case Field::AtomContent:
      return 3;
    case Field::Encoded:
      return 4;
    default:
      return 0;
  }
}

Field field_of(const Name& name, const XML_Char** attributes) {
  if (is_rss_name(name, "title")) return Field::Title;
  if (is_atom_name(name, "title")) {
    // An html title is still HTML after expat has decoded it once: "AT&amp;amp;T" in the feed
    // arrives as "AT&amp;T" and needs a second decoding to become "AT&T". Titles of any other type
    // are kept as expat decoded them.
    return attribute(attributes, "type") == std::optional<std::string_view>("html") ? Field::HtmlTitle : Field::Title;
  }
  if (is_rss_name(name, "link")) return Field::Link;
  if (is_rss_name(name, "pubDate") || is_atom_name(name, "published")) return Field::Date;
  if (name.local == "date" && name.space == kDublinCore) return Field::Date;
  if (is_atom_name(name, "updated")) return Field::Updated;
  if (is_rss_name(name, "description")) return Field::Description;
  if (name.local == "encoded" && name.space == kContent) return Field::Encoded;
  if (is_atom_name(name, "content")) return Field::AtomContent;
  if (is_atom_name(name, "summary")) return Field::Summary;
  return Field::None;
}

// The title as one line: blanks collapsed and trimmed, no control character, and no zero-width space
// right after a '#' ("Issue #\u200B765" is how some newsletters keep "#765" from becoming a hashtag).
std::string tidy_title(std::string_view text) {
  constexpr std::string_view kZeroWidthSpace = "\u200B";
  std::string flat = one_line(text);
  std::string out;
  out.reserve(flat.size());
  bool blank = false;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    const char c = flat[i];
    if (c == ' ') {
      // A space is only remembered here and written before the next other character, so leading
      // and trailing ones vanish and a run becomes one.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
    // The jump lands on the last byte of the three-byte zero-width space; the loop's own ++i then
    // reaches the character after it.
    if (c == '#' && std::string_view(flat).substr(i + 1).starts_with(kZeroWidthSpace)) i += kZeroWidthSpace.size();
  }
  return out;
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && base::is_c_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && base::is_c_space(text.back())) text.remove_suffix(1);
  return text;
}

// One item as it is read.
struct ItemDraft {
  std::string title;
  std::optional<std::string> link;
  std::string date;
  std::string updated;
  std::string body;
  int body_rank = 0;
};

// A state machine driven by expat's callbacks. item_depth_ is the depth of the open item, and only
// its direct children are read as fields: in an RSS 2.0 feed rss, channel and item have depths 1,
// 2 and 3, so a title at depth 4 belongs to the item, while the channel's own title at depth 3 is
// passed over.
class FeedReader {
 public:
  FeedReader(XML_Parser parser, const FeedLimits& limits) : parser_(parser), limits_(limits) {}

  static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<FeedReader*>(self)->start(split_name(name), attributes);
  }
  static void XMLCALL on_end(void* self, const XML_Char* /*name*/) { static_cast<FeedReader*>(self)->end(); }
  static void XMLCALL on_text(void* self, const XML_Char* text, int length) {
    auto* reader = static_cast<FeedReader*>(self);
    // Expat may deliver one run of text in several pieces, none of them null-terminated, so each
    // is appended by its length.
    if (reader->capturing_) reader->text_.append(text, static_cast<std::size_t>(length));
  }
  // A document type that declares entities may expand a few bytes into gigabytes: no feed needs one.
  static void XMLCALL on_entity_declaration(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                            const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<FeedReader*>(self)->refuse("it declares entities");
  }

  std::optional<std::string>& refusal() { return refusal_; }
  bool recognised() const { return root_ == Root::Rss || root_ == Root::Atom; }
  std::vector<ItemDraft>& items() { return items_; }

 private:
  enum class Root { Unknown, Rss, Atom, Other };

  // Expat may still make some callbacks after the stop, so the first reason is the one kept.
  // XML_FALSE makes the stop final rather than a pause that could be resumed.
  void refuse(std::string why) {
    if (!refusal_) refusal_ = std::move(why);
    XML_StopParser(parser_, XML_FALSE);
  }

  void start(const Name& name, const XML_Char** attributes) {
    ++depth_;
    if (depth_ > limits_.depth) return refuse(fmt::format("it nests elements deeper than {}", limits_.depth));
    if (depth_ == 1) {
      if (name.local == "rss" || (name.local == "RDF" && name.space == kRdf)) {
        root_ = Root::Rss;
      } else if (is_atom_name(name, "feed")) {
        root_ = Root::Atom;
      } else {
        root_ = Root::Other;
      }
      return;
    }
    if (item_depth_ == 0) {
      const bool item =
          root_ == Root::Atom ? is_atom_name(name, "entry") : root_ == Root::Rss && is_rss_name(name, "item");
      if (!item) return;
      // Checked before the draft is added: with a limit of 1000, the start of item 1001 refuses
      // the feed.
      if (items_.size() == limits_.items) return refuse(fmt::format("it holds more than {} items", limits_.items));
      items_.emplace_back();
      item_depth_ = depth_;
      return;
    }
    // Deeper elements leave field_ and capturing_ alone, so text inside a nested element joins the
    // field around it, without the tags.
    if (depth_ != item_depth_ + 1) return;
    if (is_atom_name(name, "link")) {
      const auto rel = attribute(attributes, "rel");
      const auto href = attribute(attributes, "href");
      // Atom keeps the address in an attribute, not in the text. A link without rel counts as
      // alternate, others such as self or enclosure are passed over, and the first accepted one
      // stays.
      if (href && (!rel || *rel == "alternate") && !items_.back().link) items_.back().link = std::string(*href);
      return;
    }
    field_ = field_of(name, attributes);
    capturing_ = field_ != Field::None;
    text_.clear();
  }

  void end() {
    // depth_ still counts the element being closed, so the comparisons must come before it is
    // decremented.
    if (depth_ == item_depth_) {
      item_depth_ = 0;
    } else if (item_depth_ != 0 && depth_ == item_depth_ + 1 && capturing_) {
      keep_field();
    }
    --depth_;
  }

  void keep_field() {
    ItemDraft& item = items_.back();
    switch (field_) {
      case Field::Title:
        item.title = text_;
        break;
      case Field::HtmlTitle:
        item.title = html::html_to_text(text_);
        break;
      case Field::Link:
        if (!item.link) item.link = std::string(trim_ascii(text_));
        break;
      case Field::Date:
        item.date = text_;
        break;
      case Field::Updated:
        item.updated = text_;
        break;
      default:
        // The order of the elements does not matter: description (2) then encoded (4) ends with
        // encoded, and so does the reverse. Of two bodies with equal rank the first stays.
        if (body_rank(field_) > item.body_rank) {
          item.body = std::move(text_);
          item.body_rank = body_rank(field_);
        }
    }
    capturing_ = false;
    field_ = Field::None;
    text_.clear();
  }

  XML_Parser parser_;
  const FeedLimits& limits_;
  std::optional<std::string> refusal_;
  Root root_ = Root::Unknown;
  std::size_t depth_ = 0;
  std::size_t item_depth_ = 0;  // 0: not inside an item
  Field field_ = Field::None;
  bool capturing_ = false;
  std::string text_;
  std::vector<ItemDraft> items_;
};

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserOwner = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

Error refused(std::string_view why) { return Error{fmt::format("the feed is refused: {}", why)}; }

// Only the first three letters count, in either case: "August" becomes "aug", index 7, month 8.
// The answer 0 means no month.
int month_number(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  if (name.size() < 3) return 0;
  std::string lower(name.substr(0, 3));
  for (char& c : lower) c = base::ascii_lower(c);
  const auto found = std::find(kMonths.begin(), kMonths.end(), lower);
  return found == kMonths.end() ? 0 : static_cast<int>(found - kMonths.begin()) + 1;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return base::is_ascii_digit(c); });
}

}  // namespace

std::string feed_date(std::string_view text) {
  text = trim_ascii(text);
  // Atom (RFC 3339): "2026-08-18T10:00:00Z" or a bare date.
  if (text.size() >= 10 && all_digits(text.substr(0, 4)) && text[4] == '-' && all_digits(text.substr(5, 2)) &&
      text[7] == '-' && all_digits(text.substr(8, 2))) {
    // The date is taken as written, with no shift to UTC: 23:30 at -05:00 on the 18th stays the
    // 18th.
    return std::string(text.substr(0, 10));
  }
  // RSS (RFC 822): "[Tue, ]18 Aug 2026 10:00:00 +0000".
  if (const auto comma = text.find(','); comma != std::string_view::npos) text = trim_ascii(text.substr(comma + 1));
  std::array<std::string_view, 3> words;
  // When the text runs out the remaining words are empty, and the digit and month checks below
  // then reject them.
  for (std::string_view& word : words) {
    const auto blank = text.find(' ');
    word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : trim_ascii(text.substr(blank));
  }
  const int month = month_number(words[1]);
  if (!all_digits(words[0]) || words[0].size() > 2 || month == 0 || !all_digits(words[2]) || words[2].size() != 4) {
    return {};
  }
  return fmt::format("{}-{:02}-{:0>2}", words[2], month, words[0]);
}

std::expected<Feed, Error> parse_feed(std::string_view xml, const FeedLimits& limits) {
  // Checked before any parsing. The default of 8 MiB also fits the int that XML_Parse takes as its
  // length; a caller's larger limit has to fit it too.
  if (xml.size() > limits.bytes)
    return std::unexpected(refused(fmt::format("it is larger than {} bytes", limits.bytes)));
  // The text is UTF-8 already, whatever its declaration says.
  ParserOwner parser(XML_ParserCreateNS("UTF-8", kNamespaceSeparator));
  if (!parser) return std::unexpected(refused("no memory for the XML parser"));
  FeedReader reader(parser.get(), limits);
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), FeedReader::on_start, FeedReader::on_end);
  XML_SetCharacterDataHandler(parser.get(), FeedReader::on_text);
  XML_SetEntityDeclHandler(parser.get(), FeedReader::on_entity_declaration);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

  const auto status = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
  // A stopped parse also returns an error status, so the refusal is read first; otherwise its
  // reason would give way to expat's message about an aborted parse.
  if (reader.refusal()) return std::unexpected(refused(*reader.refusal()));
  if (status != XML_STATUS_OK) {
    return std::unexpected(
        refused(fmt::format("it is not well-formed XML (line {}: {})", XML_GetCurrentLineNumber(parser.get()),
                            XML_ErrorString(XML_GetErrorCode(parser.get())))));
  }
  if (!reader.recognised()) return std::unexpected(refused("it is neither RSS nor Atom"));

  Feed feed;
  feed.items.reserve(reader.items().size());
  for (ItemDraft& draft : reader.items()) {
    if (!draft.link || draft.link->empty()) return std::unexpected(refused("an item has no link"));
    const std::string scheme = scheme_of(*draft.link);
    if (scheme != "http" && scheme != "https") {
      return std::unexpected(refused(fmt::format("an item links to {}", one_line(*draft.link))));
    }
    std::string date = feed_date(draft.date);
    if (date.empty()) date = feed_date(draft.updated);
    feed.items.push_back(FeedItem{.title = tidy_title(draft.title),
                                  .link = std::move(*draft.link),
                                  .date = std::move(date),
                                  .body = std::move(draft.body)});
  }
  // One undated item is enough to leave the feed's order alone, since it has no place in a sort by
  // date. The sort itself compares text, which works because fixed-width year, month and day order
  // like the calendar.
  const bool dated =
      std::all_of(feed.items.begin(), feed.items.end(), [](const FeedItem& i) { return !i.date.empty(); });
  if (dated) {
    std::stable_sort(feed.items.begin(), feed.items.end(),
                     [](const FeedItem& a, const FeedItem& b) { return a.date > b.date; });
  }
  return feed;
}

}  // namespace pressby
