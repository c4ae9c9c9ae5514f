#pragma once
// The process environment as the system hands it over.

#include <string>
#include <utility>
#include <vector>

namespace pressby::sys {

// Every variable of the process environment as a name and a value, in the system's order. Entries
// without a '=' are left out.
std::vector<std::pair<std::string, std::string>> environment_variables();

// The program's arguments, its name first, as UTF-8 where the system keeps them in another form (Windows
// hands `main` its arguments in the ANSI code page, so they are read again from the wide command line).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace pressby::sys
