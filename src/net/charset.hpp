#pragma once
// Which character set a downloaded body is in, and the body as UTF-8. Finding the declared character
// set is plain byte scanning, the same on every platform; the conversion is the system's
// (sys/text_encoding).

#include <optional>
#include <string>
#include <string_view>

namespace pressby {

// The `charset` parameter of a Content-Type value ("text/html; charset=\"ISO-8859-1\"" gives
// "ISO-8859-1"), unquoted and unescaped but otherwise as written; nothing when there is none.
std::optional<std::string> charset_from_content_type(std::string_view content_type);

// The character set an HTML page declares in its first 1,024 bytes, by a `<meta charset=...>` or a
// `<meta http-equiv="Content-Type" content="...; charset=...">`, found the way browsers look for it
// before parsing (comments and other tags are stepped over, attributes read with their quoting).
// Lowercased, as the attribute values are read; nothing when the page declares none there.
std::optional<std::string> charset_from_meta(std::string_view body);

// "UTF-8", "UTF-16LE" or "UTF-16BE" when the body starts with that byte-order mark.
std::optional<std::string> charset_from_bom(std::string_view body);

// The converter's name for a character set label as pages and headers write it, or nothing for a label
// that cannot be a name (empty, or with characters no name has). Labels follow the web's registry
// (case does not matter, blanks around are dropped): "latin1", "iso-8859-1", "us-ascii" and "windows-1252"
// all mean WINDOWS-1252, since pages labelled Latin-1 are written in the Windows superset (curly
// quotes, dashes and the euro sign in 0x80-0x9F) and browsers read them so; "shift_jis", "sjis", "x-sjis"
// mean CP932, whose ASCII half keeps the backslash and tilde (plain SHIFT_JIS turns them into yen and
// overline); "utf-16" means UTF-16LE; "gb2312" and "gbk" mean GB18030, their superset. Other labels are
// passed on as they are, for the converter to know or not.
std::optional<std::string> charset_name_for_label(std::string_view label);

// A downloaded body as UTF-8. The declared character set is taken from the Content-Type value, else
// (for an HTML page or an untyped body) from a meta tag in the first 1,024 bytes, else from a byte-order
// mark; a declaration whose name the converter does not know is passed over for the next one. A body in
// another character set is converted (bytes that do not convert become U+FFFD, a UTF-16 byte-order mark
// is dropped); a UTF-8 or undeclared body has its invalid sequences replaced by U+FFFD and stays
// otherwise byte for byte as it came.
std::string body_to_utf8(std::string_view bytes, std::string_view content_type);

}  // namespace pressby
