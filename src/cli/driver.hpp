#pragma once
// The main driver: parse, pick one action in a fixed order, run it, map the outcome to a status.

#include <optional>
#include <string>

#include "cli/command.hpp"

namespace pressby {

struct Action {
  enum class Kind { ArchiveLoop, LatestLoop, List, Search, Sync, Version, Supported, Help };
  Kind kind = Kind::Help;
  bool summaries = false;
  // LatestLoop: the fixed language as typed (absent: ask every pass). List: the language as typed.
  // Search and Sync: the one newsletter, as typed (absent: all six).
  // (The search words and the number of issues to sync are read from the command line as given.)
  std::optional<std::string> lang_text;
  friend bool operator==(const Action&, const Action&) = default;
};

// The first rule that applies: all, today, list, search, sync, resume, -v, --lang, --sup, help.
Action decide_action(const CommandLine& command);

// The whole program: returns the exit status. Only here are fatal stops and orderly ends caught.
int run(int argc, const char* const* argv);

}  // namespace pressby
