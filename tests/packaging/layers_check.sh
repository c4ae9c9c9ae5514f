#!/usr/bin/env bash
# The layering check refuses what it is there to refuse. Each case is a tiny source tree with the
# check beside it: one file added to a clean tree, then the status and the message the check gives.
# usage: layers_check.sh SOURCE_DIR
set -uo pipefail
src=$1
source "$(dirname "$0")/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A clean tree: a file in every layer, each including only what lies below it.
clean_tree() {
    local tree=$1
    mkdir -p "$tree/scripts" "$tree/src"/{base,sys/posix,core,tui,news,cli} "$tree/tools"
    cp "$src/scripts/check_layers.sh" "$tree/scripts/"
    printf '#pragma once\n#include <string_view>\n' >"$tree/src/base/ascii.hpp"
    printf '#pragma once\n#include <string>\n#include "base/ascii.hpp"\n' >"$tree/src/sys/console.hpp"
    printf '#include "sys/console.hpp"\n#include <unistd.h>\n#include <sys/ioctl.h>\n' >"$tree/src/sys/posix/console.cpp"
    printf '#include "sys/console.hpp"\n#include "base/ascii.hpp"\n' >"$tree/src/core/text.cpp"
    printf '#include "core/text.hpp"\n#include "sys/console.hpp"\n' >"$tree/src/tui/terminal.cpp"
    printf '#include "tui/terminal.hpp"\n' >"$tree/src/news/issues.cpp"
    printf '#include "news/issues.hpp"\n#include <cstdio>\n' >"$tree/src/cli/driver.cpp"
    printf '#include "cli/driver.hpp"\n' >"$tree/src/main.cpp"
    printf '#include "news/issues.hpp"\n#include <string>\n' >"$tree/tools/scrape.cpp"
}

# check_case NAME FILE CONTENT STATUS MESSAGE: FILE (relative to the tree) with CONTENT added to a clean
# tree; the check must end with STATUS and, when MESSAGE is given, say it on standard error.
check_case() {
    local name=$1 file=$2 content=$3 want=$4 message=$5
    local tree="$tmp/$name"
    clean_tree "$tree"
    if [[ -n $file ]]; then
        mkdir -p "$(dirname "$tree/$file")"
        printf '%s\n' "$content" >"$tree/$file"
    fi
    "$tree/scripts/check_layers.sh" >"$tree.out" 2>"$tree.err"
    local got=$?
    [[ $got == "$want" ]] || fail "$name: status $got, not $want"$'\n'"$(cat "$tree.err")"
    if [[ -n $message ]] && ! grep -qF -- "$message" "$tree.err"; then
        fail "$name: standard error does not say '$message':"$'\n'"$(cat "$tree.err")"
    fi
}

#          name                    file                       content                         status message
check_case clean_tree              ""                         ""                              0 ""
check_case upward_include          src/core/lang.cpp          '#include "tui/terminal.hpp"'   1 "src/core/lang.cpp:1: core (layer 2) must not include tui (layer 3)"
check_case sideways_include        src/news/sources.cpp       '#include "article/article.hpp"' 1 "news (layer 4) must not include article (layer 4)"
check_case reader_beside_summary   src/reader/pager.cpp       '#include "summary/json.hpp"'   1 "reader (layer 5) must not include summary (layer 5)"
check_case summary_reads_article   src/summary/ask.cpp        '#include "article/article.hpp"' 0 ""
check_case article_includes_reader src/article/render.cpp     '#include "reader/frame.hpp"'   1 "article (layer 4) must not include reader (layer 5)"
check_case gumbo_in_html           src/html/document.cpp      '#include <gumbo.h>'            0 ""
check_case gumbo_in_article        src/article/walk.cpp       '#include <gumbo.h>'            0 ""
check_case gumbo_in_reader         src/reader/render.cpp      '#include <gumbo.h>'            1 "src/reader/render.cpp:1: includes <gumbo.h>; only src/html/ and src/article/ may"
check_case store_includes_news     src/store/history.cpp      '#include "news/issues.hpp"'    1 "store (layer 3) must not include news (layer 4)"
check_case sys_includes_core       src/sys/file.hpp           '#include "core/env.hpp"'       1 "sys (layer 1) must not include core (layer 2)"
check_case base_includes_sys       src/base/utf8.hpp          '#include "sys/console.hpp"'    1 "src/base/utf8.hpp:1: base (layer 0) must not include sys (layer 1)"
check_case base_includes_core      src/base/escapes.hpp       '#include "core/text.hpp"'      1 "base (layer 0) must not include core (layer 2)"
check_case base_includes_base      src/base/utf8.hpp          '#include "base/ascii.hpp"'     0 ""
check_case cli_includes_base       src/cli/list.cpp           '#include "base/ascii.hpp"'     0 ""
check_case source_file_in_base     src/base/utf8.cpp          '#include "base/utf8.hpp"'      1 "src/base/utf8.cpp: src/base/ is header-only"
check_case os_header_in_base       src/base/wide.hpp          '#include <windows.h>'          1 "src/base/wide.hpp:1: includes an OS header"
check_case unistd_in_tui           src/tui/keys.cpp           '#include <unistd.h>'           1 "src/tui/keys.cpp:1: includes an OS header (#include <unistd.h>)"
check_case termios_in_portable_sys src/sys/console2.hpp       '#include <termios.h>'          1 "src/sys/console2.hpp:1: includes an OS header"
check_case windows_header_in_cli   src/cli/story.cpp          '#  include <Windows.h>'        1 "src/cli/story.cpp:1: includes an OS header"
check_case sys_header_in_tool      tools/bench.cpp            '#include <sys/stat.h>'         1 "tools/bench.cpp:1: includes an OS header"
check_case platform_file_above_sys src/cli/launch.cpp         '#include "sys/posix/retry.hpp"' 1 "src/cli/launch.cpp:1: includes a platform's own file"
check_case windows_floor_may       src/sys/windows/console.cpp '#include <windows.h>'         0 ""
check_case windows_in_console_rules src/sys/console/vt.cpp '#include <windows.h>'          1 "src/sys/console/vt.cpp:1: includes an OS header"
check_case console_rules_in_sys   src/sys/console/keys.cpp   '#include "sys/console.hpp"'    0 ""
check_case winhttp_in_the_floor    src/sys/windows/http.cpp   '#include <winhttp.h>'          0 ""
check_case winhttp_backend_above   src/net/fetch_winhttp.cpp  '#include <windows.h>'          1 "src/net/fetch_winhttp.cpp:1: includes an OS header"
check_case winhttp_name_elsewhere  src/net/fetch.cpp          '#include <winhttp.h>'          1 "src/net/fetch.cpp:1: includes an OS header"
check_case folder_without_layer    src/page/page.cpp          '#include <string>'             1 "folder src/page/ has no layer"

