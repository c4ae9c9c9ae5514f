/*
 * Parses a page with gumbo and reads the resulting tree: finding elements, collecting their text
 * and writing them back as HTML. A Document first estimates the cost of the parse, then builds the
 * tree in its arena; Elements are bare pointers into that tree. Selection, text and serialisation
 * share one walk, walk_nodes, which reports each node on the way down and again on the way up.
 * Which of the two moments a caller acts on decides the order of its results.
 */
#include "html/document.hpp"

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/ascii.hpp"
#include "html/nodes.hpp"
#include "html/parse_arena.hpp"
#include "html/parse_budget.hpp"

namespace pressby::html {
namespace {

// The element's name as the source spelt it, lower-cased, for tags gumbo has no constant for.
std::string unknown_tag_name(const GumboElement& element) {
  // Works on a copy of the piece, because gumbo_tag_from_original_text narrows it in place from
  // the whole tag to the name: "<Foo bar>" becomes "Foo" and is returned as "foo". An element with
  // no source text gives an empty name.
  GumboStringPiece piece = element.original_tag;
  if (piece.data == nullptr || piece.length < 2 || piece.data[0] != '<') return {};
  gumbo_tag_from_original_text(&piece);
  return base::ascii_lowered(std::string_view(piece.data, piece.length));
}

// Appends the qualified name the serialisation writes for an element.
void append_element_name(std::string& out, const GumboElement& element) {
  // Tags gumbo knows outside SVG already have their final spelling. SVG names may need capitals,
  // and unknown ones must be read from the source.
  if (element.tag != GUMBO_TAG_UNKNOWN && element.tag_namespace != GUMBO_NAMESPACE_SVG) {
    out += gumbo_normalized_tagname(element.tag);
    return;
  }
  std::string name =
      element.tag == GUMBO_TAG_UNKNOWN ? unknown_tag_name(element) : std::string(gumbo_normalized_tagname(element.tag));
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
    GumboStringPiece piece{name.data(), name.size()};
    // Restores the mixed case SVG uses, such as foreignObject. Null means the name has no special
    // spelling and stays as it is.
    if (const char* adjusted = gumbo_normalize_svg_tagname(&piece)) name = adjusted;
  }
  out += name;
}

// Elements that have no content and so are written without an end tag. The tag alone does not
// settle it: append_inner_html also requires the HTML namespace.
bool is_void(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

// Text inside these HTML elements is written as it is.
bool is_raw_text_parent(const GumboNode* parent) {
  // Escaping a script's "a<b" would change the script, as entities are not decoded there. The rule
  // holds for HTML elements only; text in an SVG style element is escaped as usual.
  if (parent == nullptr || !is_element(parent) || parent->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  switch (parent->v.element.tag) {
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

constexpr std::string_view kNoBreakSpace = "\xc2\xa0";

// Escapes &, U+00A0 and either < > (text) or " (attribute values).
void append_escaped(std::string& out, std::string_view text, bool attribute) {
  // `start` marks the first byte not yet copied, so unchanged stretches are appended in one go.
  // For "a<b" in text, the match at 1 appends "a" and "&lt;" and sets start to 2; the last append
  // adds "b".
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view replacement;
    switch (text[i]) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        if (!attribute) replacement = "&lt;";
        break;
      case '>':
        if (!attribute) replacement = "&gt;";
        break;
      case '"':
        if (attribute) replacement = "&quot;";
        break;
      case '\xc2':
        // The byte C2 also begins other characters, so the second byte has to be checked before
        // this counts as a no-break space.
        if (i + 1 < text.size() && text[i + 1] == '\xa0') replacement = "&nbsp;";
        break;
      default:
        break;
    }
    if (replacement.empty()) continue;
    out.append(text.substr(start, i - start));
    out.append(replacement);
    // The no-break space is two bytes long and the others one. The extra step puts `start` after
    // its second byte, which would otherwise be copied as a stray byte.
    i += replacement == "&nbsp;" ? kNoBreakSpace.size() - 1 : 0;
    start = i + 1;
  }
  out.append(text.substr(start));
}

// Gumbo keeps a foreign attribute's prefix as a namespace and only the local part as its name, so
// the prefix is put back here. A plain "xmlns" is in the XMLNS namespace as well but is written
// without a prefix.
void append_attribute_name(std::string& out, const GumboAttribute& attribute) {
  switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
      out += "xlink:";
      break;
    case GUMBO_ATTR_NAMESPACE_XML:
      out += "xml:";
      break;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      if (std::string_view(attribute.name) != "xmlns") out += "xmlns:";
      break;
    case GUMBO_ATTR_NAMESPACE_NONE:
      break;
  }
  out += attribute.name;
}

void append_start_tag(std::string& out, const GumboElement& element) {
  out += '<';
  append_element_name(out, element);
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
    out += ' ';
    append_attribute_name(out, attribute);
    out += "=\"";
    // Values are always put in double quotes, which is why the attribute form of escaping replaces
    // '"' and leaves < and > alone.
    append_escaped(out, attribute.value, true);
    out += '"';
  }
  out += '>';
}

// The source offset that stands for when the parser created an element. A clone made for a
// formatting element is created when the token that needed it arrives: its first child's token.
std::size_t creation_offset(const GumboNode* node) {
  constexpr unsigned kCloned =
      GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED;
  // Clones nest (one per open formatting element): follow first children without recursion.
  while ((node->parse_flags & kCloned) != 0 && node->v.element.children.length > 0) {
    const GumboNode* first = child_at(node, 0);
    // The first child that is not an element was made from the token that caused the clone, so its
    // position stands for the whole chain of clones above it.
    if (!is_element(first)) return first->v.text.start_pos.offset;
    node = first;
  }
  // Reached by elements that are not clones, and by clones without children, which have only their
  // own recorded position to offer.
  return node->v.element.start_pos.offset;
}

// Visits the descendants of `scope` in document order, without recursion (pages may nest deeply)
// and without a stack of its own: it climbs back through the parent links. `visit(node, true)` comes
// on the way down and `visit(node, false)` on the way up, after the node's descendants.
template <class Visit>
void walk_nodes(const GumboNode* scope, Visit&& visit) {
  // The walk starts from the first child, so a scope without children has to return here.
  if (children_of(scope).length == 0) return;
  const GumboNode* node = child_at(scope, 0);
  while (true) {
    visit(node, true);
    if (is_element(node) && node->v.element.children.length > 0) {
      node = child_at(node, 0);
      continue;
    }
    // Leaves the current node, then moves to its next sibling or climbs to its parent and leaves
    // that too. For a scope holding a, with b inside it, and then c, the calls are a down, b down,
    // b up, a up, c down, c up.
    while (true) {
      visit(node, false);
      const GumboNode* parent = node->parent;
      auto next = static_cast<unsigned>(node->index_within_parent + 1);
      if (next < children_of(parent).length) {
        node = child_at(parent, next);
        break;
      }
      // Stops before the scope itself would be visited, which is why a scope never matches its own
      // selection and its own tags are not serialised.
      if (parent == scope) return;
      node = parent;
    }
  }
}

// Nodes that are not elements are still walked over; they are just not passed to `visit`.
template <class Visit>
void walk_elements(const GumboNode* scope, Visit&& visit) {
  walk_nodes(scope, [&](const GumboNode* node, bool entering) {
    if (is_element(node)) visit(node, entering);
  });
}

}  // namespace

