#include "html/parse_budget.hpp"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "html/scan_tokenizer.hpp"
#include "html/tag_tables.hpp"

namespace pressby::html {

namespace {

using scan::TagRest;

// The most elements one run of the adoption agency makes: eight rounds, each cloning the formatting
// element and up to three of the formatting elements inside it.
constexpr std::uint64_t kAdoptionClones = 8 * 4;

// An entry of the list of active formatting elements: an element, or a marker (tag LAST).
struct Active {
  GumboTag tag;
  std::string_view attributes;
  std::uint64_t clone_bytes;
  std::uint32_t element = 0;  // the open element it stands for (an index of Scan::open_), 0 for none
};

struct Open {
  GumboTag tag;
  std::string_view name;  // as written, for tags gumbo has no constant for
  bool foreign;
  bool svg = false;              // for a foreign element: in the SVG namespace rather than MathML's
  std::uint32_t element = 0;     // for a formatting element: its index in Scan::open_
  bool table_part = false;       // a table, template, or a row group, row or cell where the parser keeps one
  bool html_annotation = false;  // a MathML annotation-xml whose encoding is HTML: an integration point
};

class Scan {
 public:
  Scan(std::string_view html, const ParseLimits& limits) : html_(html), limits_(limits) {}

  ParseWork run() {
    // Every parse makes html, head and body, whatever the page says.
    work_.elements = 3;
    work_.max_depth = 3;
    std::size_t pos = 0;
    while (pos < html_.size() && within_limits()) {
      std::size_t lt = html_.find('<', pos);
      if (lt != pos) text();
      if (lt == std::string_view::npos) break;
      if (lt + 1 >= html_.size()) {
        text();  // a '<' at the end is text
        break;
      }
      pos = markup(lt);
    }
    return work_;
  }

 private:
  // Reads the markup at a '<' and returns where the scan goes on.
  std::size_t markup(std::size_t lt) {
    char next = html_[lt + 1];
    if (next == '!') return scan::declaration_end(html_, lt, current_foreign());
    if (next == '?') return scan::after_gt(html_, lt + 1);
    bool end = next == '/';
    std::size_t name_start = lt + (end ? 2 : 1);
    if (name_start >= html_.size() || !base::is_ascii_alpha(html_[name_start])) {
      // "<" without a letter is text; "</" without one is dropped ("</>") or a comment up to '>'.
      if (end && name_start < html_.size()) return scan::after_gt(html_, name_start);
      text();  // "</" at the very end is text as well
      return end ? html_.size() : lt + 1;
    }
    std::size_t name_end = scan::tag_name_end(html_, name_start);
    std::string_view name = html_.substr(name_start, name_end - name_start);
    TagRest rest = scan::tag_close(html_, name_end);
    std::size_t tag_end = rest.end;
    GumboTag tag = scan::tag_of(name);
    work_.stack_steps += stack_.size() + 3;  // html, head or body and the tokens' own walks
    work_.elements += elements_made(tag, end);
    if (end) {
      if (tag == GUMBO_TAG_BR) text();  // "</br>" is a br start tag to the parser, after re-creation
      maybe_popped_ = true;
      // In svg and math content the parser matches an end tag by all it holds between "</" and '>'.
      end_tag(tag, html_.substr(name_start, tag_end - 1 - name_start));
      return tag_end;
    }
    std::string_view attributes = html_.substr(name_end, tag_end - name_end);
    // Start tags other than blocks and table parts re-create formatting elements as text does; some
    // pop first (an open a, nobr or button, an option), so a pop counts before them.
    if (kMayPop[tag] || kSpecial[tag]) maybe_popped_ = true;
    if (!kClosesParagraph[tag] && !kTableEnds[tag]) text();
    // An a start tag while an a is active, or nobr while one is open, runs the adoption agency.
    if ((tag == GUMBO_TAG_A && has_active(tag)) || (tag == GUMBO_TAG_NOBR && counts_[tag] > 0)) {
      work_.elements += kAdoptionClones;
    }
    start_tag(tag, name, rest);
    if (kFormatting[tag] && !current_foreign()) {
      add_active(tag, attributes, rest.attributes);
      if (!stack_.empty() && stack_.back().tag == tag) link_last_active(stack_.back());
    }
    if (kMarkers[tag]) active_.push_back(Active{.tag = GUMBO_TAG_LAST, .attributes = {}, .clone_bytes = 0});
    // In a select the parser ignores plaintext and the raw text elements but script, so the
    // tokenizer goes on reading tags.
    bool ignored_in_select = tag != GUMBO_TAG_SCRIPT && (tag == GUMBO_TAG_PLAINTEXT || kRawText[tag]) && open_select();
    if (tag == GUMBO_TAG_PLAINTEXT && !current_foreign() && !ignored_in_select) return html_.size();
    if (kRawText[tag] && !stack_.empty() && stack_.back().tag == tag && !stack_.back().foreign && !ignored_in_select) {
      return scan::raw_text_end(html_, tag_end, name);
    }
    return tag_end;
  }

