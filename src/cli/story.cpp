/*
 * Takes a reader from an issue's link to one of its stories on screen. Both entry points share the
 * same first half: list the stories, let the user pick one, download it. Then they record the
 * story as opened and show it, in a view the user picks or straight as a summary. Download and
 * body failures come back as errors, while a cancelled menu ends the program from inside the
 * prompt and never returns here.
 */
#include "cli/story.hpp"

#include <optional>
#include <vector>

#include "cli/browser.hpp"
#include "cli/history.hpp"
#include "cli/progress.hpp"
#include "cli/prompts.hpp"
#include "cli/summary_view.hpp"
#include "core/output.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "net/fetch.hpp"
#include "news/library.hpp"
#include "news/novelties.hpp"
#include "reader/viewer.hpp"

namespace pressby {
namespace {

void print_link_line(std::string_view prefix, std::string_view link) {
  std::string line(prefix);
  line += one_line(link);
  line += '\n';
  print_out(line);
}

struct ChosenStory {
  Novelty novelty;
  Response response;
};

// Story menu, then the download of the chosen story; the download's failure is returned.
std::expected<ChosenStory, Error> choose_and_download(Lang lang, std::string_view issue_link, const Context& context,
                                                      HistoryKeeper& history) {
  auto list = novelties_with_progress(lang, issue_link, context);
  if (!list) return std::unexpected(list.error());
  const std::vector<std::string> marks = history.story_marks(list->novelties);
  history.record_stories(lang, issue_link, list->novelties);
  std::size_t chosen = select_or_exit("What new do you like to watch?", list->novelties, &Novelty::title,
                                      "No new provided", context, marks);
  // The menu answers with an index into this same list, so two stories with equal titles stay
  // distinct. The reference is moved from only at the return, after the link has served for the
  // download.
  Novelty& story = list->novelties[chosen];
  auto response = page_library().get(story.link, PageKind::Lasting);
  if (!response) return std::unexpected(std::move(response.error().error));
  return ChosenStory{std::move(story), std::move(*response)};
}

// What a summary is asked about: the article's plain text in article mode, when the page has an
// article; the whole page's text otherwise.
std::string summary_source(const Response& response, const Context& context) {
  // The body is dereferenced unchecked: callers must have made sure that it holds a text.
  StoryPage page(*response.body, response.final_url);
  if (context.settings.article_first) {
    if (const auto& article = page.article()) return article->summary_text;
  }
  return page.text();
}

// How the history names a view.
std::string_view view_name(View view) {
  switch (view) {
    case View::Web:
      return "web";
    case View::Terminal:
      return "terminal";
    case View::IaDraft:
      return "summary";
  }
  // Each named view has returned by now; only a value outside the enumeration gets here.
  return "web";
}

}  // namespace

bool is_youtube_address(std::string_view final_url) {
  // Compare with the host in lower case, as a URL serialiser writes it.
  return with_lowercase_authority(final_url).find("youtube") != std::string::npos;
}

std::expected<void, Error> watch_issue(Lang lang, std::string_view issue_link, const Context& context,
                                       HistoryKeeper& history) {
  auto story = choose_and_download(lang, issue_link, context, history);
  if (!story) return std::unexpected(story.error());
  const std::string& link = story->novelty.link;

  // The test uses the address the download ended at, so a link that redirects to the video site
  // counts too. This path asks for no view and prints no link line.
  if (is_youtube_address(story->response.final_url)) {
    history.record_opened(lang, issue_link, story->novelty, "web");
    (void)open_in_browser(link, context);
    return {};
  }

  // Cancelling here ends the program, so a story is recorded as opened only once a view is chosen.
  const View view = select_view(context);
  history.record_opened(lang, issue_link, story->novelty, view_name(view));
  switch (view) {
    case View::Web: {
      // Here the browser was the user's choice, so its failure is returned and the link line below
      // is not printed.
      if (auto opened = open_in_browser(link, context); !opened) return opened;
      break;
    }
    case View::Terminal: {
      // The body is checked per view: Web needs only the link, so a page whose body could not be
      // read still opens there.
      auto& body = story->response.body;
      if (!body) return std::unexpected(body.error());
      // The whole page's text is made only when it is shown or the article is missing.
      StoryPage page(*body, story->response.final_url);
      const StoryView first = context.settings.article_first ? StoryView::Article : StoryView::Page;
      // The user may leave while the article is made, as from the reader.
      if (first == StoryView::Article && !make_article_reading_keys(page)) break;
      // In article mode a page without an article falls through to its whole text, and one without
      // text either goes to the browser.
      if (first == StoryView::Article && page.article()) {
        show_story(page, first, context);
      } else if (page.text().empty()) {
        print_out("Content of new cannot be loaded in terminal\nOpening browser instead\n");
        (void)open_in_browser(link, context);
      } else {
        show_story(page, first, context);
      }
      break;
    }
    case View::IaDraft: {
      auto& body = story->response.body;
      if (!body) return std::unexpected(body.error());
      if (auto summary = show_summary(summary_source(story->response, context), context); !summary) return summary;
      break;
    }
  }
  // Reached by each view that did not return an error, also when the user left while the article
  // was being made.
  print_link_line("Novelty link: ", link);
  return {};
}

// Asks for no view and makes no video site check: the story always goes to the summary. It is
// recorded as opened before the body is checked, so an unreadable body still leaves that record.
std::expected<void, Error> resume_issue(Lang lang, std::string_view issue_link, const Context& context,
                                        HistoryKeeper& history) {
  auto story = choose_and_download(lang, issue_link, context, history);
  if (!story) return std::unexpected(story.error());
  history.record_opened(lang, issue_link, story->novelty, view_name(View::IaDraft));
  auto& body = story->response.body;
  if (!body) return std::unexpected(body.error());
  if (auto summary = show_summary(summary_source(story->response, context), context); !summary) return summary;
  print_link_line("novelty link: ", story->novelty.link);
  return {};
}

}  // namespace pressby