std::vector<Element> Element::children() const {
  std::vector<Element> out;
  const GumboVector& all = children_of(node_);
  for (unsigned i = 0; i < all.length; ++i) {
    if (is_element(child_at(node_, i))) out.emplace_back(child_at(node_, i));
  }
  return out;
}

// `index` counts down over element children only. With the children text, a, text, b, child(1)
// passes a, lowers the index to 0 and returns b.
std::optional<Element> Element::child(std::size_t index) const {
  const GumboVector& all = children_of(node_);
  for (unsigned i = 0; i < all.length; ++i) {
    if (!is_element(child_at(node_, i))) continue;
    if (index == 0) return Element(child_at(node_, i));
    --index;
  }
  return std::nullopt;
}

std::optional<Element> Element::first_child() const { return child(0); }

std::optional<Element> Element::next_sibling() const {
  const GumboNode* parent = node_->parent;
  if (parent == nullptr) return std::nullopt;
  const GumboVector& all = children_of(parent);
  // index_within_parent counts text and comments too, so the node right after this one need not be
  // an element and the scan goes on until it finds one.
  for (unsigned i = static_cast<unsigned>(node_->index_within_parent) + 1; i < all.length; ++i) {
    if (is_element(child_at(parent, i))) return Element(child_at(parent, i));
  }
  return std::nullopt;
}