# Writers of standard output and standard error: only core/output, the spinner and the platform floor.
#          name                    file                       content                                  status message
check_case fprintf_in_cli          src/cli/driver2.cpp        'std::fprintf(stderr, "Error: %s\n", s);' 1 "src/cli/driver2.cpp:1: writes to standard output or error itself (std::fprintf(stderr"
check_case printf_in_news          src/news/debug.cpp         '  printf("%d\n", n);'                    1 "src/news/debug.cpp:1: writes to standard output or error itself"
check_case fwrite_in_tui           src/tui/frame.cpp          'std::fwrite(p, 1, n, out);'             1 "src/tui/frame.cpp:1: writes to standard output or error itself"
check_case puts_in_reader          src/reader/dump.cpp        'puts(text.c_str());'                    1 "src/reader/dump.cpp:1: writes to standard output"
check_case cout_in_store           src/store/dump.cpp         'std::cout << row;'                      1 "src/store/dump.cpp:1: writes to standard output"
check_case cerr_in_summary         src/summary/warn.cpp       'std::cerr << "bad";'                    1 "src/summary/warn.cpp:1: writes to standard output"
check_case fmt_print_to_stderr     src/cli/sync2.cpp          'fmt::print(stderr, "x");'               1 "src/cli/sync2.cpp:1: writes to standard output"
check_case stdout_handed_on        src/reader/flush.cpp       'std::fflush(stdout);'                   1 "src/reader/flush.cpp:1: writes to standard output"
check_case floor_writer_in_cli     src/cli/search2.cpp        '(void)sys::write_all(sys::Stream::Output, s);' 1 "src/cli/search2.cpp:1: writes to standard output"
check_case writer_in_tool          tools/scrape2.cpp          'std::fprintf(stderr, "usage\n");'       1 "tools/scrape2.cpp:1: writes to standard output"
check_case output_module_may       src/core/output.cpp        'sys::write_stream(sys::Stream::Error, s); std::fflush(stdout);' 0 ""
check_case spinner_may             src/tui/spinner.cpp        'std::fwrite(p, 1, n, stdout);'          0 ""
check_case floor_may_write         src/sys/posix/stdio.cpp    'std::fflush(stderr);'                   0 ""
check_case comments_and_texts_may  src/cli/help.cpp           'auto s = "printf(\"%d\", stdout)"; // std::cout << x' 0 ""
check_case snprintf_may            src/news/format.cpp        'std::snprintf(buf, sizeof buf, "%d", n);' 0 ""
check_case print_out_may           src/cli/list.cpp           'print_out(line); print_err(line);'      0 ""

# The check also takes the tree to look at as its argument, and the repository itself passes.
tree="$tmp/by_argument"
clean_tree "$tree"
printf '#include <fcntl.h>\n' >"$tree/src/tui/raw.cpp"
"$src/scripts/check_layers.sh" "$tree" >/dev/null 2>&1 && fail "by_argument: a tree given as argument was not checked"
# A tree given by a relative path has its tools checked too.
tree="$tmp/relative"
clean_tree "$tree"
printf '#include <unistd.h>\n' >"$tree/tools/probe.cpp"
(cd "$tmp" && "$src/scripts/check_layers.sh" relative >/dev/null 2>&1) && fail "relative: the tools of a relative tree were not checked"
"$src/scripts/check_layers.sh" >/dev/null 2>"$tmp/repo.err" || fail "the repository itself: $(cat "$tmp/repo.err")"

finish "layers check: ok"