  // The elements a tag makes, those the parser adds around it included.
  static std::uint64_t elements_made(GumboTag tag, bool end) {
    if (end) return tag == GUMBO_TAG_P || tag == GUMBO_TAG_BR ? 1 : 0;  // "</p>" with no p open, "</br>"
    switch (tag) {
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        return 3;  // a row group and a row when the cell stands straight in a table
      case GUMBO_TAG_TR:
      case GUMBO_TAG_COL:
        return 2;  // the row group or column group
      default:
        return 1;
    }
  }

  // Whether the parser keeps a start tag pushed onto the current stack as part of a table: a row group
  // in a table or template, a row in a row group or template, a cell in a row or template. Elsewhere
  // (body content, even inside a template) it ignores rows and cells, and the ones the scan keeps
  // open there close nothing.
  bool table_part(GumboTag tag) const {
    if (tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TEMPLATE) return true;
    if (stack_.empty() || !stack_.back().table_part) return false;
    GumboTag parent = stack_.back().tag;
    switch (tag) {
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
        return parent == GUMBO_TAG_TABLE || parent == GUMBO_TAG_TEMPLATE;
      case GUMBO_TAG_TR:
        return parent == GUMBO_TAG_TBODY || parent == GUMBO_TAG_THEAD || parent == GUMBO_TAG_TFOOT ||
               parent == GUMBO_TAG_TEMPLATE;
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        return parent == GUMBO_TAG_TR || parent == GUMBO_TAG_TEMPLATE;
      default:
        return false;
    }
  }

  static bool integration_point(const Open& open) {
    return open.foreign &&
           (open.svg ? kSvgIntegrationPoints[open.tag] : kMathTextIntegrationPoints[open.tag] || open.html_annotation);
  }

  // Whether the parser reads a start tag under the current node by the HTML rules rather than as
  // svg or math content: at an integration point (but mglyph and malignmark stay MathML in a MathML
  // text integration point), and an svg in an annotation-xml, whatever its encoding.
  bool html_start_tag(GumboTag tag) const {
    if (!current_foreign()) return true;
    const Open& current = stack_.back();
    if (current.svg) return kSvgIntegrationPoints[current.tag];
    if (kMathTextIntegrationPoints[current.tag]) return tag != GUMBO_TAG_MGLYPH && tag != GUMBO_TAG_MALIGNMARK;
    return current.html_annotation || (current.tag == GUMBO_TAG_ANNOTATION_XML && tag == GUMBO_TAG_SVG);
  }

  bool current_foreign() const { return !stack_.empty() && stack_.back().foreign; }

  // Whether an end tag closes an svg or math element: gumbo 0.10.1 compares, ignoring case, the
  // element's name as written up to the first white space (of C's isspace, vertical tab included)
  // with the whole text of the end tag between "</" and '>', so "</g >" closes no g.
  static bool closes_foreign(const Open& open, std::string_view end_tag_text) {
    return base::equals_ignoring_ascii_case(open.name.substr(0, open.name.find('\v')), end_tag_text);
  }

