#pragma once
// The page-cost scan's tokenizer (parse_budget.cpp): where the markup gumbo's tokenizer reads ends (a
// tag with its attributes, a comment, a doctype, a raw text element's contents), without building
// tokens. The scan's tree mirror decides, tag by tag, what the tree builder does with them.

#include <gumbo.h>

#include <cstddef>
#include <string_view>

namespace pressby::html::scan {

// What the tokenizer reads from after a tag's name: where the tag ends, whether it is self-closing,
// how many attributes it has (repeated names included) and whether one of them is named color,
// face or size.
struct TagRest {
  std::size_t end;
  bool self_closing = false;
  std::size_t attributes = 0;
  bool font_attribute = false;
  bool html_encoding = false;  // the first attribute named encoding says text/html or application/xhtml+xml
};

// Where a tag's name that starts at `from` ends: at white space, a '/', a '>' or the end of the page.
std::size_t tag_name_end(std::string_view html, std::size_t from);

// Reads a tag's attributes from the end of its name up to the '>' that closes it.
TagRest tag_close(std::string_view html, std::size_t from);

// Just after the next '>' from `from`, or the end of the page.
std::size_t after_gt(std::string_view html, std::size_t from);

// Where "<!" markup at `lt` ends: a "<!--" comment, a "<![CDATA[" section (read as one only where
// `cdata_allowed`: in svg or math content), a doctype or other "<!" markup up to its '>'.
std::size_t declaration_end(std::string_view html, std::size_t lt, bool cdata_allowed);

// Where a raw text element named `name` (as written) whose contents start at `from` ends: at the
// "</" of its end tag, or the end of the page.
std::size_t raw_text_end(std::string_view html, std::size_t from, std::string_view name);

// gumbo's tag for a name as written, in any case; GUMBO_TAG_UNKNOWN for names it has no constant for.
GumboTag tag_of(std::string_view name);

}  // namespace pressby::html::scan
