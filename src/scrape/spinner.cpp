/*
 * Keeps a spinner's state behind a pointer that moves with the spinner. The frame sets are
 * value-initialised, for_stdout returns a default output whatever it is given, and starting,
 * finishing or failing a spinner goes to fatal().
 */
#include "scrape/spinner.hpp"

#include "core/failure.hpp"

namespace pressby {
// Complete before the destructor and move assignment are defaulted below, since unique_ptr must be
// able to delete a State there.
struct ProgressSpinner::State {};
namespace frames {
const FrameSet globe{};
const FrameSet clock_face{};
const FrameSet flip{};
const FrameSet moon_phase{};
const FrameSet braille_ten{};
const FrameSet braille_eight{};
}  // namespace frames
ProgressSpinner::ProgressSpinner(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProgressSpinner::ProgressSpinner(ProgressSpinner&&) noexcept = default;
ProgressSpinner& ProgressSpinner::operator=(ProgressSpinner&&) noexcept = default;
ProgressSpinner::~ProgressSpinner() = default;
SpinnerOutput SpinnerOutput::for_stdout(const Env&, bool) { return {}; }
ProgressSpinner start_spinner(const FrameSet&, std::string_view, const SpinnerOutput&) { fatal("not available yet"); }
void finish_spinner(ProgressSpinner&&) { fatal("not available yet"); }
void fail_spinner(ProgressSpinner&&) { fatal("not available yet"); }
}  // namespace pressby