  // Which svg and math elements end a walk down the stack. gumbo's scopes and its special category
  // hold, of these, only the integration points and MathML's annotation-xml (the special category
  // not svg's title), and its table scope none: a walk passes every other svg or math element.
  enum class ForeignStops { Scope, Special, None };

  static bool foreign_stop(const Open& open, ForeignStops stops) {
    if (stops == ForeignStops::None) return false;
    if (open.svg) {
      return open.tag == GUMBO_TAG_FOREIGNOBJECT || open.tag == GUMBO_TAG_DESC ||
             (stops == ForeignStops::Scope && open.tag == GUMBO_TAG_TITLE);
    }
    return kMathTextIntegrationPoints[open.tag] || open.tag == GUMBO_TAG_ANNOTATION_XML;
  }

  // The index of the nearest open element that `is_target` accepts, if no HTML element of `ends`
  // and no svg or math element of `stops` lies above it.
  template <class Target>
  std::optional<std::size_t> find_open(Target&& is_target, const TagSet& ends, ForeignStops stops) {
    for (std::size_t i = stack_.size(); i-- > 0;) {
      ++work_.stack_steps;
      const Open& open = stack_[i];
      if (is_target(open)) return i;
      if (open.foreign ? foreign_stop(open, stops) : ends[open.tag]) return std::nullopt;
    }
    return std::nullopt;
  }