std::optional<std::string_view> Element::attribute(std::string_view name) const {
  if (!is_element(node_)) return std::nullopt;
  const GumboVector& attributes = node_->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto& attribute = *static_cast<const GumboAttribute*>(attributes.data[i]);
    // Skipping namespaced attributes keeps an xlink:href from answering for "href". The name is
    // compared exactly, so it must have the case gumbo stores.
    if (attribute.attr_namespace == GUMBO_ATTR_NAMESPACE_NONE && name == attribute.name) return attribute.value;
  }
  return std::nullopt;
}

std::string Element::own_text() const {
  std::string out;
  const GumboVector& all = children_of(node_);
  for (unsigned i = 0; i < all.length; ++i) {
    const GumboNode* child = child_at(node_, i);
    // Gumbo gives text made only of white space a type of its own. Leaving it out would run
    // together words that only a space between two tags keeps apart.
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA) {
      out += child->v.text.text;
    }
  }
  return out;
}

std::string Element::text() const {
  std::string out;
  walk_nodes(node_, [&out](const GumboNode* node, bool entering) {
    // Text nodes are reported twice like all others; without this check their text would be added
    // twice.
    if (entering &&
        (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)) {
      out += node->v.text.text;
    }
  });
  return out;
}

std::string Element::inner_html() const {
  std::string out;
  append_inner_html(out);
  return out;
}

// Adds to what `out` already holds. Start tags are written on the way down and end tags on the way
// up, so they nest: a paragraph with a line break inside gives "<p>", "a", "<br>", "b", "</p>".
void Element::append_inner_html(std::string& out) const {
  walk_nodes(node_, [&out](const GumboNode* node, bool entering) {
    switch (node->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = node->v.element;
        // The namespace matters because a foreign element that shares a void tag's name may have
        // content and needs its end tag.
        bool is_void_html = element.tag_namespace == GUMBO_NAMESPACE_HTML && is_void(element.tag);
        if (entering) {
          append_start_tag(out, element);
        } else if (!is_void_html) {
          out += "</";
          append_element_name(out, element);
          out += '>';
        }
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        if (!entering) break;
        // The parent decides, not the node: the same characters are written as they are inside a
        // script and escaped inside a paragraph.
        if (is_raw_text_parent(node->parent)) {
          out += node->v.text.text;
        } else {
          append_escaped(out, node->v.text.text, false);
        }
        break;
      case GUMBO_NODE_COMMENT:
        if (!entering) break;
        out += "<!--";
        out += node->v.text.text;
        out += "-->";
        break;
      case GUMBO_NODE_DOCUMENT:
        break;
    }
  });
}

// Accepts one class or one tag name and nothing combined: a space, '>' or second '.' fails the
// character test and comes back as an error. A class name keeps its case, while a tag name is
// lower-cased to agree with gumbo's names.
std::expected<Selector, Error> Selector::compile(std::string_view text) {
  auto is_name_char = [](char c) {
    return base::is_ascii_alnum(c) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  };
  bool is_class = text.starts_with('.');
  std::string_view name = is_class ? text.substr(1) : text;
  // The empty check comes first because name[0] is read later in the chain. As in CSS, a name
  // cannot start with a digit or with '-' and a digit, nor be "-" alone: "h1" passes, "1h" and
  // "-1" do not.
  bool valid = !name.empty() && std::all_of(name.begin(), name.end(), is_name_char) && !base::is_ascii_digit(name[0]) &&
               !(name.starts_with('-') && name.size() > 1 && base::is_ascii_digit(name[1])) && name != "-";
  if (!valid) return std::unexpected(Error{"unsupported selector \"" + std::string(text) + "\""});
  if (is_class) return Selector(Kind::Class, std::string(name), GUMBO_TAG_UNKNOWN);
  std::string lowered = base::ascii_lowered(name);
  GumboTag tag = gumbo_tag_enum(lowered.c_str());
  // Gumbo gives all tags it does not know the same constant, so these need a kind of their own
  // that compares names.
  return Selector(tag == GUMBO_TAG_UNKNOWN ? Kind::UnknownTag : Kind::Tag, lowered, tag);
}

