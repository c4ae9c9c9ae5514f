#include "reader/viewer.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <variant>

#include "core/text.hpp"
#include "reader/frame.hpp"
#include "reader/markdown.hpp"
#include "reader/reader_state.hpp"
#include "tui/terminal.hpp"
#include "tui/waiting_keys.hpp"

namespace pressby {

namespace {

// Keys that leave while a long text is still being formatted: the reader's own Esc, q and Q, and
// Ctrl-C, since nothing has been shown yet that a stray Ctrl-C could lose.
bool leaves_before_the_text(const tui::Key& key) {
  return key.code == tui::KeyCode::Esc || key.code == tui::KeyCode::CtrlC ||
         (key.code == tui::KeyCode::Char && (key.text == "q" || key.text == "Q"));
}

// What `a` does: the reader text of the other view, made while the interrupt it is given is asked now
// and then; nothing when that answered true (the user left while it was made).
using SwitchedText = std::function<std::optional<std::string>(const std::function<bool()>& interrupt)>;

// The reader until the user leaves, on `text` (borrowed or kept, as ReaderState takes it). `switched`,
// when given, is what `a` does: the reader text it returns replaces the one on screen, from its top.
template <typename Text>
std::expected<void, Error> run_reader(Text&& text, const ReaderSkin& skin, const SwitchedText& switched) {
  auto opened = tui::TerminalSession::open();
  if (!opened) return std::unexpected(opened.error());
  tui::TerminalSession& terminal = **opened;
  // The session undoes these in the order raw mode, cursor, alternate screen when it goes.
  if (auto done = terminal.enter_alternate_screen(); !done) return done;
  if (auto done = terminal.enable_raw_mode(); !done) return done;
  if (auto done = terminal.hide_cursor(); !done) return done;

  ReaderState state(std::forward<Text>(text), skin, terminal.size());
  // Formatting is linear but a hostile page can still take a while, at the start and after a
  // resize to a new width: keys are read meanwhile, so leaving never waits for it. Other keys wait
  // for the text and apply to it.
  const std::function<bool()> interrupt = [&terminal] { return terminal.typed_ahead(leaves_before_the_text); };
  state.set_interrupt(interrupt);
  while (true) {
    std::string frame = state.frame();
    if (state.interrupted()) break;
    if (auto drawn = terminal.write(frame); !drawn) return drawn;
    // Every key already typed or pasted is applied before the next frame is drawn. A console that can
    // no longer be read (end of input, a hang-up) ends the reader as q does; drawing again would only
    // repeat the same frame for ever.
    bool leave = false;
    auto ended = tui::read_waiting_keys(terminal, [&](tui::Key&& key) {
      const ReaderState::Action action = state.on_key(key);
      leave = action == ReaderState::Action::Leave;
      if (action == ReaderState::Action::Switch && switched) {
        // The other view may take a while to make (the article is extracted on the first switch to
        // it); the keys that leave are read meanwhile, as while a long text formats.
        state.replace_text([&] {
          std::optional<std::string> made = switched(interrupt);
          if (!made) leave = true;
          return made ? std::move(*made) : std::string();
        });
      }
      return !leave;
    });
    if (!ended || leave) break;
    if (!*ended) continue;
    tui::Size size;
    if (const auto* resize = std::get_if<tui::ResizeEvent>(&**ended)) {
      size = resize->size;
    } else {
      // The terminal goes back as on exit while the program is stopped; once continued, the screen
      // (which the shell drew on) is drawn afresh at the terminal's size of then.
      terminal.suspend();
      size = terminal.size();
    }
    if (auto cleared = terminal.write("\x1b[2J"); !cleared) {
      fatal("clear failed unexpecteds", cleared.error().description);
    }
    state.on_resize(size);
  }
  return {};
}

}  // namespace

bool make_article_reading_keys(StoryPage& page) {
  auto opened = tui::TerminalSession::open();
  if (!opened || !(*opened)->enable_raw_mode()) {
    (void)page.article();  // no console to read: no key can be typed either
    return true;
  }
  tui::TerminalSession& terminal = **opened;
  return page.article([&terminal] { return terminal.typed_ahead(leaves_before_the_text); }) != nullptr;
}

std::expected<void, Error> run_viewer(std::string_view reader_text, const ReaderSkin& skin) {
  return run_reader(reader_text, skin, {});
}

void show_markdown(std::string_view page_text, const Context& context) {
  // The key line follows the program's colour policy (CLICOLOR_FORCE, NO_COLOR, CLICOLOR, a terminal).
  const std::string text = page_reader_text(key_line(context.color), page_text, false, context.color);
  if (auto shown = run_viewer(text, reader_skin()); !shown) {
    fatal("failed to generate a markdown view", shown.error().description);
  }
}

void show_story(StoryPage& page, StoryView first, const Context& context) {
  const std::string keys = key_line(context.color);
  StoryView view = first;
  // Each switch makes the other view's text (the article is extracted on the first switch to it);
  // the text on screen is dropped as the new one replaces it.
  auto switched = [&](const std::function<bool()>& interrupt) {
    const StoryView next = other_view(view);
    std::optional<std::string> text = story_reader_text(keys, page, next, context.color, interrupt);
    if (text) view = next;
    return text;
  };
  if (auto shown = run_reader(story_reader_text(keys, page, view, context.color), reader_skin(), switched); !shown) {
    fatal("failed to generate a markdown view", shown.error().description);
  }
}

}  // namespace pressby
