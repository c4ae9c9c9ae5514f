#pragma once
// Runs a step in a forked child under an address-space limit and a wall-clock limit, for tests that
// bound the memory and time of hostile inputs without timing anything tightly.

#include <cstddef>
#include <functional>
#include <string>

namespace pressby::testing {

// How the step ended in the child: "ok", "fatal: " and the fatal stop's message, or "killed by
// signal N" (SIGALRM after `seconds`; SIGSEGV or SIGABRT when memory ran out). Under AddressSanitizer
// the address-space limit is left out: its shadow memory needs far more.
std::string run_bounded(const std::function<void()>& step, std::size_t address_space_bytes, unsigned seconds = 60);

}  // namespace pressby::testing
