#pragma once
// Many pages downloaded at once, politely: at most a few requests in flight, never two to one site at
// the same time, and at least a pause between the end of one request to a site and the start of the
// next. The answers come back on the calling thread, in the order they finish, so the caller keeps
// them (in a store, on a progress line) without a lock of its own.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "net/fetch.hpp"

namespace pressby {

inline constexpr std::size_t kMostInFlight = 4;

struct PacedDownloads {
  std::chrono::milliseconds gap{1000};  // per site, from the end of one request to the start of the next
  std::size_t in_flight = kMostInFlight;
  // One request; http_get unless a test hands in its own. Called on worker threads.
  std::function<std::expected<Response, Error>(const std::string& url)> get;
};

// Downloads every address of `urls` under `how`, handing each answer to `done` (on the calling thread)
// as it arrives. Returns once every answer has been handed over.
void download_paced(const std::vector<std::string>& urls, const PacedDownloads& how,
                    const std::function<void(const std::string& url, std::expected<Response, Error> answer)>& done);

}  // namespace pressby