bool Selector::matches(const GumboNode* node) const {
  if (!is_element(node)) return false;
  const GumboElement& element = node->v.element;
  switch (kind_) {
    case Kind::Tag:
      // Compares the tag without its namespace, so "title" matches a title element inside an SVG
      // as well as the page's own.
      return element.tag == tag_;
    case Kind::UnknownTag:
      return element.tag == GUMBO_TAG_UNKNOWN && unknown_tag_name(element) == name_;
    case Kind::Class: {
      auto value = Element(node).attribute("class");
      if (!value) return false;
      std::string_view rest = *value;
      // Compares whole words of the class list, with case. Looking for "a" in "ab a", the first
      // round reads "ab" and leaves " a"; the second skips the space and matches. Each round
      // removes at least one character, so the loop ends.
      while (!rest.empty()) {
        std::size_t start = 0;
        while (start < rest.size() && base::is_html_space(rest[start])) ++start;
        std::size_t end = start;
        while (end < rest.size() && !base::is_html_space(rest[end])) ++end;
        // White space at the end of the list leaves an empty word, which is not a class.
        if (end > start && rest.substr(start, end - start) == name_) return true;
        rest.remove_prefix(end);
      }
      return false;
    }
  }
  return false;
}

constexpr std::string_view kTooComplex = "The page is too complex to read";

Document::Document(std::string_view text) : text_(text) {
  // The estimate runs before the arena exists and before gumbo sees the text, so a page that is
  // refused costs no parse.
  if (auto reason = refusal_reason(estimate_parse_work(text_))) fatal(kTooComplex, *reason);
  arena_ = std::make_unique<ParseArena>();
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are not used: do not record them
  // Gumbo takes its memory through these callbacks and passes `userdata` back to them, so the
  // arena must be in place before the parse starts. The whole output, output_ included, then
  // belongs to the arena.
  options.allocator = &ParseArena::allocate_for;
  options.deallocator = &ParseArena::deallocate_for;
  options.userdata = arena_.get();
  // Parses the member copy and not the argument, because the tree keeps pointers into the source
  // that are read later, for instance for unknown tag names.
  output_ = gumbo_parse_with_options(&options, text_.data(), text_.size());
}

// The tree lives in the arena: it goes in one piece, without gumbo's recursive free.
Document::~Document() = default;

// This is the document node above the html element, so a selection that starts from it can match
// html as well.
const GumboNode* Document::root() const { return output_->document; }

std::vector<Element> select_inner_first(Element scope, const Selector& selector) {
  std::vector<Element> out;
  walk_elements(scope.node(), [&](const GumboNode* node, bool entering) {
    // Matching on the way up puts inner matches first: for A containing B, followed by C, the
    // result is B, A, C.
    if (!entering && selector.matches(node)) out.emplace_back(node);
  });
  return out;
}

std::vector<Element> select_inner_first(const Document& document, const Selector& selector) {
  return select_inner_first(Element(document.root()), selector);
}

std::vector<Element> select_in_document_order(Element scope, const Selector& selector) {
  std::vector<Element> out;
  walk_elements(scope.node(), [&](const GumboNode* node, bool entering) {
    // Matching on the way down gives A, B, C for the same tree.
    if (entering && selector.matches(node)) out.emplace_back(node);
  });
  return out;
}

std::vector<Element> select_outermost(Element scope, const Selector& selector) {
  std::vector<Element> out;
  const GumboNode* open = nullptr;  // the match being walked through; matches inside it are passed over
  walk_elements(scope.node(), [&](const GumboNode* node, bool entering) {
    if (!entering) {
      // Only leaving the open match itself ends the skipping; leaving an element inside it changes
      // nothing. For A containing B, followed by C, the result is A, C.
      if (node == open) open = nullptr;
    } else if (open == nullptr && selector.matches(node)) {
      open = node;
      out.emplace_back(node);
    }
  });
  return out;
}

std::vector<Element> select_outermost_in_creation_order(const Document& document, const Selector& selector) {
  std::vector<std::pair<std::size_t, Element>> keyed;
  for (Element match : select_outermost(Element(document.root()), selector)) {
    keyed.emplace_back(creation_offset(match.node()), match);
  }
  // A foster-parented element stands before its table in the tree but comes from a later token:
  // offsets 40 and 10 in document order are sorted to 10 and 40. The sort is stable so that
  // matches with equal offsets stay in document order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Element> out;
  out.reserve(keyed.size());
  for (const auto& entry : keyed) out.push_back(entry.second);
  return out;
}

}  // namespace pressby::html
