#pragma once
// A thin layer over gumbo: whole-document parsing, the two selectors the scrapers use (".class" and a
// tag name), the selection orders they rely on, and the few element reads they make.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"

struct GumboInternalNode;
struct GumboInternalOutput;

namespace pressby::html {

// A view of one element of a Document; valid while the Document lives.
class Element {
 public:
  explicit Element(const GumboInternalNode* node) : node_(node) {}

  // The child elements, in order; text and comment children are skipped.
  std::vector<Element> children() const;
  std::optional<Element> first_child() const;
  // The n-th child element (0-based), if there are that many.
  std::optional<Element> child(std::size_t index) const;
  // The next element among the parent's children, if there is one.
  std::optional<Element> next_sibling() const;
  // The value of an attribute without namespace, character references already decoded.
  std::optional<std::string_view> attribute(std::string_view name) const;
  // The direct child text nodes joined, as parsed: not trimmed, text inside child elements left out.
  std::string own_text() const;
  // Every text node inside the element, its own and its descendants', joined in document order, as parsed.
  std::string text() const;
  // The children serialised back to HTML by the HTML standard's fragment serialisation.
  std::string inner_html() const;
  void append_inner_html(std::string& out) const;

  const GumboInternalNode* node() const { return node_; }
  friend bool operator==(const Element&, const Element&) = default;

 private:
  const GumboInternalNode* node_;
};

// A selector compiled once: ".name" (class list contains name) or a bare tag name.
class Selector {
 public:
  static std::expected<Selector, Error> compile(std::string_view text);
  bool matches(const GumboInternalNode* node) const;

 private:
  enum class Kind { Class, Tag, UnknownTag };
  Selector(Kind kind, std::string name, int tag) : kind_(kind), name_(std::move(name)), tag_(tag) {}
  Kind kind_;
  std::string name_;
  int tag_;  // a GumboTag for Kind::Tag
};

class ParseArena;

// A parsed document, built in an arena of its own (see parse_arena.hpp) from a copy of the text.
// The parser accepts any input, but a page whose parse would cost too much time or memory is refused
// with a fatal stop that says the page is too complex to read.
class Document {
 public:
  explicit Document(std::string_view text);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  const GumboInternalNode* root() const;

 private:
  std::string text_;  // gumbo's tree points into it
  std::unique_ptr<ParseArena> arena_;
  GumboInternalOutput* output_ = nullptr;
};

// Matches among the descendants of a scope (the scope itself never matches), in document order
// except that a match inside another match comes before it (a post-order walk).
std::vector<Element> select_inner_first(const Document& document, const Selector& selector);
std::vector<Element> select_inner_first(Element scope, const Selector& selector);

// Matches among the descendants of a scope (the scope itself never matches), in document order.
std::vector<Element> select_in_document_order(Element scope, const Selector& selector);

// Matches among the descendants of a scope (the scope itself never matches), in document order,
// without the matches that lie inside another match: a container is read once, as a person sees one
// block however deeply a page nests it, and the cost of a selection stays that of one walk.
std::vector<Element> select_outermost(Element scope, const Selector& selector);

// The outermost matches of the whole document in the order the parser created them: document order,
// except where tree construction moved an element (foster parenting) or cloned one later (formatting
// elements), which takes its place by the source position of the token that made it.
std::vector<Element> select_outermost_in_creation_order(const Document& document, const Selector& selector);

}  // namespace pressby::html
