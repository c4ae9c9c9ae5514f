#pragma once
// Internal to the formatter (included only by src/reader/*.cpp): how long formatting may go on.

#include <cstddef>
#include <functional>

namespace pressby {

// Counts the formatter's work (source lines, blocks, drawn cells) and, every few thousand units,
// asks the caller's interrupt whether to go on; when it answers true, spend() throws Exhausted, which
// format_markdown catches to mark its result interrupted. Without an interrupt it never throws.
class WorkBudget {
 public:
  struct Exhausted {};

  WorkBudget() = default;
  explicit WorkBudget(const std::function<bool()>& interrupt) : interrupt_(interrupt ? &interrupt : nullptr) {}

  void spend(std::size_t work = 1) {
    if (interrupt_ == nullptr || (since_check_ += work) < kWorkPerCheck) return;
    since_check_ = 0;
    if ((*interrupt_)()) throw Exhausted{};
  }

 private:
  static constexpr std::size_t kWorkPerCheck = std::size_t{1} << 16;

  const std::function<bool()>* interrupt_ = nullptr;
  std::size_t since_check_ = 0;
};

}  // namespace pressby
