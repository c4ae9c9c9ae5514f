/*
 * Answers page requests from the page store, the network or both, and keeps what arrives whole.
 * `get` looks in the store first, then lets the offline switch and the page kind decide whether a
 * request goes out; `keep`, `forget` and `has` reach the same store through `store()`, which opens
 * it on first need and makes one attempt. A store failure does not end the run: `give_up` drops
 * the store with a warning and later calls work without it. `page_text` uses whichever library is
 * installed, or a plain one without a store.
 */
#include "news/library.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "core/config.hpp"
#include "core/output.hpp"
#include "core/text.hpp"
#include "store/location.hpp"
#include "sys/file.hpp"
#include "sys/paths.hpp"
#include "sys/private_files.hpp"

namespace pressby {
namespace {

using Kind = store::StoreFailure::Kind;

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Not owned: the library behind it has to outlive the LibraryInstall that set it.
Library* installed = nullptr;

// With no path, `store()` gives nullptr before it opens anything, so the bound of 0 is not used.
Library& plain_library() {
  static Library library(std::nullopt, 0, false);
  return library;
}

// The status is set to 200 even when the server has just answered 304, so callers treat a stored
// page like a fresh download.
Response response_of(store::StoredPage page) {
  Response response;
  response.status = 200;
  response.final_url = std::move(page.final_url);
  response.body = std::move(page.body);
  response.etag = std::move(page.etag);
  response.last_modified = std::move(page.last_modified);
  return response;
}

// The request headers that ask whether a stored page changed; none when it came without validators.
std::vector<HttpHeader> conditions_of(const store::StoredPage& page) {
  std::vector<HttpHeader> headers;
  if (!page.etag.empty()) headers.push_back({.name = "If-None-Match", .value = page.etag, .credential = false});
  if (!page.last_modified.empty()) {
    headers.push_back({.name = "If-Modified-Since", .value = page.last_modified, .credential = false});
  }
  return headers;
}

std::string warning_about(const store::StoreFailure& failure, std::string_view path) {
  const std::string why = store::failure_reason(failure, path);
  return "pressby: no stored pages in this run: " + one_line(why) + "\n";
}

}  // namespace

std::string not_stored_description(std::string_view link) {
  return fmt::format("{} is not stored: run pressby sync, or read without --offline", one_line(link));
}

// `fetched` counts seconds since the Unix epoch: 86400 gives 1970-01-02.
std::string stored_copy_notice(std::string_view link, std::int64_t fetched) {
  return fmt::format("pressby: offline: the copy of {} stored on {:%Y-%m-%d}\n", one_line(link),
                     fmt::gmtime(static_cast<std::time_t>(fetched)));
}

// `env_` stays null here, so `find_place` returns at once and the given path stands.
Library::Library(std::optional<std::string> path, std::uint64_t max_bytes, bool offline)
    : path_(std::move(path)), max_bytes_(max_bytes), offline_(offline), tried_(false) {}

Library Library::from_settings(const Env& env, const Settings& settings) { return Library(env, settings); }

// Clearing `env_` first makes the search happen once. With pages switched off or no history path,
// `path_` stays empty and `store()` gives nullptr without a warning.
void Library::find_place() {
  if (env_ == nullptr) return;
  const Env& env = *env_;
  env_ = nullptr;
  if (!pages_) return;
  auto history = store::history_path(env, sys::path_style(), home_folder(env));
  if (!history) return;
  path_ = store::pages_path_beside(*history, sys::path_style());
}

// Destroys the open store, so a pointer obtained from `store()` must not be used afterwards.
// Setting `tried_` prevents reopening, which also keeps the warning to one per library.
void Library::give_up(const store::StoreFailure& failure) {
  store_.reset();
  tried_ = true;
  print_err(warning_about(failure, path_.value_or("the page store")));
}

// Needs `path_` to be set, which `store()` checks first. An empty result means `give_up` has
// already run.
std::optional<store::PageStore> Library::open_setting_aside() {
  const std::string& path = *path_;
  auto make_file = [&]() -> bool {
    if (auto made = sys::create_private_file(path); !made) {
      give_up(store::StoreFailure{Kind::Unavailable, made.error()});
      return false;
    }
    return true;
  };
  if (!make_file()) return std::nullopt;
  auto opened = store::PageStore::open(path, max_bytes_);
  if (opened) return std::move(*opened);
  // Only a corrupt file is moved aside; after other failures it stays where it is.
  if (opened.error().kind != Kind::Corrupt) {
    give_up(opened.error());
    return std::nullopt;
  }
  // A damaged or foreign file is kept under another name, never deleted, and a new store begins.
  std::string aside;
  // The empty check gets the first name made before the disk is asked. If the names for 1 and 2
  // are taken, the loop ends with the name for 3.
  for (std::uint64_t n = 1; aside.empty() || sys::path_exists(aside); ++n) aside = store::set_aside_name(path, n);
  if (auto moved = sys::move_entry(path, aside); !moved) {
    give_up(store::StoreFailure{Kind::Unavailable, moved.error()});
    return std::nullopt;
  }
  // These are SQLite's write-ahead log and shared-memory files. They belong to the damaged file
  // and would otherwise lie beside the new one under its name. A companion that cannot be moved
  // does not stop the work.
  for (std::string_view companion : {"-wal", "-shm"}) {
    const std::string from = path + std::string(companion);
    if (sys::path_exists(from)) (void)sys::move_entry(from, aside + std::string(companion));
  }
  // Has to come before the second open, which overwrites the error quoted here.
  print_err(fmt::format("pressby: the page store {} cannot be read ({}); it is set aside as {}\n", one_line(path),
                        one_line(opened.error().words), one_line(aside)));
  if (!make_file()) return std::nullopt;
  // The last attempt: a second failure gives up, even if the new file is reported corrupt.
  opened = store::PageStore::open(path, max_bytes_);
  if (!opened) {
    give_up(opened.error());
    return std::nullopt;
  }
  return std::move(*opened);
}

// The pointer leads into `store_` and holds until `give_up` runs or the library goes. `tried_` is
// set before the first step that can fail, so a refusal by the history is remembered too and its
// opener is not asked again.
store::PageStore* Library::store() {
  find_place();
  if (store_) return &*store_;
  if (tried_ || !path_) return nullptr;
  tried_ = true;
  if (history_open_ && !history_open_()) return nullptr;
  const std::string folder = store::folder_of(*path_, sys::path_style());
  if (auto made = sys::create_private_folders(folder); !made) {
    give_up(store::StoreFailure{Kind::Unavailable, made.error()});
    return nullptr;
  }
  // A folder someone else may write is not used, however it came to be: its files could be theirs.
  if (auto mine = sys::check_private_folder(folder); !mine) {
    give_up(store::StoreFailure{Kind::Unavailable, mine.error()});
    return nullptr;
  }
  if (auto opened = open_setting_aside()) store_.emplace(std::move(*opened));
  return store_ ? &*store_ : nullptr;
}

// Stored under the address asked for, not the one a redirect led to, so the same link finds it
// next time.
void Library::keep(std::string_view url, const Response& response) {
  if (response.status != 200 || !response.body) return;
  store::PageStore* pages = store();
  if (pages == nullptr) return;
  const store::PageToKeep page{.address = url,
                               .final_url = response.final_url,
                               .body = *response.body,
                               .etag = response.etag,
                               .last_modified = response.last_modified,
                               .fetched = now_seconds()};
  if (auto kept = pages->keep(page); !kept) give_up(kept.error());
}

void Library::forget(std::string_view url) {
  if (offline_) return;  // offline, the stored page is all there is
  store::PageStore* pages = store();
  if (pages == nullptr) return;
  if (auto forgotten = pages->forget(url); !forgotten) give_up(forgotten.error());
}

// False can also mean that there is no usable store, not just that the page is absent.
bool Library::has(std::string_view url) {
  store::PageStore* pages = store();
  if (pages == nullptr) return false;
  auto found = pages->has(url);
  if (!found) {
    give_up(found.error());
    return false;
  }
  return *found;
}

// A stored lasting page returns without a request. A stored archive page with an ETag is asked for
// with If-None-Match: a 304 returns the stored copy, a 200 replaces it through `keep`, and a lost
// connection falls back to it with a notice.
std::expected<Response, PageError> Library::get(std::string_view url, PageKind kind) {
  std::optional<store::StoredPage> stored;
  if (store::PageStore* pages = store()) {
    auto found = pages->find(url);
    if (found) {
      stored = std::move(*found);
    } else {
      // A failed lookup counts as not stored, so online the page is still downloaded.
      give_up(found.error());
    }
  }
  if (offline_) {
    if (stored) return response_of(std::move(*stored));
    return std::unexpected(PageError{.error = Error{not_stored_description(url)}, .not_stored = true});
  }
  if (stored && kind == PageKind::Lasting) return response_of(std::move(*stored));

  auto answer = http_get(url, stored ? conditions_of(*stored) : std::vector<HttpHeader>{});
  // The network can fail before there is any answer, or after the status has arrived while the
  // body is being read; both count. A complete answer with status 500 does not, and goes to the
  // caller as it is.
  const bool network_failed =
      answer ? !answer->body && answer->body.error().network_failure() : answer.error().network_failure();
  if (stored && network_failed) {
    print_err(stored_copy_notice(url, stored->fetched));
    return response_of(std::move(*stored));
  }
  if (!answer) return std::unexpected(PageError{.error = std::move(answer.error()), .not_stored = false});
  // A 304 brings no page text, so it must be caught before `keep` and before the answer is
  // returned. `stored` is held apart from the store, so a failed refresh loses the store but not
  // this page.
  if (stored && answer->status == 304) {
    if (store::PageStore* pages = store()) {
      if (auto refreshed = pages->refresh(url, now_seconds()); !refreshed) give_up(refreshed.error());
    }
    return response_of(std::move(*stored));
  }
  // `keep` does its own filtering: a 404 or a broken-off body is returned to the caller but not
  // stored.
  keep(url, *answer);
  return std::move(*answer);
}

Library& page_library() { return installed != nullptr ? *installed : plain_library(); }

// Guards can nest, since each restores the library it found; they have to end in the reverse order
// of their making.
LibraryInstall::LibraryInstall(Library& library) : previous_(installed) { installed = &library; }

LibraryInstall::~LibraryInstall() { installed = previous_; }

std::string page_text(std::string_view url, PageKind kind) {
  auto answer = page_library().get(url, kind);
  // Handled ahead of the other errors because here no request was made, so there is no download
  // failure for `page_text_or_stop` to report.
  if (!answer && answer.error().not_stored) {
    print_error_line(answer.error().error.description);
    end_with_status(1);
  }
  if (!answer) return page_text_or_stop(std::unexpected(std::move(answer.error().error)), url);
  return page_text_or_stop(std::move(*answer), url);
}

}  // namespace pressby
