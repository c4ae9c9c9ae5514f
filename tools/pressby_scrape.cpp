// Developer tool: runs the program's scraping code on saved pages, for debugging real pages and for
// benchmarks. Not installed for users.
//
//   pressby-scrape text [FILE]                       HTML to text, bytes exact
//   pressby-scrape issues LANG [FILE] [--origin URL] archive entries, one JSON object a line; the archive
//                                                    layout that found them on standard error ("layout: …")
//   pressby-scrape novelties LANG [FILE]             stories of an issue page, one JSON object a line
//
// FILE defaults to standard input. Layout failures end as the program's fatal stops (status 101).

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/env.hpp"
#include "core/failure.hpp"
#include "core/file_descriptor.hpp"
#include "core/lang.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "html/text.hpp"
#include "news/issues.hpp"
#include "news/novelties.hpp"
#include "news/sources.hpp"

namespace {

using namespace pressby;
using html::html_to_text;

struct Options {
  std::string lang_text;
  std::string file;  // empty: standard input
  std::optional<std::string> origin;
};

// In a fresh process every 4 KiB page of a new buffer costs a page fault when it is first written, and
// on virtual machines a fault is dear: reading a 10 MiB page into plain memory costs several times the
// read itself. Memory advised for huge pages takes one fault per 2 MiB. Only advice: where the system
// does not take it, nothing changes.
void advise_huge_pages(char* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (size < kHugePage) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The whole input in as few reads as the system allows: a regular file is read at its size in one
// go; a pipe grows the buffer as it fills. One more read confirms the end.
std::string read_input(const std::string& file) {
  const bool from_stdin = file.empty() || file == "-";
  const FileDescriptor opened(from_stdin ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  const int in = from_stdin ? STDIN_FILENO : opened.get();
  const std::string name = from_stdin ? std::string("standard input") : file;
  if (in < 0) fatal("Failed to read " + name, std::strerror(errno));
  struct stat info {};
  std::size_t expected = 0;
  if (::fstat(in, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    expected = static_cast<std::size_t>(info.st_size);
  }
  // Filled by read() itself, not zeroed first: a regular file is read at its size, in one call.
  std::string bytes;
  std::size_t room = std::max<std::size_t>(expected + 1, 64 * 1024);
  for (std::size_t used = 0;;) {
    ssize_t n = 0;
    bytes.resize_and_overwrite(room, [&](char* data, std::size_t size) {
      advise_huge_pages(data, size);
      do n = ::read(in, data + used, size - used);
      while (n < 0 && errno == EINTR);
      return used + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    });
    if (n < 0) fatal("Failed to read " + name, std::strerror(errno));
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used == room) room *= 2;
  }
  return bytes;
}

// Everything the tool prints goes out at once, straight to the descriptor (more than one write only
// when the system takes less).
void write_out(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fatal("Failed to write standard output", std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void add_record(std::string& out, std::string_view title, std::string_view link) {
  nlohmann::ordered_json record;
  record["title"] = title;
  record["link"] = link;
  out += record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out += '\n';
}

// Which archive layout read the page, as the first line on standard error, so that a saved page of a
// redesigned site shows at once whether any of the known layouts still finds its entries.
void report_layout(Lang lang, std::string_view matched) {
  std::string line;
  if (!matched.empty()) {
    line = fmt::format("layout: {}\n", matched);
  } else {
    std::vector<std::string> tried;
    for (const auto& layout : source_of(lang).archive_layouts) {
      tried.push_back(fmt::format("{} ({})", layout.name, layout.entry_selector));
    }
    line = fmt::format("layout: none matched; tried {}\n", fmt::join(tried, ", "));
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}

Lang lang_of(const std::string& text) {
  auto lang = parse_lang(text);
  if (!lang) throw CLI::ValidationError("LANG", "unknown language " + strip_controls(text));
  return *lang;
}

int run(int argc, char** argv) {
  CLI::App app{"Runs pressby's scrapers on saved pages", "pressby-scrape"};
  app.require_subcommand(1);
  Options options;

  auto* text = app.add_subcommand("text", "HTML (FILE or standard input) to plain text");
  text->add_option("FILE", options.file, "HTML file; standard input when absent");

  auto* issues = app.add_subcommand("issues", "the issues of a newsletter's archive page");
  issues->add_option("LANG", options.lang_text, "language of the newsletter")->required();
  issues->add_option("FILE", options.file, "archive page; standard input when absent");
  issues->add_option("--origin", options.origin, "site origin the links are composed with");

  auto* novelties = app.add_subcommand("novelties", "the stories of an issue page");
  novelties->add_option("LANG", options.lang_text, "language of the newsletter")->required();
  novelties->add_option("FILE", options.file, "issue page; standard input when absent");

  std::optional<Lang> lang;
  try {
    app.parse(argc, argv);
    if (!text->parsed()) lang = lang_of(options.lang_text);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e);
    return status == static_cast<int>(CLI::ExitCodes::Success) ? 0 : 2;
  }

  try {
    std::string page = read_input(options.file);
    std::string out;
    if (text->parsed()) {
      out = html_to_text(page);
    } else if (issues->parsed()) {
      std::string origin = options.origin.value_or(Settings::from_env(Env::from_process()).origin(*lang));
      IssueList list = parse_issues(*lang, page, origin);
      report_layout(*lang, list.layout);
      for (const auto& issue : list.issues) add_record(out, issue.title, issue.link);
    } else {
      for (const auto& novelty : parse_novelties(*lang, page).novelties) add_record(out, novelty.title, novelty.link);
    }
    write_out(out);
    return 0;
  } catch (const FatalError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", strip_controls(format_fatal(error)).c_str());
    return 101;
  }
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
