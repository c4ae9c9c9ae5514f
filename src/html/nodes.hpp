#pragma once
// The few questions every reader of gumbo's tree asks of a node, written once: its children, whether
// it is an element, an attribute's value.

#include <gumbo.h>

#include <string_view>

namespace pressby::html {

inline const GumboVector& children_of(const GumboNode* node) {
  return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

inline const GumboNode* child_at(const GumboNode* node, unsigned index) {
  return static_cast<const GumboNode*>(children_of(node).data[index]);
}

inline bool is_element(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// The attribute's value; empty when the node is no element or has no such attribute.
inline std::string_view attribute(const GumboNode* node, const char* name) {
  if (!is_element(node)) return {};
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  return a ? std::string_view(a->value) : std::string_view{};
}

}  // namespace pressby::html
