#pragma once
// Lines for standard error that a download's work leaves for its caller to show once its progress is
// over (the news layer writes nothing to the terminal).

#include <string>
#include <vector>

namespace pressby {

using Notices = std::vector<std::string>;

}  // namespace pressby
