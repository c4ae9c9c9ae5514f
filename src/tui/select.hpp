#pragma once
// The select prompt: a question, a short scrolling list of options moved through with the arrow keys,
// a filter typed by the user, and a help line. The state machine and the drawing are plain functions
// of data; run_select puts them on the terminal.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tui/prompt_frame.hpp"
#include "tui/terminal.hpp"

namespace pressby::tui {

inline constexpr std::size_t kPageSize = 7;
inline constexpr std::string_view kStandardHelp = "\u2191\u2193 to move, enter to select, type to filter";

enum class SelectStatus { Active, Chosen, Cancelled, Interrupted };

// Options, filter, highlight and scroll window of one prompt. Positions (highlight, scroll) count
// within the options the filter keeps.
class SelectState {
 public:
  explicit SelectState(std::span<const std::string> options, std::size_t page_size = kPageSize);

  // Applies one key; returns the status after it.
  SelectStatus on_key(const Key& key);
  // Applies keys in order, as one on_key after another would, but filters the options once for a
  // run of typed characters (they can only narrow the list): a paste costs time linear in its length.
  SelectStatus on_keys(std::span<const Key> keys);
  // The console failed: the prompt ends as cancelled.
  void abandon() { status_ = SelectStatus::Cancelled; }

  // Option texts as shown: control characters removed.
  const std::vector<std::string>& options() const { return shown_; }
  const std::string& filter() const { return filter_; }
  // Indices into options() of the options the filter keeps, in their order.
  const std::vector<std::size_t>& matches() const { return matches_; }
  std::size_t highlight() const { return highlight_; }
  std::size_t scroll() const { return scroll_; }
  std::size_t page_size() const { return page_size_; }
  SelectStatus status() const { return status_; }
  // The index into options() of the answer once Enter has chosen one.
  std::optional<std::size_t> chosen() const;

 private:
  // Applies a key, leaving the filtering of typed characters for settle().
  void apply(const Key& key);
  // Filters the options again when characters were typed since the last time.
  void settle();
  void refilter();
  void move_to(std::size_t position);

  std::vector<std::string> shown_;
  std::vector<std::string> lowered_;
  std::size_t page_size_;
  std::string filter_;
  std::string lowered_filter_;  // kept beside the filter, so a key does not lower it all again
  bool unfiltered_ = false;     // characters typed since the options were last filtered
  std::vector<std::size_t> matches_;
  std::size_t highlight_ = 0;
  std::size_t scroll_ = 0;
  SelectStatus status_ = SelectStatus::Active;
};

// Unicode simple lower-case mapping of UTF-8 text; invalid bytes are kept as they are.
std::string lower_case(std::string_view text);

struct PromptText {
  std::string_view question;
  std::string_view help = kStandardHelp;
  // A mark drawn (dim) before each option, parallel to the options; empty, or shorter than them, for
  // none. The filter never sees it: typing matches the option's own text.
  std::span<const std::string> marks = {};
};

// The screen lines of the prompt in its state: question, visible options and help line while it is
// active; the answer line once chosen; the question with "<canceled>" once cancelled. An option that
// holds line breaks takes one line per part, so every returned line is one line on the screen. With
// `one_line_columns`, every option takes exactly one line: breaks become blanks and a text too wide
// for that many columns is cut with an ellipsis (for screens too small for the whole frame).
std::vector<std::string> render_select(const SelectState& state, const PromptText& text, bool color,
                                       std::size_t one_line_columns = 0);

// The screen lines of the prompt for a screen of `screen`: render_select's lines when they fit, else
// one line per option, else (a screen too small even for that) the question line cut so that the
// highlighted option has a row below it, as many options around the highlight as fit, and the help
// line cut to one row or left out. The filter's end, where the cursor stands, always shows.
std::vector<std::string> fit_select(const SelectState& state, const PromptText& text, bool color, Size screen);

enum class SelectFailure { NoOptions, Cancelled, Interrupted, NoConsole };

struct SelectError {
  SelectFailure kind;
  std::string description;  // "Available options can not be empty", the console's error, ...
};

// Shows the prompt on standard output, reading keys from the console in raw mode, and returns the
// index of the chosen option. Fails before drawing anything when there are no options.
std::expected<std::size_t, SelectError> run_select(std::span<const std::string> options, const PromptText& text,
                                                   bool color);

// The prompt's loop on a terminal already in raw mode: draws a frame, applies every key that is
// waiting (read_waiting_keys), draws again in its place (PromptFrame); redraws from scratch after a change of width and
// around a stop. Ends when the state does (a console that fails abandons it).
void run_select_on(Terminal& terminal, SelectState& state, const PromptText& text, bool color);

}  // namespace pressby::tui
