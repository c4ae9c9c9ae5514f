// Developer tool: runs the program's scraping code on saved pages, for debugging real pages and for
// benchmarks. Not installed for users.
//
//   pressby-scrape text [FILE]                       HTML to text, bytes exact
//   pressby-scrape issues LANG [FILE] [--origin URL] archive entries, one JSON object a line
//   pressby-scrape novelties LANG [FILE]             stories of an issue page, one JSON object a line
//
// FILE defaults to standard input. Layout failures end as the program's fatal stops (status 101).

#include <nlohmann/json.hpp>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "core/env.hpp"
#include "core/failure.hpp"
#include "core/lang.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "html/text.hpp"
#include "news/issues.hpp"
#include "news/novelties.hpp"

namespace {

using namespace pressby;

struct Options {
  std::string lang_text;
  std::string file;  // empty: standard input
  std::optional<std::string> origin;
};

std::string read_input(const std::string& file) {
  if (file.empty() || file == "-") {
    std::ostringstream all;
    all << std::cin.rdbuf();
    return all.str();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) fatal("Failed to read " + file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_out(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void print_record(std::string_view title, std::string_view link) {
  nlohmann::ordered_json record;
  record["title"] = title;
  record["link"] = link;
  write_out(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  write_out("\n");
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
    if (text->parsed()) {
      write_out(html_to_text(page));
    } else if (issues->parsed()) {
      std::string origin = options.origin.value_or(Settings::from_env(Env::from_process()).origin(*lang));
      for (const auto& issue : parse_issues(*lang, page, origin).issues) print_record(issue.title, issue.link);
    } else {
      for (const auto& novelty : parse_novelties(*lang, page).novelties) print_record(novelty.title, novelty.link);
    }
    std::fflush(stdout);
    return 0;
  } catch (const FatalError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", strip_controls(format_fatal(error)).c_str());
    return 101;
  }
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
