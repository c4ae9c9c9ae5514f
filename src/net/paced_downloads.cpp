/*
 * Fetches a list of addresses on worker threads and hands the answers back on the calling thread.
 * Each worker takes an address from the shared schedule, fetches it without holding the lock, then
 * reports the answer, which also frees the site and starts its pause. The caller takes one answer
 * per address, so it knows when to stop. One mutex guards the queues and the site states.
 */
#include "net/paced_downloads.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "net/pacer.hpp"

namespace pressby {
namespace {

using Clock = std::chrono::steady_clock;

struct Finished {
  std::string url;
  std::expected<Response, Error> answer;
};

// What the workers share: the addresses still to ask for, each site's state, and the answers.
class Schedule {
 public:
  Schedule(const std::vector<std::string>& urls, std::chrono::milliseconds gap) : gap_(gap) {
    for (const std::string& url : urls) waiting_.push_back(url);
  }

  // The next address whose site is free and rested, waiting for one; nothing once none is left.
  std::optional<std::string> next() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (waiting_.empty()) return std::nullopt;
      const Clock::time_point now = Clock::now();
      std::optional<Clock::time_point> soonest;
      // Each scan starts at the front, so addresses of one site start in list order, while one
      // whose site is busy or resting is passed over.
      for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        Site& site = sites_[site_of(*it)];
        if (site.busy) continue;
        if (site.ready <= now) {
          std::string url = std::move(*it);
          waiting_.erase(it);
          site.busy = true;
          return url;
        }
        if (!soonest || site.ready < *soonest) soonest = site.ready;
      }
      // With no time found, every waiting address belongs to a busy site, and only finish() can
      // change that.
      if (soonest) {
        changed_.wait_until(lock, *soonest);
      } else {
        changed_.wait(lock);
      }
    }
  }

  void finish(std::string url, std::expected<Response, Error> answer) {
    {
      std::lock_guard lock(mutex_);
      // Looked up before the url is moved into the answer below, since the site is derived from
      // it.
      Site& site = sites_[site_of(url)];
      site.busy = false;
      site.ready = Clock::now() + gap_;
      finished_.push_back(Finished{std::move(url), std::move(answer)});
    }
    // Workers and take() wait on the same variable, so waking just one could reach the wrong
    // waiter.
    changed_.notify_all();
  }

  // The next answer, waiting for it.
  Finished take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !finished_.empty(); });
    Finished first = std::move(finished_.front());
    finished_.pop_front();
    return first;
  }

 private:
  struct Site {
    bool busy = false;
    Clock::time_point ready{};
  };
  std::chrono::milliseconds gap_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::map<std::string, Site, std::less<>> sites_;
  std::deque<Finished> finished_;
};

}  // namespace

void download_paced(const std::vector<std::string>& urls, const PacedDownloads& how,
                    const std::function<void(const std::string& url, std::expected<Response, Error> answer)>& done) {
  if (urls.empty()) return;
  Schedule schedule(urls, how.gap);
  const auto get = how.get ? how.get : [](const std::string& url) { return http_get(url); };
  {
    // Declared after schedule and get, which the workers hold by reference, so the threads are
    // joined before either is destroyed.
    std::vector<std::jthread> workers;
    const std::size_t count = std::min(std::max<std::size_t>(how.in_flight, 1), urls.size());
    for (std::size_t i = 0; i < count; ++i) {
      workers.emplace_back([&] {
        while (auto url = schedule.next()) {
          auto answer = get(*url);
          schedule.finish(std::move(*url), std::move(answer));
        }
      });
    }
    for (std::size_t handed = 0; handed < urls.size(); ++handed) {
      Finished finished = schedule.take();
      done(finished.url, std::move(finished.answer));
    }
  }
}

}  // namespace pressby
