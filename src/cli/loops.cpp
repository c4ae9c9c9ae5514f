#include "cli/loops.hpp"

#include "core/failure.hpp"

namespace pressby {
std::expected<void, Error> archive_loop(bool, const Context&)  { fatal("not available yet"); }
std::expected<void, Error> latest_loop(std::optional<Lang>, bool, const Context&)  { fatal("not available yet"); }
}  // namespace pressby
