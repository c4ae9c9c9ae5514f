#pragma once
// The process environment as the system hands it over.

#include <string>
#include <utility>
#include <vector>

namespace pressby::sys {

// Every variable of the process environment as a name and a value, in the system's order. Entries
// without a '=' are left out.
std::vector<std::pair<std::string, std::string>> environment_variables();

}  // namespace pressby::sys
