#pragma once
// The one way pages are downloaded: through the page store. An issue or story page that is stored is
// read from it without a request (a published issue does not change); an archive page is asked for
// again each time, conditionally when its stored copy has validators, and an answer 304 reads the
// stored copy. When the network fails the request (never when a server answers with a status), the
// stored copy stands in, with one notice line. Offline, no request is made at all and a page that is
// not stored is an error. What a page's text becomes is the same whichever way it came.
//
// The run's library is made in `run` and installed for the run's length (LibraryInstall); code that
// runs without one (a test of a scraper, a tool) downloads as before, with no store.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/env.hpp"
#include "core/failure.hpp"
#include "core/settings.hpp"
#include "net/fetch.hpp"
#include "store/pages.hpp"

namespace pressby {

// An archive page changes with every issue; an issue or a story page, once published, does not.
enum class PageKind { Archive, Lasting };

// Why a page could not be had: the request's error, or, offline, that it is not stored.
struct PageError {
  Error error;
  bool not_stored = false;
};

// "<link> is not stored: run pressby sync, or read without --offline"
std::string not_stored_description(std::string_view link);
// "pressby: offline: the copy of <link> stored on 2026-12-18" (the date in UTC), with its line break.
std::string stored_copy_notice(std::string_view link, std::int64_t fetched);

class Library {
 public:
  // `path`: the page store's file (nothing: no store); `max_bytes`: its bound; `offline`: no request.
  Library(std::optional<std::string> path, std::uint64_t max_bytes, bool offline);
  // The place from the environment (the home folder), the switches and the bound from the run's
  // settings; the place is found when the store is first needed. `env` outlives the library.
  static Library from_settings(const Env& env, const Settings& settings);

  bool offline() const { return offline_; }
  // Pages are kept beside the history and only with it: `history_open` opens the history (which warns
  // when it cannot) and says whether it serves; when it does not, no page is kept and nothing more is
  // said. The run hands in its history keeper's; without one the store opens on its own.
  void keep_with_history(std::function<bool()> history_open) { history_open_ = std::move(history_open); }

  // A page by its address. The Response's body may still be an error (a body that broke off), as
  // http_get's may; only a page with its whole body is kept.
  std::expected<Response, PageError> get(std::string_view url, PageKind kind);

  // Keeps a page downloaded elsewhere (sync's story pages) under the address it was asked by.
  void keep(std::string_view url, const Response& response);
  // Forgets the page stored by this address: a page that turned out to be no page of its kind (an issue
  // page without a story, a bot check's page) is downloaded again next time.
  void forget(std::string_view url);
  // Whether a page is stored by this address.
  bool has(std::string_view url);

  // The open store, opening it on the first call; nothing when pages are off or the store failed.
  store::PageStore* store();

 private:
  Library(const Env& env, const Settings& settings)
      : env_(&env), max_bytes_(settings.pages_max_mib << 20), offline_(settings.offline), pages_(settings.pages) {}
  void find_place();
  void give_up(const store::StoreFailure& failure);
  std::optional<store::PageStore> open_setting_aside();

  const Env* env_ = nullptr;
  std::optional<std::string> path_;
  std::uint64_t max_bytes_ = store::kDefaultPagesMaxMib << 20;
  bool offline_ = false;
  bool pages_ = true;
  bool tried_ = false;
  std::optional<store::PageStore> store_;
  std::function<bool()> history_open_;
};

// The library `run` installed, or one without a store that downloads every page.
Library& page_library();

// Installs `library` as the run's until the guard goes.
class LibraryInstall {
 public:
  explicit LibraryInstall(Library& library);
  ~LibraryInstall();
  LibraryInstall(const LibraryInstall&) = delete;
  LibraryInstall& operator=(const LibraryInstall&) = delete;

 private:
  Library* previous_;
};

// A page's text through the run's library, or the stops fetch_page_text makes; offline, a page that is
// not stored prints its error line and ends the run with status 1.
std::string page_text(std::string_view url, PageKind kind);

}  // namespace pressby