  // The select whose own rules the parser follows: the nearest HTML select, unless a template lies
  // above it (its contents are read by the body's rules).
  std::optional<std::size_t> open_select() {
    if (counts_[GUMBO_TAG_SELECT] == 0) return std::nullopt;
    for (std::size_t i = stack_.size(); i-- > 0;) {
      ++work_.stack_steps;
      if (stack_[i].foreign) continue;
      if (stack_[i].tag == GUMBO_TAG_SELECT) return i;
      if (stack_[i].tag == GUMBO_TAG_TEMPLATE) return std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> find_tag(GumboTag tag, const TagSet& ends, ForeignStops stops) {
    if (counts_[tag] == 0) return std::nullopt;
    return find_open([tag](const Open& open) { return open.tag == tag && !open.foreign; }, ends, stops);
  }

  void pop_to(std::size_t index) {
    while (stack_.size() > index) {
      if (kMarkers[stack_.back().tag]) clear_active_to_marker();
      if (stack_.back().element != 0) open_[stack_.back().element] = false;
      --counts_[stack_.back().tag];
      stack_.pop_back();
    }
  }

  void push(GumboTag tag, std::string_view name, bool foreign) {
    bool table = !foreign && table_part(tag);
    stack_.push_back(Open{.tag = tag, .name = name, .foreign = foreign, .table_part = table});
    ++counts_[tag];
    note_depth();
  }

  // A start tag, read by the rules of the insertion mode the parser is in for it: foreign content,
  // or the HTML rules with a table's and a select's rules before those of the body.
  void start_tag(GumboTag tag, std::string_view name, const TagRest& rest) {
    bool breaks_out = kBreaksOutOfForeign[tag] || (tag == GUMBO_TAG_FONT && rest.font_attribute);
    bool in_foreign = !breaks_out && !html_start_tag(tag);
    // A select ignores svg and math, so what follows stays HTML.
    if (!in_foreign && (tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH) && !current_foreign() && open_select()) return;
    if (in_foreign || tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH) {
      start_foreign(tag, name, rest, in_foreign);
      return;
    }
    leave_foreign();
    if (current_foreign()) {
      push(tag, name, false);  // at an integration point
      return;
    }
    close_paragraph_before(tag);
    start_in_table(tag);
    if (!start_in_select(tag)) return;
    start_in_body(tag);
    if (!kVoid[tag]) push(tag, name, false);
  }

  // An element in foreign content takes the namespace of the one it is in.
  void start_foreign(GumboTag tag, std::string_view name, const TagRest& rest, bool in_foreign) {
    if (rest.self_closing) return;
    bool svg = in_foreign ? stack_.back().svg : tag == GUMBO_TAG_SVG;
    push(tag, name, true);
    stack_.back().svg = svg;
    stack_.back().html_annotation = !svg && tag == GUMBO_TAG_ANNOTATION_XML && rest.html_encoding;
  }

  // Leaving foreign content: the parser pops svg and math elements down to an HTML element or an
  // integration point, then reads the tag as HTML.
  void leave_foreign() {
    while (current_foreign() && !integration_point(stack_.back())) pop_to(stack_.size() - 1);
  }

  // A form closes a paragraph too, unless the parser ignores it: while the form element pointer is
  // set (from a form start tag to a form end tag), outside templates.
  void close_paragraph_before(GumboTag tag) {
    bool template_open = counts_[GUMBO_TAG_TEMPLATE] > 0;
    bool form_taken = tag == GUMBO_TAG_FORM && (!form_pointer_ || template_open);
    if (kClosesParagraph[tag] || form_taken) {
      // Only across elements that surely do not end the button scope for the parser.
      if (auto p = find_tag(GUMBO_TAG_P, kParagraphSearchEnds, ForeignStops::Scope)) pop_to(*p);
    }
    if (form_taken && !template_open) form_pointer_ = true;
  }

  // The table's rules: what a table, a row, a cell or a column closes first or gets around it.
  void start_in_table(GumboTag tag) {
    if (tag == GUMBO_TAG_COL || (kTableEnds[tag] && tag != GUMBO_TAG_TABLE)) clear_to_table();
    // A table start tag in a table, its row groups, rows or column group closes that table first.
    if (tag == GUMBO_TAG_TABLE) {
      if (auto table = enclosing_table()) pop_to(*table);
    }
    switch (tag) {
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        if (counts_[GUMBO_TAG_TD] + counts_[GUMBO_TAG_TH] > 0) {
          auto cell =
              find_open([](const Open& o) { return (o.tag == GUMBO_TAG_TD || o.tag == GUMBO_TAG_TH) && o.table_part; },
                        kTableScopeEnds, ForeignStops::None);
          if (cell) pop_to(*cell);
        }
        implied_table_parents(tag);
        break;
      case GUMBO_TAG_COL:
        if (!stack_.empty() && stack_.back().tag == GUMBO_TAG_TABLE) note_depth(1);
        break;
      case GUMBO_TAG_TR:
        if (counts_[GUMBO_TAG_TR] > 0) {
          auto row = find_open([](const Open& o) { return o.tag == GUMBO_TAG_TR && o.table_part; }, kTableScopeEnds,
                               ForeignStops::None);
          if (row) pop_to(*row);
        }
        implied_table_parents(tag);
        break;
      default:
        break;
    }
  }

  // The select's rules; false when the tag makes no element.
  bool start_in_select(GumboTag tag) {
    switch (tag) {
      case GUMBO_TAG_SELECT:
      case GUMBO_TAG_INPUT:
      case GUMBO_TAG_KEYGEN:
      case GUMBO_TAG_TEXTAREA:
        // In a select the parser reads a select start tag as its end tag, and input, keygen and
        // textarea close the select before they are read.
        if (auto select = open_select()) {
          pop_to(*select);
          if (tag == GUMBO_TAG_SELECT) return false;
        }
        break;
      default:
        break;
    }
    return true;
  }

  // The body's rules: the open elements a list item, a ruby part, an option or a heading closes.
  void start_in_body(GumboTag tag) {
    switch (tag) {
      case GUMBO_TAG_LI:
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT: {
        // An open list item of the same kind closes, unless a special element other than
        // address, div or p lies above it.
        bool definition = tag != GUMBO_TAG_LI;
        for (std::size_t i = stack_.size(); i-- > 0;) {
          ++work_.stack_steps;
          const Open& node = stack_[i];
          GumboTag open = node.tag;
          if (node.foreign) {
            if (foreign_stop(node, ForeignStops::Special)) break;
            continue;
          }
          if (definition ? (open == GUMBO_TAG_DD || open == GUMBO_TAG_DT) : open == GUMBO_TAG_LI) {
            pop_to(i);
            break;
          }
          if (kSpecial[open] && open != GUMBO_TAG_ADDRESS && open != GUMBO_TAG_DIV && open != GUMBO_TAG_P) break;
        }
        break;
      }
      case GUMBO_TAG_RB:
      case GUMBO_TAG_RTC:
      case GUMBO_TAG_RP:
      case GUMBO_TAG_RT:
        // With a ruby in scope the parser first closes the elements whose end tags it implies (an
        // rtc stays open for rp and rt).
        if (find_tag(GUMBO_TAG_RUBY, kScopeEnds, ForeignStops::Scope)) {
          bool keep_rtc = tag == GUMBO_TAG_RP || tag == GUMBO_TAG_RT;
          while (!stack_.empty() && !stack_.back().foreign && kImpliedEnds[stack_.back().tag] &&
                 !(keep_rtc && stack_.back().tag == GUMBO_TAG_RTC)) {
            pop_to(stack_.size() - 1);
          }
        }
        break;
      case GUMBO_TAG_OPTION:
      case GUMBO_TAG_OPTGROUP:
        if (!stack_.empty() && stack_.back().tag == GUMBO_TAG_OPTION) pop_to(stack_.size() - 1);
        break;
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
        if (!stack_.empty() && kHeadings[stack_.back().tag]) pop_to(stack_.size() - 1);
        break;
      default:
        break;
    }
  }

  // Before a table part in a table, row group or row the parser clears the stack back to it: the
  // elements it foster-parented in front of the table, which the scan still holds above it, close.
  // Only when the nearest table part the scan holds is one of these, and no select takes the tags.
  void clear_to_table() {
    if (counts_[GUMBO_TAG_TABLE] == 0 || open_select()) return;
    for (std::size_t i = stack_.size(); i-- > 0;) {
      ++work_.stack_steps;
      if (!stack_[i].table_part) continue;
      GumboTag part = stack_[i].tag;
      bool clears = part == GUMBO_TAG_TABLE || part == GUMBO_TAG_TBODY || part == GUMBO_TAG_THEAD ||
                    part == GUMBO_TAG_TFOOT || part == GUMBO_TAG_TR;
      if (clears && i + 1 < stack_.size()) {
        pop_to(i + 1);
        maybe_popped_ = true;  // a formatting element among them is re-created by what comes next
      }
      return;
    }
  }

  // The table whose own rules (table, row group, row, column group) the parser follows: none in a
  // cell, a caption, a template or a select.
  std::optional<std::size_t> enclosing_table() {
    if (counts_[GUMBO_TAG_TABLE] == 0 || open_select()) return std::nullopt;
    for (std::size_t i = stack_.size(); i-- > 0;) {
      ++work_.stack_steps;
      const Open& open = stack_[i];
      if (!open.table_part) continue;
      if (open.tag == GUMBO_TAG_TABLE) return i;
      if (open.tag == GUMBO_TAG_TD || open.tag == GUMBO_TAG_TH || open.tag == GUMBO_TAG_CAPTION ||
          open.tag == GUMBO_TAG_TEMPLATE) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // A row or cell put straight into a table gets the row group (and row) the parser adds.
  void implied_table_parents(GumboTag tag) {
    if (stack_.empty()) return;
    GumboTag current = stack_.back().tag;
    if (current == GUMBO_TAG_TABLE) push(GUMBO_TAG_TBODY, {}, false);
    current = stack_.back().tag;
    bool group = current == GUMBO_TAG_TBODY || current == GUMBO_TAG_THEAD || current == GUMBO_TAG_TFOOT;
    if (tag != GUMBO_TAG_TR && group) push(GUMBO_TAG_TR, {}, false);
  }

  void end_tag(GumboTag tag, std::string_view text) {
    if (stack_.empty()) return;
    // In foreign content an end tag closes the nearest svg or math element of its name below the
    // current node, whatever lies between; with none above the first HTML element, the parser reads
    // it by the HTML rules.
    for (std::size_t i = stack_.size(); i-- > 0 && stack_[i].foreign;) {
      ++work_.stack_steps;
      if (closes_foreign(stack_[i], text)) {
        pop_to(i);
        return;
      }
    }
    std::optional<std::size_t> open;
    if (tag == GUMBO_TAG_P) {
      open = find_tag(tag, kButtonScopeEnds, ForeignStops::Scope);
    } else if (tag == GUMBO_TAG_LI) {
      open = find_tag(tag, kListScopeEnds, ForeignStops::Scope);
    } else if (kHeadings[tag]) {
      open = find_open([](const Open& o) { return kHeadings[o.tag] && !o.foreign; }, kScopeEnds, ForeignStops::Scope);
    } else if (tag == GUMBO_TAG_TEMPLATE) {
      // A template end tag closes the nearest template wherever it lies, with all above it.
      open = find_tag(tag, TagSet{}, ForeignStops::None);
    } else if (tag == GUMBO_TAG_SELECT) {
      open = find_tag(tag, kTableScopeEnds, ForeignStops::None);
    } else if (kTableEnds[tag]) {
      // Only a table part the parser kept: a row it ignored in body content has nothing to close.
      open =
          find_open([tag](const Open& o) { return o.tag == tag && o.table_part; }, kTableScopeEnds, ForeignStops::None);
    } else if (kBlockEnds[tag]) {
      open = find_tag(tag, kScopeEnds, ForeignStops::Scope);
    } else if (tag == GUMBO_TAG_FORM || tag == GUMBO_TAG_OPTION || tag == GUMBO_TAG_OPTGROUP) {
      if (tag == GUMBO_TAG_FORM && counts_[GUMBO_TAG_TEMPLATE] == 0) form_pointer_ = false;
      if (stack_.back().tag == tag) open = stack_.size() - 1;
    } else if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_BR || kVoid[tag]) {
      return;
    } else {
      // Formatting elements and every other element: closed only with no special element above.
      // Only HTML elements match: an svg or math element the scan still holds is not closed here.
      // gumbo 0.10.1 compares its tag enum alone, so an unknown end tag closes the nearest unknown
      // element whatever its name ("<x-a><x-b></x-a>" closes the x-b only).
      open = find_open([&](const Open& o) { return !o.foreign && o.tag == tag; }, kSpecial, ForeignStops::Special);
      // An active formatting element leaves the list when it closes, or when it is no longer open.
      if (kFormatting[tag] && (open || counts_[tag] == 0)) remove_last_active(tag);
      // Still open below a special element: the adoption agency clones it and the formatting
      // elements between them into that element.
      if (kFormatting[tag] && !open && counts_[tag] > 0) work_.elements += kAdoptionClones;
    }
    if (open) pop_to(*open);
  }

  bool within_limits() const { return !exceeds(work_, limits_); }

  // Text re-creates every formatting element that a pop closed and that is still active. The scan
  // does not follow which ones are open: after anything that may have popped, it counts them all.
  void text() {
    if (!maybe_popped_) return;
    maybe_popped_ = false;
    work_.clone_bytes += active_bytes_;
    work_.elements += active_.size();
    work_.stack_steps += active_.size();
    // The elements the scan itself saw closed are re-created on its stack, as the parser does: a
    // paragraph that closes over a b and the text after it leave a new b open, one per repeat.
    // Like the parser, from the entry after the last marker or open element.
    std::size_t first = active_.size();
    while (first > 0 && active_[first - 1].tag != GUMBO_TAG_LAST &&
           !(active_[first - 1].element != 0 && open_[active_[first - 1].element])) {
      --first;
    }
    for (std::size_t i = first; i < active_.size(); ++i) {
      if (active_[i].element == 0) continue;
      push(active_[i].tag, gumbo_normalized_tagname(active_[i].tag), false);
      active_[i].element = 0;
      link_active(active_[i], stack_.back());
    }
    note_depth();
  }

  // Ties an entry of the list of active formatting elements to the open element it stands for.
  void link_active(Active& entry, Open& open) {
    entry.element = open.element = static_cast<std::uint32_t>(open_.size());
    open_.push_back(true);
  }
  void link_last_active(Open& open) { link_active(active_.back(), open); }

  // The parser's stack holds what the scan's holds (html and body below it) and the formatting
  // elements it re-created, which are all on the list of active formatting elements.
  // The 3 are html, body and a void element on top (a col in a table adds its column group).
  void note_depth(std::size_t above = 0) {
    work_.max_depth = std::max(work_.max_depth, stack_.size() + 3 + above + active_.size());
  }

  bool has_active(GumboTag tag) const {
    for (std::size_t i = active_.size(); i-- > 0 && active_[i].tag != GUMBO_TAG_LAST;) {
      if (active_[i].tag == tag) return true;
    }
    return false;
  }

  void add_active(GumboTag tag, std::string_view attributes, std::size_t attribute_count) {
    // At most three entries of one tag and attributes after the last marker (the "Noah's Ark" rule).
    std::size_t same = 0;
    std::size_t earliest = active_.size();
    for (std::size_t i = active_.size(); i-- > 0 && active_[i].tag != GUMBO_TAG_LAST;) {
      ++work_.stack_steps;
      if (active_[i].tag == tag && active_[i].attributes == attributes) {
        ++same;
        earliest = i;
      }
    }
    if (same >= 3) remove_active(earliest);
    // A clone is a node with a copy of every attribute: name, value and a record of its own.
    std::uint64_t bytes = 256 + 2 * attributes.size() + 96 * attribute_count;
    active_.push_back(Active{.tag = tag, .attributes = attributes, .clone_bytes = bytes});
    active_bytes_ += bytes;
  }

  void remove_active(std::size_t index) {
    active_bytes_ -= active_[index].clone_bytes;
    active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(index));
    work_.stack_steps += active_.size() - index;
  }

  // The last active entry of a tag after the last marker, as an end tag of that element removes it.
  void remove_last_active(GumboTag tag) {
    for (std::size_t i = active_.size(); i-- > 0 && active_[i].tag != GUMBO_TAG_LAST;) {
      ++work_.stack_steps;
      if (active_[i].tag == tag) {
        remove_active(i);
        return;
      }
    }
  }

  void clear_active_to_marker() {
    while (!active_.empty()) {
      Active last = active_.back();
      active_.pop_back();
      active_bytes_ -= last.clone_bytes;
      if (last.tag == GUMBO_TAG_LAST) return;
    }
  }

  std::string_view html_;
  ParseLimits limits_;
  bool maybe_popped_ = false;
  bool form_pointer_ = false;  // the parser's form element pointer, as far as the scan follows it
  std::vector<Active> active_;
  std::uint64_t active_bytes_ = 0;
  ParseWork work_;
  std::vector<Open> stack_;
  std::vector<bool> open_ = {false};  // whether each formatting element the scan linked is still open
  std::array<std::uint32_t, GUMBO_TAG_LAST + 1> counts_{};
};

}  // namespace

ParseWork estimate_parse_work(std::string_view html, const ParseLimits& limits) { return Scan(html, limits).run(); }

ParsedShape parsed_shape(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  ParsedShape shape;
  // Walked without recursion: the tree may be as deep as the scan allows.
  std::vector<std::pair<const GumboNode*, std::size_t>> pending{{output->document, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    const GumboVector* children = &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      ++depth;
      ++shape.elements;
      shape.depth = std::max(shape.depth, depth);
      children = &node->v.element.children;
    } else if (node->type != GUMBO_NODE_DOCUMENT) {
      continue;
    }
    for (unsigned i = 0; i < children->length; ++i) {
      pending.emplace_back(static_cast<const GumboNode*>(children->data[i]), depth);
    }
  }
  gumbo_destroy_output(&options, output);
  return shape;
}

std::optional<std::string_view> refusal_reason(const ParseWork& work, const ParseLimits& limits) {
  if (work.stack_steps > limits.stack_steps) return "its elements nest too deeply";
  if (work.clone_bytes > limits.clone_bytes) return "it repeats too many open formatting elements";
  if (work.elements > limits.elements) return "it has too many elements";
  return std::nullopt;
}

}  // namespace pressby::html
