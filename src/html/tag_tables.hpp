#pragma once
// Tables of gumbo's tags that the parse-cost scan (parse_budget.cpp) follows, copied by hand from the
// HTML standard's tree-construction rules, which gumbo 0.10.1 implements. Each table names the part
// of the rules it copies; the ones marked "not the standard's" are the scan's own, derived from them.
// The tables are indexed by gumbo's tag enum, so a gumbo with other tags must be checked against them.

#include <gumbo.h>

#include <array>
#include <cstddef>
#include <initializer_list>

namespace pressby::html {

// gumbo 0.10.1 has 150 tags before GUMBO_TAG_UNKNOWN. Another count means another gumbo (CMake pins
// 0.10.1, and the Windows build the same version's npm sources): re-check every table below against its
// tag list (src/tag.in) and its parser.c (the scopes, the special category, the "in body" start and end
// tags that close paragraphs and blocks, table parts, raw-text elements, foreign-content breakouts and
// integration points, the formatting elements and markers), and the behaviours the scan copies from gumbo
// rather than from the standard (in 0.10.1 an unknown end tag closes the nearest unknown element whatever
// its name). Then run `FUZZ_TARGETS=parse_budget make fuzz FUZZ_SECONDS=600`: its oracle is gumbo's own
// tree, whose depth and element count must never pass the scan's estimate
// (ParseBudget.TheScanEstimatesNoLessThanGumbosTree keeps the cases found so far), and `make bench`, since
// the arena and extraction figures follow gumbo's allocation pattern.
static_assert(GUMBO_TAG_LAST == 151,
              "gumbo's tag enum changed: re-check the tables of html/tag_tables.hpp against the new gumbo's "
              "tree builder and run the parse_budget fuzz target before changing this count");

// A set of gumbo's tags, indexed by its enum (GUMBO_TAG_LAST included: the scan marks with it).
using TagSet = std::array<bool, GUMBO_TAG_LAST + 1>;

constexpr TagSet tag_set(std::initializer_list<GumboTag> tags) {
  TagSet set{};
  for (GumboTag tag : tags) set[tag] = true;
  return set;
}

constexpr TagSet operator|(TagSet a, const TagSet& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = a[i] || b[i];
  return a;
}

// "Has an element in scope" (the stack of open elements): the HTML element types where a scope ends
// (the scan decides for svg and math elements itself). select is added: the scan does not follow
// select's own rules, so it never pops across one.
inline constexpr TagSet kScopeEnds =
    tag_set({GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD, GUMBO_TAG_TH,
             GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_SELECT});
// "Has an element in button scope" and "has an element in list item scope": the scope above plus
// button, or plus ol and ul.
inline constexpr TagSet kButtonScopeEnds = kScopeEnds | tag_set({GUMBO_TAG_BUTTON});
inline constexpr TagSet kListScopeEnds = kScopeEnds | tag_set({GUMBO_TAG_OL, GUMBO_TAG_UL});
// "Has an element in table scope": html, table and template (and the scan's select).
inline constexpr TagSet kTableScopeEnds =
    tag_set({GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_SELECT});

// "The special category" (the stack of open elements): an end tag of an ordinary element ("any other
// end tag" in body) that meets one of these before its own element is ignored. Its MathML and SVG
// members are svg and math elements, which the scan decides for itself: an HTML element named mi or
// desc is no special element.
inline constexpr TagSet kSpecial =
    kScopeEnds |
    tag_set({GUMBO_TAG_ADDRESS,   GUMBO_TAG_AREA,     GUMBO_TAG_ARTICLE,    GUMBO_TAG_ASIDE,    GUMBO_TAG_BASE,
             GUMBO_TAG_BASEFONT,  GUMBO_TAG_BGSOUND,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,     GUMBO_TAG_BR,
             GUMBO_TAG_BUTTON,    GUMBO_TAG_CENTER,   GUMBO_TAG_COL,        GUMBO_TAG_COLGROUP, GUMBO_TAG_DD,
             GUMBO_TAG_DETAILS,   GUMBO_TAG_DIR,      GUMBO_TAG_DIV,        GUMBO_TAG_DL,       GUMBO_TAG_DT,
             GUMBO_TAG_EMBED,     GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,   GUMBO_TAG_FOOTER,
             GUMBO_TAG_FORM,      GUMBO_TAG_FRAME,    GUMBO_TAG_FRAMESET,   GUMBO_TAG_H1,       GUMBO_TAG_H2,
             GUMBO_TAG_H3,        GUMBO_TAG_H4,       GUMBO_TAG_H5,         GUMBO_TAG_H6,       GUMBO_TAG_HEAD,
             GUMBO_TAG_HEADER,    GUMBO_TAG_HGROUP,   GUMBO_TAG_HR,         GUMBO_TAG_IFRAME,   GUMBO_TAG_IMG,
             GUMBO_TAG_INPUT,     GUMBO_TAG_ISINDEX,  GUMBO_TAG_LI,         GUMBO_TAG_LINK,     GUMBO_TAG_LISTING,
             GUMBO_TAG_MAIN,      GUMBO_TAG_MENU,     GUMBO_TAG_META,       GUMBO_TAG_NAV,      GUMBO_TAG_NOEMBED,
             GUMBO_TAG_NOFRAMES,  GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OL,         GUMBO_TAG_P,        GUMBO_TAG_PARAM,
             GUMBO_TAG_PLAINTEXT, GUMBO_TAG_PRE,      GUMBO_TAG_SCRIPT,     GUMBO_TAG_SECTION,  GUMBO_TAG_SOURCE,
             GUMBO_TAG_STYLE,     GUMBO_TAG_SUMMARY,  GUMBO_TAG_TBODY,      GUMBO_TAG_TEXTAREA, GUMBO_TAG_TFOOT,
             GUMBO_TAG_THEAD,     GUMBO_TAG_TITLE,    GUMBO_TAG_TR,         GUMBO_TAG_TRACK,    GUMBO_TAG_UL,
             GUMBO_TAG_WBR,       GUMBO_TAG_XMP});

// Not the standard's: where the scan's search for a p to close stops when a block starts. It is
// "has a p element in button scope" ended also by every special element, for gumbo's rules differ in
// places (an open main keeps the paragraph open).
inline constexpr TagSet kParagraphSearchEnds = [] {
  TagSet set = kButtonScopeEnds | kSpecial;
  set[GUMBO_TAG_P] = false;
  return set;
}();

// Elements that never stay open: the "void elements" (the HTML syntax), with the start tags "in body"
// treats as void (image, isindex), and html, head and body, whose start tags the parser merges into
// the ones it already made.
inline constexpr TagSet kVoid = tag_set(
    {GUMBO_TAG_AREA,   GUMBO_TAG_BASE,    GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,     GUMBO_TAG_COL,
     GUMBO_TAG_EMBED,  GUMBO_TAG_FRAME,   GUMBO_TAG_HR,       GUMBO_TAG_IMG,     GUMBO_TAG_IMAGE,  GUMBO_TAG_INPUT,
     GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK,    GUMBO_TAG_META,     GUMBO_TAG_PARAM,   GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK,
     GUMBO_TAG_WBR,    GUMBO_TAG_ISINDEX, GUMBO_TAG_HTML,     GUMBO_TAG_HEAD,    GUMBO_TAG_BODY});

// The "in body" insertion mode's start tags that "close a p element" when one is in button scope
// (address … ul, h1-h6, pre, listing, li, dd, dt, hr, xmp).
inline constexpr TagSet kClosesParagraph =
    tag_set({GUMBO_TAG_ADDRESS,    GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
             GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DIV,    GUMBO_TAG_DL,         GUMBO_TAG_FIELDSET,
             GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,
             GUMBO_TAG_MENU,       GUMBO_TAG_NAV,     GUMBO_TAG_OL,     GUMBO_TAG_P,          GUMBO_TAG_SECTION,
             GUMBO_TAG_SUMMARY,    GUMBO_TAG_UL,      GUMBO_TAG_H1,     GUMBO_TAG_H2,         GUMBO_TAG_H3,
             GUMBO_TAG_H4,         GUMBO_TAG_H5,      GUMBO_TAG_H6,     GUMBO_TAG_PRE,        GUMBO_TAG_LISTING,
             GUMBO_TAG_LI,         GUMBO_TAG_DD,      GUMBO_TAG_DT,     GUMBO_TAG_HR,         GUMBO_TAG_XMP});

// The "in body" insertion mode's end tags that pop to their element when it is in scope (address …
// ul, dd, dt, and applet, marquee, object).
inline constexpr TagSet kBlockEnds =
    tag_set({GUMBO_TAG_ADDRESS,  GUMBO_TAG_ARTICLE,    GUMBO_TAG_ASIDE,   GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BUTTON,
             GUMBO_TAG_CENTER,   GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DIV,        GUMBO_TAG_DL,
             GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,     GUMBO_TAG_HEADER,
             GUMBO_TAG_HGROUP,   GUMBO_TAG_LISTING,    GUMBO_TAG_MAIN,    GUMBO_TAG_MENU,       GUMBO_TAG_NAV,
             GUMBO_TAG_OL,       GUMBO_TAG_PRE,        GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,    GUMBO_TAG_UL,
             GUMBO_TAG_DD,       GUMBO_TAG_DT,         GUMBO_TAG_APPLET,  GUMBO_TAG_MARQUEE,    GUMBO_TAG_OBJECT});

// The table elements of the "in table", "in table body", "in row" and "in cell" insertion modes,
// whose end tags close in table scope.
inline constexpr TagSet kTableEnds =
    tag_set({GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TR, GUMBO_TAG_TD,
             GUMBO_TAG_TH, GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP});

// "Generate implied end tags": the elements whose end tags the parser implies.
inline constexpr TagSet kImpliedEnds =
    tag_set({GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP, GUMBO_TAG_P, GUMBO_TAG_RB,
             GUMBO_TAG_RP, GUMBO_TAG_RT, GUMBO_TAG_RTC});

// "In body": h1-h6, which close each other.
inline constexpr TagSet kHeadings =
    tag_set({GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});

// Elements whose content is text up to their own end tag (outside foreign content): the "generic raw
// text element parsing algorithm" and the "generic RCDATA element parsing algorithm" elements,
// with script.
inline constexpr TagSet kRawText = tag_set({GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE,
                                            GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES});

// "The rules for parsing tokens in foreign content": the start tags that leave svg or math content
// (font only with color, face or size, which the scan checks itself).
inline constexpr TagSet kBreaksOutOfForeign =
    kHeadings |
    tag_set({GUMBO_TAG_B,       GUMBO_TAG_BIG,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,  GUMBO_TAG_BR,   GUMBO_TAG_CENTER,
             GUMBO_TAG_CODE,    GUMBO_TAG_DD,   GUMBO_TAG_DIV,        GUMBO_TAG_DL,    GUMBO_TAG_DT,   GUMBO_TAG_EM,
             GUMBO_TAG_EMBED,   GUMBO_TAG_HEAD, GUMBO_TAG_HR,         GUMBO_TAG_I,     GUMBO_TAG_IMG,  GUMBO_TAG_LI,
             GUMBO_TAG_LISTING, GUMBO_TAG_MENU, GUMBO_TAG_META,       GUMBO_TAG_NOBR,  GUMBO_TAG_OL,   GUMBO_TAG_P,
             GUMBO_TAG_PRE,     GUMBO_TAG_RUBY, GUMBO_TAG_S,          GUMBO_TAG_SMALL, GUMBO_TAG_SPAN, GUMBO_TAG_STRONG,
             GUMBO_TAG_STRIKE,  GUMBO_TAG_SUB,  GUMBO_TAG_SUP,        GUMBO_TAG_TABLE, GUMBO_TAG_TT,   GUMBO_TAG_U,
             GUMBO_TAG_UL,      GUMBO_TAG_VAR});

// "MathML text integration point" and "HTML integration point" (tree construction): elements inside
// foreign content whose children are HTML again, the first in MathML, the second in SVG (an mi in svg
// content or a title in math content is none). A MathML annotation-xml is an HTML integration point
// only when its encoding attribute says HTML, which the scan checks itself.
inline constexpr TagSet kMathTextIntegrationPoints =
    tag_set({GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT});
inline constexpr TagSet kSvgIntegrationPoints = tag_set({GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC, GUMBO_TAG_TITLE});

// "Formatting elements" (the stack of open elements), the ones the list of active formatting
// elements holds.
inline constexpr TagSet kFormatting = tag_set(
    {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT, GUMBO_TAG_I, GUMBO_TAG_NOBR,
     GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});

// "The list of active formatting elements": the elements whose start tag inserts a marker.
inline constexpr TagSet kMarkers = tag_set({GUMBO_TAG_APPLET, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TD,
                                            GUMBO_TAG_TH, GUMBO_TAG_CAPTION, GUMBO_TAG_TEMPLATE});

// Not the standard's: start tags after which the parser may have popped open formatting elements
// ("close a p element", "generate implied end tags" before rb, rp, rt, rtc, the a and nobr start
// tags' adoption agency, a button, form, select or option closing its own kind, table parts).
inline constexpr TagSet kMayPop =
    kClosesParagraph | kTableEnds |
    tag_set({GUMBO_TAG_A,        GUMBO_TAG_NOBR,    GUMBO_TAG_BUTTON,    GUMBO_TAG_SELECT,   GUMBO_TAG_OPTION,
             GUMBO_TAG_OPTGROUP, GUMBO_TAG_FORM,    GUMBO_TAG_PLAINTEXT, GUMBO_TAG_FRAMESET, GUMBO_TAG_RB,
             GUMBO_TAG_RP,       GUMBO_TAG_RT,      GUMBO_TAG_RTC,       GUMBO_TAG_MENUITEM, GUMBO_TAG_BODY,
             GUMBO_TAG_HTML,     GUMBO_TAG_HEAD,    GUMBO_TAG_MAIN,      GUMBO_TAG_TEXTAREA, GUMBO_TAG_XMP,
             GUMBO_TAG_IFRAME,   GUMBO_TAG_NOEMBED, GUMBO_TAG_NOSCRIPT,  GUMBO_TAG_IMAGE,    GUMBO_TAG_ISINDEX,
             GUMBO_TAG_INPUT,    GUMBO_TAG_KEYGEN});

}  // namespace pressby::html
