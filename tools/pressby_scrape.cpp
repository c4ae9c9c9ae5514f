// Developer tool: runs the program's scraping code on saved pages, for debugging real pages and for
// benchmarks. Not installed for users.
//
//   pressby-scrape text [FILE]                       HTML to text, bytes exact
//   pressby-scrape issues LANG [FILE] [--origin URL] archive entries, one JSON object a line; the archive
//                                                    layout that found them on standard error ("layout: …")
//   pressby-scrape novelties LANG [FILE]             stories of an issue page, one JSON object a line
//   pressby-scrape article [FILE] [--url URL]        the page's article as plain text (status 1 when the
//                  [--reader | --meta]               page holds none); --reader: the reader's text;
//                                                    --meta: its metadata as one JSON object
//
// FILE defaults to standard input. Layout failures end as the program's fatal stops (status 101).

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "article/article.hpp"
#include "core/env.hpp"
#include "core/failure.hpp"
#include "core/lang.hpp"
#include "core/output.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "html/text.hpp"
#include "news/issues.hpp"
#include "news/novelties.hpp"
#include "news/sources.hpp"
#include "sys/environment.hpp"
#include "sys/file.hpp"

namespace {

using namespace pressby;
using html::html_to_text;

struct Options {
  std::string lang_text;
  std::string file;  // empty: standard input
  std::optional<std::string> origin;
  std::string url;
  bool reader = false;
  bool meta = false;
};

std::string meta_json(const ArticleMeta& meta) {
  nlohmann::ordered_json record;
  record["title"] = meta.title;
  record["author"] = meta.author;
  record["published"] = meta.published;
  record["site_name"] = meta.site_name;
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The whole input: standard input when `file` is empty or "-".
std::string read_input(const std::string& file) {
  const bool from_stdin = file.empty() || file == "-";
  auto bytes = from_stdin ? sys::read_standard_input() : sys::read_whole_file(file);
  if (!bytes) fatal("Failed to read " + (from_stdin ? std::string("standard input") : file), bytes.error());
  return std::move(*bytes);
}

// Everything the tool prints goes out at once, straight to the descriptor (more than one write only
// when the system takes less).
void write_listing(std::string_view bytes) {
  if (auto written = pressby::write_out(bytes); !written) {
    fatal("Failed to write standard output", written.error().description);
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
  print_err(line);
}

Lang lang_of(const std::string& text) {
  auto lang = parse_lang(text);
  if (!lang) throw CLI::ValidationError("LANG", "unknown language " + strip_controls(text));
  return *lang;
}

int run(int argc, const char* const* argv) {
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

  auto* article = app.add_subcommand("article", "the article of a page, as plain text");
  article->add_option("FILE", options.file, "HTML file; standard input when absent");
  article->add_option("--url", options.url, "the page's address, for its relative links");
  auto* reader_flag = article->add_flag("--reader", options.reader, "the reader's text instead");
  article->add_flag("--meta", options.meta, "the metadata as one JSON object instead")->excludes(reader_flag);

  std::optional<Lang> lang;
  try {
    app.parse(argc, argv);
    if (!text->parsed() && !article->parsed()) lang = lang_of(options.lang_text);
  } catch (const CLI::ParseError& e) {
    int status = app.exit(e);
    return status == static_cast<int>(CLI::ExitCodes::Success) ? 0 : 2;
  }

  try {
    std::string page = read_input(options.file);
    std::string out;
    if (text->parsed()) {
      out = html::html_to_text(page);
    } else if (article->parsed()) {
      auto found = extract_article(page, options.url);
      if (!found) {
        print_err("no article found\n");
        return 1;
      }
      out = options.meta ? meta_json(found->meta) : options.reader ? found->reader_text : found->body_text;
    } else if (issues->parsed()) {
      std::string origin = options.origin.value_or(Settings::resolve(Env::from_process(), Config{}).origin(*lang));
      IssueList list = parse_issues(*lang, page, origin);
      report_layout(*lang, list.layout);
      for (const auto& issue : list.issues) add_record(out, issue.title, issue.link);
    } else {
      for (const auto& novelty : parse_novelties(*lang, page).novelties) add_record(out, novelty.title, novelty.link);
    }
    write_listing(out);
    return 0;
  } catch (const FatalError& error) {
    print_err(strip_controls(format_fatal(error)) + "\n");
    return 101;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = pressby::sys::program_arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const auto& argument : arguments) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);
  return run(static_cast<int>(arguments.size()), pointers.data());
}
