/*
 * Finds where a piece of HTML markup ends by reading the page's characters in place, and hands
 * back offsets instead of tokens. For a tag, tag_name_end gives the offset where tag_close starts,
 * and the name between them is what tag_of looks up. Declarations and raw text have their own
 * searches. The functions keep no state between calls, and each search that runs off the page
 * answers html.size(), so a caller can resume at whatever offset it gets.
 */
#include "html/scan_tokenizer.hpp"

#include <algorithm>
#include <string>

#include "base/ascii.hpp"

namespace pressby::html::scan {

namespace {

// Whether an attribute name (as the tokenizer reads it) is one that takes a font start tag out of svg
// or math content: color, face or size, whole and in any case.
bool presentational_font_attribute(std::string_view name) {
  return base::equals_ignoring_ascii_case(name, "color") || base::equals_ignoring_ascii_case(name, "face") ||
         base::equals_ignoring_ascii_case(name, "size");
}

}  // namespace

std::size_t tag_name_end(std::string_view html, std::size_t from) {
  std::size_t end = from;
  while (end < html.size() && !base::is_html_space(html[end]) && html[end] != '/' && html[end] != '>') ++end;
  return end;
}

// Follows the tokenizer's attribute states: an '=' or a quote where an attribute name starts is part
// of the name, a quote inside an unquoted value is part of the value, and only a '/' read between
// attributes (not one that ends an unquoted value) makes the tag self-closing.
TagRest tag_close(std::string_view html, std::size_t from) {
  // Inside the switch below, `continue` goes on to the next character, while `break` means a '>'
  // has closed the tag and leads to the shared exit after the switch.
  enum class State { BeforeName, Name, AfterName, BeforeValue, Quoted, AfterQuoted, Unquoted, SelfClosing };
  State state = State::BeforeName;
  // Stays at the page's end unless a closing '>' is found, which covers a tag cut off by the end
  // of the page.
  TagRest rest{.end = html.size()};
  char quote = 0;
  std::size_t name_start = 0;
  std::size_t value_start = 0;
  bool encoding_seen = false;  // the tokenizer keeps the first of repeated attributes
  bool in_encoding = false;
  auto end_name = [&](std::size_t at) {
    std::string_view attribute = html.substr(name_start, at - name_start);
    if (presentational_font_attribute(attribute)) rest.font_attribute = true;
    // Recomputed for each name, so an encoding attribute without a value cannot claim the value of
    // the attribute after it.
    in_encoding = !encoding_seen && base::equals_ignoring_ascii_case(attribute, "encoding");
    encoding_seen = encoding_seen || in_encoding;
  };
  auto end_value = [&](std::size_t at) {
    std::string_view value = html.substr(value_start, at - value_start);
    if (in_encoding)
      rest.html_encoding = base::equals_ignoring_ascii_case(value, "text/html") ||
                           base::equals_ignoring_ascii_case(value, "application/xhtml+xml");
    in_encoding = false;
  };
  auto start_name = [&](std::size_t at) {
    name_start = at;
    ++rest.attributes;
    state = State::Name;
  };
  for (std::size_t i = from; i < html.size(); ++i) {
    char c = html[i];
    bool space = base::is_html_space(c);
    switch (state) {
      case State::SelfClosing:
        if (c == '>') {
          rest.end = i + 1;
          rest.self_closing = true;
          return rest;
        }
        // The '/' did not close the tag, so this same character is read again as if between
        // attributes. In "<br//>" the second '/' comes back to SelfClosing and the tag still
        // counts as self-closing.
        state = State::BeforeName;
        [[fallthrough]];
      case State::BeforeName:
        if (c == '>') break;
        if (c == '/') {
          state = State::SelfClosing;
        } else if (!space) {
          start_name(i);
        }
        continue;
      case State::Name:
        // The name must be checked before the state moves on, and also at '>', so that <font
        // color> sets font_attribute without any value.
        if (space || c == '/' || c == '=' || c == '>') end_name(i);
        if (c == '>') break;
        if (space) state = State::AfterName;
        if (c == '/') state = State::SelfClosing;
        if (c == '=') state = State::BeforeValue;
        continue;
      case State::AfterName:
        if (c == '>') break;
        if (c == '/') {
          state = State::SelfClosing;
        } else if (c == '=') {
          state = State::BeforeValue;
        } else if (!space) {
          start_name(i);
        }
        continue;
      case State::BeforeValue:
        if (c == '>') break;
        if (c == '"' || c == '\'') {
          quote = c;
          value_start = i + 1;
          state = State::Quoted;
        } else if (!space) {
          // A '/' lands here too: in <a href=/> it starts the value, and the tag is not
          // self-closing.
          value_start = i;
          state = State::Unquoted;
        }
        continue;
      case State::Quoted:
        // Jumps to the matching quote, so a '>' inside the value does not end the tag. For an
        // empty value, i is already on that quote.
        i = html.find(quote, i);
        if (i == std::string_view::npos) return rest;
        end_value(i);
        state = State::AfterQuoted;
        continue;
      case State::AfterQuoted:
        if (c == '>') break;
        if (c == '/') {
          state = State::SelfClosing;
        } else if (space) {
          state = State::BeforeName;
        } else {
          start_name(i);  // read again as the start of a name
        }
        continue;
      case State::Unquoted:
        if (c == '>' || space) end_value(i);
        if (c == '>') break;
        if (space) state = State::BeforeName;
        continue;
    }
    rest.end = i + 1;  // a '>' that ends the tag
    return rest;
  }
  return rest;
}

std::size_t after_gt(std::string_view html, std::size_t from) {
  std::size_t gt = html.find('>', from);
  return gt == std::string_view::npos ? html.size() : gt + 1;
}

std::size_t declaration_end(std::string_view html, std::size_t lt, bool cdata_allowed) {
  std::string_view rest = html.substr(lt);
  if (rest.starts_with("<!--")) {
    std::size_t from = lt + 4;
    // "<!-->" and "<!--->" are complete, empty comments; searching on for "--" would swallow the
    // page after them.
    if (html.substr(from).starts_with(">")) return from + 1;
    if (html.substr(from).starts_with("->")) return from + 2;
    while (true) {
      std::size_t dashes = html.find("--", from);
      if (dashes == std::string_view::npos) return html.size();
      std::string_view after = html.substr(dashes + 2);
      if (after.starts_with(">")) return dashes + 3;
      if (after.starts_with("!>")) return dashes + 4;
      // Moves one character, not two, since dashes can overlap: in "--->" the first pair is
      // followed by "->", the second by ">".
      from = dashes + 1;
    }
  }
  if (rest.starts_with("<![CDATA[") && cdata_allowed) {
    std::size_t close = html.find("]]>", lt + 9);
    return close == std::string_view::npos ? html.size() : close + 3;
  }
  return after_gt(html, lt + 2);
}

std::size_t raw_text_end(std::string_view html, std::size_t from, std::string_view name) {
  std::string lowered(name.size(), ' ');
  std::transform(name.begin(), name.end(), lowered.begin(), base::ascii_lower);
  std::size_t at = from;
  while (true) {
    at = html.find("</", at);
    if (at == std::string_view::npos) return html.size();
    if (base::equals_ignoring_ascii_case(html.substr(at + 2, lowered.size()), lowered))
      return at;  // the end tag pops it
    // No match here, so the search resumes after this "</"; staying put would find it forever.
    at += 2;
  }
}

GumboTag tag_of(std::string_view name) {
  char lowered[32];
  // Keeps the copy inside the buffer. A name of exactly 32 characters still fits, because
  // gumbo_tagn_enum takes a length and needs no terminating zero.
  if (name.size() > sizeof lowered) return GUMBO_TAG_UNKNOWN;
  for (std::size_t i = 0; i < name.size(); ++i) lowered[i] = base::ascii_lower(name[i]);
  return gumbo_tagn_enum(lowered, static_cast<unsigned>(name.size()));
}

}  // namespace pressby::html::scan
