#pragma once
// Which character set a downloaded body is in, and the body as UTF-8. Finding the declared character
// set is plain byte scanning, the same on every platform; the conversion is the system's
// (sys/text_encoding).

#include <cstddef>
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
// outside the web's registry (the Encoding Standard): browsers ignore those, and so does pressby. Case
// does not matter and blanks around are dropped. Where browsers read a label as a wider character set
// than it names, the name is the wider set's: "latin1", "iso-8859-1", "us-ascii" and "windows-1252" all
// mean WINDOWS-1252, since pages labelled Latin-1 are written in the Windows superset (curly quotes,
// dashes and the euro sign in 0x80-0x9F); "shift_jis", "sjis", "x-sjis" mean CP932, whose ASCII half
// keeps the backslash and tilde (plain SHIFT_JIS turns them into yen and overline); "gb2312" and "gbk"
// mean GB18030; "euc-kr" means CP949; "utf-16" means UTF-16LE. Two names are no converter's:
// "replacement" ("iso-2022-kr", "hz-gb-2312" and the other labels browsers refuse to decode) and
// "x-user-defined".
std::optional<std::string> charset_name_for_label(std::string_view label);

// A downloaded body as UTF-8, as browsers decode it: a byte-order mark decides first (and is dropped),
// then the charset of the Content-Type value, then (for an HTML page or an untyped body) a meta tag in
// the first 1,024 bytes, where UTF-16 and UTF-32 mean UTF-8; a label outside the registry is passed
// over for the next declaration, and with none the body is UTF-8. Bytes that do not convert become
// U+FFFD; a body declared in a character set the system converter lacks is read as UTF-8; a
// "replacement" body is one U+FFFD. The text is at most `limit` bytes, cut after the last whole
// character that fits, and the conversion stops there.
std::string body_to_utf8(std::string_view bytes, std::string_view content_type, std::size_t limit);

// The same within the download limit (kBodyLimit, net/fetch), so that a page in any character set
// costs what a page that came in UTF-8 costs.
std::string body_to_utf8(std::string_view bytes, std::string_view content_type);

}  // namespace pressby
