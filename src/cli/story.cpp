#include "cli/story.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/text.hpp"
#include "html/text.hpp"
#include "net/fetch.hpp"
#include "news/novelties.hpp"
#include "reader/reader.hpp"
#include "summary/cohere.hpp"
#include "tui/menus.hpp"

namespace pressby {
namespace {

using html::html_to_text;

void print_out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void print_link_line(std::string_view prefix, std::string_view link) {
  std::string line(prefix);
  line += one_line(link);
  line += '\n';
  print_out(line);
  std::fflush(stdout);
}

struct ChosenStory {
  Novelty novelty;
  Response response;
};

// Story menu, then the download of the chosen story; the download's failure is returned.
std::expected<ChosenStory, Error> choose_and_download(Lang lang, std::string_view issue_link, const Context& context) {
  auto list = fetch_novelties(lang, issue_link, context);
  if (!list) return std::unexpected(list.error());
  std::string chosen =
      select_or_exit("What new do you like to watch?", std::move(list->titles), "No new provided", context);
  auto story = std::ranges::find(list->novelties, chosen, &Novelty::title);
  if (story == list->novelties.end()) fatal("Failed to get new");
  auto response = http_get(story->link);
  if (!response) return std::unexpected(response.error());
  return ChosenStory{std::move(*story), std::move(*response)};
}

std::optional<std::string> find_in_path(std::string_view program, const Env& env) {
  auto path = env.get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::string_view rest = path;
  while (true) {
    auto colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest = rest.substr(colon + 1);
  }
}

// Starts `argv` detached: the child forks the program and exits at once, so the program is
// adopted by init and no zombie is left. Reports whether exec succeeded through a close-on-exec pipe.
std::expected<void, Error> spawn_detached(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(Error{"invalid command"});
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return std::unexpected(Error{"invalid command"});
  }
  if (child == 0) {
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      int null_fd = ::open("/dev/null", O_RDWR);
      if (null_fd >= 0) {
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
      }
      ::execvp(args[0], args.data());
      int error = errno;
      ssize_t ignored = ::write(pipe_fds[1], &error, sizeof error);
      (void)ignored;
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  ssize_t got;
  while ((got = ::read(pipe_fds[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(pipe_fds[0]);
  if (got > 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(Error{"invalid command"});
  return {};
}

}  // namespace

View parse_view(std::string_view text) {
  if (text == "Web") return View::Web;
  if (text == "Terminal") return View::Terminal;
  if (text == "Ia Draft") return View::IaDraft;
  if (text == "Cancel") return View::Cancel;
  fatal("failed to parse view");
}

bool is_youtube_address(std::string_view final_url) {
  // Compare with the host in lower case, as a URL serialiser writes it.
  std::string normalised(final_url);
  auto host_start = normalised.find("://");
  if (host_start != std::string::npos) {
    host_start += 3;
    auto host_end = normalised.find_first_of("/?#", host_start);
    if (host_end == std::string::npos) host_end = normalised.size();
    std::transform(normalised.begin() + static_cast<std::ptrdiff_t>(host_start),
                   normalised.begin() + static_cast<std::ptrdiff_t>(host_end),
                   normalised.begin() + static_cast<std::ptrdiff_t>(host_start),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  }
  return normalised.find("youtube") != std::string::npos;
}

std::expected<void, Error> open_in_browser(std::string_view link, const Context& context) {
  std::string command;
  if (context.settings.browser) {
    command = *context.settings.browser;
    if (to_valid_utf8(command) != command) {
      return std::unexpected(Error{"The default web browser command contains invalid unicode characters"});
    }
  } else {
#ifdef __APPLE__
    constexpr std::string_view kOpener = "open";
#else
    constexpr std::string_view kOpener = "xdg-open";
#endif
    auto found = find_in_path(kOpener, context.env);
    if (!found) return std::unexpected(Error{"failed to get default browser"});
    command = *found;
  }
  // A link that starts with a dash would be read as an option by the browser command.
  if (link.starts_with('-')) return std::unexpected(Error{"invalid command"});
  return spawn_detached({command, std::string(link)});
}

std::expected<void, Error> watch_issue(Lang lang, std::string_view issue_link, const Context& context) {
  auto story = choose_and_download(lang, issue_link, context);
  if (!story) return std::unexpected(story.error());
  const std::string& link = story->novelty.link;

  if (is_youtube_address(story->response.final_url)) {
    (void)open_in_browser(link, context);
    return {};
  }

  switch (parse_view(select_view(context))) {
    case View::Cancel:
      print_out("Operation cancelled: No view provided\n");
      end_with_status(1);
    case View::Web: {
      if (auto opened = open_in_browser(link, context); !opened) return opened;
      break;
    }
    case View::Terminal: {
      auto& body = story->response.body;
      if (!body) return std::unexpected(body.error());
      std::string text = html_to_text(*body);
      if (text.empty()) {
        print_out("Content of new cannot be loaded in terminal\nOpening browser instead\n");
        std::fflush(stdout);
        (void)open_in_browser(link, context);
      } else {
        show_markdown(text, context);
      }
      break;
    }
    case View::IaDraft: {
      auto& body = story->response.body;
      if (!body) return std::unexpected(body.error());
      if (auto summary = summarize_text(html_to_text(*body), context); !summary) return summary;
      break;
    }
  }
  print_link_line("Novelty link: ", link);
  return {};
}

std::expected<void, Error> resume_issue(Lang lang, std::string_view issue_link, const Context& context) {
  auto story = choose_and_download(lang, issue_link, context);
  if (!story) return std::unexpected(story.error());
  auto& body = story->response.body;
  if (!body) return std::unexpected(body.error());
  if (auto summary = summarize_text(html_to_text(*body), context); !summary) return summary;
  print_link_line("novelty link: ", story->novelty.link);
  return {};
}

}  // namespace pressby
