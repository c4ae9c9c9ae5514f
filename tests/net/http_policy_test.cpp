// The HTTP policy (net/fetch) once, against a scripted transport and a clock the test moves: redirects,
// credentials, limits, gzip, the rate floor and every description. The transports themselves have their
// wiring tests (fetch_posix_test.cpp on libcurl, fetch_winhttp_test.cpp on WinHTTP).
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/fetch.hpp"
#include "support/gzip.hpp"

namespace pressby::testing {
namespace {

using namespace std::chrono_literals;
using Kind = sys::HttpFailureKind;

// One scripted answer: its head, its body in pieces (the last one again for ever when `endless`), the
// clock's step per piece, and a failure before the head or after the pieces.
struct Script {
  long status = 200;
  std::optional<std::string> location;
  std::string content_type;
  std::string content_encoding;
  // Goes into the head as given; the fake does not compare it with the pieces, so noticing a short
  // body is left to the policy.
  std::optional<std::uint64_t> content_length;
  std::string etag;
  std::string last_modified;
  std::vector<std::string> pieces;
  bool endless = false;
  // The clock moves by this much before each piece and each silent tick, so the rate is piece size
  // over step: 90 bytes per 100 ms is 900 bytes a second.
  std::chrono::milliseconds step{0};
  // Before the head: this many looks of the observer at the progress, a step apart, with nothing moving.
  int silent_ticks = 0;
  // Returned after the silent ticks and in place of the head, so status, pieces and `after_body`
  // of the same script then play no part.
  std::optional<sys::HttpFailure> before_head;
  // Reached only if the observer accepted the head and each piece; an exchange it ended earlier
  // reports Aborted instead.
  std::optional<sys::HttpFailure> after_body;
};

// What one exchange asked for, and how much of its body the policy read.
struct Seen {
  // The strings are copied out of the exchange, so a test can still check them after
  // perform_request has returned.
  std::string method;
  std::string url;
  std::vector<sys::HttpField> headers;
  std::string body;
  // Counts the pieces the observer accepted. The piece at which it refuses to go on is not
  // included.
  std::size_t pieces_read = 0;
  std::chrono::seconds idle_limit{0};

  // Matches the name exactly, case included, and returns the first hit. A missing header gives
  // nullopt, which keeps it apart from a header sent with an empty value.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& field : headers) {
      if (field.name == name) return field.value;
    }
    return std::nullopt;
  }
};

// Pieces of an endless body the fake hands over at most: far more than any limit lets through.
constexpr std::size_t kEndlessCap = 100'000;

// Plays a Script by calling the observer in a fixed order: connected, progress, head, then body
// and progress for each piece. No network and no real time are involved, and a false from the
// observer ends the exchange at once.
class FakeTransport final : public sys::HttpTransport {
 public:
  // Keyed by the address exactly as the exchange carries it. An address without a route fails as
  // Connect, so a redirect followed to the wrong place shows up as an error.
  std::map<std::string, Script> routes;
  std::vector<Seen> seen;
  RateFloor::Clock::time_point clock{};

  // The returned clock reads the member through `this`, so it follows each step of the script, and
  // it must not be used after the transport is gone.
  HttpClock now() {
    return [this] { return clock; };
  }

  std::string client_name() const override { return "fake/1"; }

  std::expected<void, sys::HttpFailure> exchange(const sys::HttpExchange& exchange,
                                                 sys::HttpObserver& observer) override {
    // Recorded before anything can fail, so an exchange to an address without a route is counted
    // too. Tests that expect nothing to be sent rely on this.
    seen.push_back({std::string(exchange.method), std::string(exchange.url),
                    std::vector<sys::HttpField>(exchange.headers.begin(), exchange.headers.end()),
                    std::string(exchange.body), 0, exchange.idle_limit});
    // Points into the vector, so it stays valid only while no further exchange is appended during
    // this one.
    Seen& record = seen.back();
    // Aborted carries no detail: the observer asked for the end, and the policy itself has to
    // supply the reason, such as the limit, the slow rate or the cancellation.
    const auto aborted = [] { return std::unexpected(sys::HttpFailure{Kind::Aborted, {}}); };
    auto route = routes.find(std::string(exchange.url));
    if (route == routes.end()) return std::unexpected(sys::HttpFailure{Kind::Connect, {}});
    const Script& script = route->second;
    observer.on_connected();
    // A running total for the whole exchange that starts with the request body's bytes. The
    // observer is given this total, not the amount moved since the last call.
    std::uint64_t moved = exchange.body.size();
    if (!observer.on_progress(moved)) return aborted();
    for (int i = 0; i < script.silent_ticks; ++i) {
      // Time passes while the total stays the same, which is how silence looks to the observer.
      clock += script.step;
      if (!observer.on_progress(moved)) return aborted();
    }
    if (script.before_head) return std::unexpected(*script.before_head);
    sys::HttpHead head{script.status,         script.location, script.content_type, script.content_encoding,
                       script.content_length, script.etag,     script.last_modified};
    if (!observer.on_head(head)) return aborted();
    const std::size_t count = script.endless ? kEndlessCap : script.pieces.size();
    for (std::size_t i = 0; i < count; ++i) {
      // Past the last piece the index stays on it: pieces {a, b} with `endless` come out as a, b,
      // b, b and so on. An endless script therefore needs at least one piece, while a finite one
      // may have none.
      const std::string& piece = script.pieces[std::min(i, script.pieces.size() - 1)];
      clock += script.step;
      moved += piece.size();
      // The body is offered before the progress, so a piece may be turned down for its content
      // before the rate is judged; either refusal leaves it uncounted.
      if (!observer.on_body(piece) || !observer.on_progress(moved)) return aborted();
      ++record.pieces_read;
    }
    if (script.after_body) return std::unexpected(*script.after_body);
    return {};
  }
};

// A 200 answer with the body as one piece. page("") still hands over one empty piece, unlike a
// default Script, which has none.
Script page(std::string body) {
  Script script;
  script.pieces = {std::move(body)};
  return script;
}

// The status stays a parameter because 301, 302 and 303 turn a POST into a GET, while 307 and 308
// keep it.
Script redirect(long status, std::string location) {
  Script script;
  script.status = status;
  script.location = std::move(location);
  script.pieces = {"moved "};
  script.endless = true;  // a redirect's body is never read, however long
  return script;
}

// The wire bytes of a gzip stream in pieces of at most 64 KiB, as a transport hands them over.
std::vector<std::string> in_pieces(const std::string& wire) {
  std::vector<std::string> pieces;
  // 100,000 bytes, for example, become pieces of 65,536 and 34,464; an empty string gives no
  // pieces.
  for (std::size_t at = 0; at < wire.size(); at += 65536) pieces.push_back(wire.substr(at, 65536));
  return pieces;
}

HttpRequest request_for(HttpMethod method, const std::string& url, std::vector<HttpHeader> headers = {},
                        std::string_view body = {}) {
  HttpRequest request;
  request.method = method;
  request.url = url;
  request.headers = std::move(headers);
  request.body = body;
  return request;
}

// Passes the transport's own clock, so the time limits run on the script's steps and a test of an
// hour's download takes no hour.
std::expected<Response, Error> get(FakeTransport& transport, const std::string& url,
                                   std::vector<HttpHeader> headers = {}) {
  return perform_request(transport, request_for(HttpMethod::Get, url, std::move(headers)), transport.now());
}

// Sends "{}" as the body, which lets a test see whether a redirect carried the body on or dropped
// it along with the method.
std::expected<Response, Error> post(FakeTransport& transport, const std::string& url,
                                    std::vector<HttpHeader> headers = {}) {
  return perform_request(transport, request_for(HttpMethod::Post, url, std::move(headers), "{}"), transport.now());
}

TEST(HttpPolicy, SendsItsOwnHeadersFirstAndTheCallersInOrder) {
  FakeTransport transport;
  transport.routes["http://a.test"] = page("hello");
  auto answer = perform_request(
      transport,
      request_for(HttpMethod::Post, "http://a.test",
                  {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}, {"X-Empty", ""}},
                  "{\"text\":1}"),
      transport.now());
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_EQ(answer->final_url, "http://a.test/");
  EXPECT_EQ(answer->body.value_or("(error)"), "hello");
  ASSERT_EQ(transport.seen.size(), 1u);
  const Seen& seen = transport.seen[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, "{\"text\":1}");
  std::vector<std::string> lines;
  for (const auto& field : seen.headers) lines.push_back(field.name + ": " + field.value);
  // Comparing the whole list checks order, values and count at once: an extra or doubled header
  // fails it. "fake/1" is what the transport's client_name returns, and a header with an empty
  // value must stay in.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"User-Agent: pressby/1.3.0 fake/1", "Accept: */*", "accept-encoding: gzip",
                                      "Authorization: Bearer t", "Content-Type: application/json", "X-Empty: "}));
}

// Redirect chains: what is followed, with which method and body, and where it ends. No redirect's body
// is read (every redirect here has an endless one), and a refused status is not read either.
TEST(HttpPolicy, FollowsRedirectsUpToFourWithoutReadingTheirBodies) {
  struct Case {
    std::string name;
    bool post;
    std::vector<std::pair<long, std::string>> hops;  // status and Location of each redirect, in order
    std::string outcome;                             // the final body, or the error's description
    std::vector<std::string> methods;                // of every exchange, in order
  };
  const std::string start = "http://a.test/0";
  // The rows with four and five redirects both make five exchanges, the first request and four
  // follow-ups. In the latter the fifth redirect is received but not followed, so /5 is never
  // asked for.
  const Case cases[] = {
      {"no redirect", false, {}, "final", {"GET"}},
      {"four redirects",
       false,
       {{301, "/1"}, {302, "http://a.test/2"}, {307, "3"}, {308, "/4"}},
       "final",
       {"GET", "GET", "GET", "GET", "GET"}},
      {"a fifth redirect",
       false,
       {{301, "/1"}, {302, "/2"}, {303, "/3"}, {307, "/4"}, {308, "/5"}},
       start + ": more than 4 redirects in a row",
       {"GET", "GET", "GET", "GET", "GET"}},
      {"POST after 301 goes on as GET", true, {{301, "/1"}}, "final", {"POST", "GET"}},
      {"POST after 302 goes on as GET", true, {{302, "/1"}}, "final", {"POST", "GET"}},
      {"POST after 303 goes on as GET", true, {{303, "/1"}}, "final", {"POST", "GET"}},
      {"POST after 307 stays POST", true, {{307, "/1"}}, "final", {"POST", "POST"}},
      {"POST after 308 stays POST", true, {{308, "/1"}, {307, "/2"}}, "final", {"POST", "POST", "POST"}},
      {"to another scheme", false, {{302, "ftp://a.test/file"}}, start + ": Protocol \"ftp\" not supported", {"GET"}},
      {"to a local file", true, {{307, "file:///etc/passwd"}}, start + ": Protocol \"file\" not supported", {"POST"}},
      {"a Location that does not resolve",
       false,
       {{302, ""}},
       start + ": URL using bad/illegal format or missing URL",
       {"GET"}},
      {"a refused status at the end", false, {{302, "/1"}, {500, ""}}, start + ": status code 500", {"GET", "GET"}},
  };
  for (const auto& c : cases) {
    FakeTransport transport;
    std::string at = start;
    for (std::size_t i = 0; i < c.hops.size(); ++i) {
      const auto& [status, location] = c.hops[i];
      // A status from 400 ends the chain and has no Location. Its body is made endless, so a
      // policy that read it would show up in `pieces_read`.
      if (status >= 400) {
        Script refused = page("refused, at length ");
        refused.status = status;
        refused.endless = true;
        transport.routes[at] = refused;
        break;
      }
      // The transport hands over the Location as the server wrote it; the policy resolves it.
      transport.routes[at] = redirect(status, location);
      at = "http://a.test/" + std::to_string(i + 1);
    }
    // The final page is placed where the last redirect leads, or at the start if there is none.
    // After a refusal `at` still names the refused answer, which must not be overwritten.
    if (c.hops.empty() || c.hops.back().first < 400) transport.routes[at] = page("final");
    auto answer = c.post ? post(transport, start) : get(transport, start);
    // Folds the three possible ends into one string, so a row needs a single outcome column for
    // success and failure.
    const std::string outcome = answer ? answer->body.value_or("(body error)") : answer.error().description;
    EXPECT_EQ(outcome, c.outcome) << c.name;
    std::vector<std::string> methods;
    for (const auto& seen : transport.seen) {
      methods.push_back(seen.method);
      // The body has to go with the method: once a POST has turned into a GET, no later exchange
      // may carry "{}".
      EXPECT_EQ(seen.body, seen.method == "POST" ? "{}" : "") << c.name;
      // Every redirect, and a refused answer, was left at its head.
      if (transport.routes.at(seen.url).status != 200) {
        EXPECT_EQ(seen.pieces_read, 0u) << c.name << " " << seen.url;
      }
    }
    EXPECT_EQ(methods, c.methods) << c.name;
    if (!answer && answer.error().description.ends_with("status code 500")) {
      EXPECT_EQ(answer.error().status, 500);
    }
  }
}

TEST(HttpPolicy, ResolvesTheLocationAsTheServerWroteIt) {
  struct Case {
    std::string location, next;
  };
  // All rows start from /x/y/z, whose directory is /x/y/. "../b/c" climbs to /x/ and gives /x/b/c,
  // "?q=1" keeps the whole path, and "//other.test/p" keeps only the scheme. The blank and the tab
  // around "/padded" are dropped.
  const Case cases[] = {
      {"../b/c", "http://a.test/x/b/c"},         {" /padded\t", "http://a.test/padded"},
      {"//other.test/p", "http://other.test/p"}, {"?q=1", "http://a.test/x/y/z?q=1"},
      {"z2#part", "http://a.test/x/y/z2#part"},  {"https://b.test", "https://b.test"},
  };
  for (const auto& c : cases) {
    FakeTransport transport;
    transport.routes["http://a.test/x/y/z"] = redirect(302, c.location);
    transport.routes[c.next] = page("there");
    auto answer = get(transport, "http://a.test/x/y/z");
    ASSERT_TRUE(answer) << c.location << ": " << answer.error().description;
    // Must stop the test here if the redirect was not followed, since the next line reads the
    // second exchange.
    ASSERT_EQ(transport.seen.size(), 2u) << c.location;
    EXPECT_EQ(transport.seen[1].url, c.next) << c.location;
  }
}

// A conditional request is the caller's headers; its validators come back with the answer, and "not
// modified" is an answer like any other below 400, without a body.
TEST(HttpPolicy, CarriesValidatorsBothWays) {
  FakeTransport transport;
  Script fresh = page("<p>page</p>");
  fresh.etag = "\"v2\"";
  fresh.last_modified = "Wed, 21 Oct 2026 07:28:00 GMT";
  transport.routes["http://a.test/page"] = fresh;
  auto first = get(transport, "http://a.test/page");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->etag, "\"v2\"");
  EXPECT_EQ(first->last_modified, "Wed, 21 Oct 2026 07:28:00 GMT");

  // A default Script has no pieces, so this 304 comes without a body, as HTTP requires.
  Script unchanged;
  unchanged.status = 304;
  unchanged.etag = "\"v2\"";
  transport.routes["http://a.test/page"] = unchanged;
  auto second = get(transport, "http://a.test/page",
                    {{"If-None-Match", "\"v2\""}, {"If-Modified-Since", "Wed, 21 Oct 2026 07:28:00 GMT"}});
  ASSERT_TRUE(second) << second.error().description;
  EXPECT_EQ(second->status, 304);
  // The missing body counts as an empty one, not as a body failure.
  EXPECT_EQ(second->body.value_or("(error)"), "");
  EXPECT_EQ(second->etag, "\"v2\"");
  EXPECT_EQ(transport.seen.back().header("If-None-Match"), "\"v2\"");
  EXPECT_EQ(transport.seen.back().header("If-Modified-Since"), "Wed, 21 Oct 2026 07:28:00 GMT");
}

// Credentials go to the origin they were given for: a redirect that changes scheme, host or port drops
// them; one within the origin keeps them. Other headers always go on.
TEST(HttpPolicy, DropsCredentialsWhenARedirectLeavesTheOrigin) {
  struct Case {
    std::string from;
    std::string to;
    bool kept;
  };
  const Case cases[] = {
      {"http://a.test/x", "http://a.test/y", true},
      {"http://a.test/x", "http://A.TEST:80/y", true},
      {"https://a.test/x", "https://a.test:443/y", true},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/chat", true},
      {"http://a.test/x", "http://b.test/y", false},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8081/x", false},
      {"http://a.test/x", "https://a.test/x", false},
      {"https://a.test/x", "https://a.test.evil.test/x", false},
      {"https://a.test/x", "https://user@b.test/x", false},
  };
  // 301 turns the POST into a GET and the other two keep it; the rule on credentials must give the
  // same result either way.
  for (long status : {301, 307, 308}) {
    for (const auto& c : cases) {
      FakeTransport transport;
      transport.routes[c.from] = redirect(status, c.to);
      transport.routes[c.to] = page("{}");
      // Authorization is recognised by its name; X-Api-Key counts as a credential because of the
      // `true` in its third field. Content-Type has neither and must survive each redirect.
      auto answer = perform_request(
          transport,
          request_for(
              HttpMethod::Post, c.from,
              {{"Authorization", "Bearer s3cret"}, {"X-Api-Key", "k3y", true}, {"Content-Type", "application/json"}},
              "{\"text\":\"article\"}"),
          transport.now());
      ASSERT_TRUE(answer) << c.to << ": " << answer.error().description;
      ASSERT_EQ(transport.seen.size(), 2u) << c.to;
      const Seen& first = transport.seen[0];
      const Seen& second = transport.seen[1];
      EXPECT_EQ(first.header("Authorization"), "Bearer s3cret");
      EXPECT_EQ(first.header("X-Api-Key"), "k3y");
      EXPECT_EQ(second.header("Authorization").has_value(), c.kept) << status << " " << c.from << " -> " << c.to;
      EXPECT_EQ(second.header("X-Api-Key").has_value(), c.kept) << status << " " << c.from << " -> " << c.to;
      EXPECT_EQ(second.header("Content-Type"), "application/json") << c.to;
    }
  }
}

TEST(HttpPolicy, CredentialsLostOnTheWayDoNotComeBack) {
  FakeTransport transport;
  // The second redirect stays within b.test, so that hop judged by itself would look harmless to
  // credentials. They stay away because the first hop, from a.test to b.test, removed them for the
  // rest of the chain.
  transport.routes["https://a.test/x"] = redirect(307, "https://b.test/x");
  transport.routes["https://b.test/x"] = redirect(307, "https://b.test/y");
  transport.routes["https://b.test/y"] = page("{}");
  auto answer = get(transport, "https://a.test/x", {{"authorization", "Bearer s3cret"}});
  ASSERT_TRUE(answer) << answer.error().description;
  ASSERT_EQ(transport.seen.size(), 3u);
  // The caller wrote the name in lower case, and it is dropped below all the same. The lookup uses
  // the same spelling because header() compares exactly.
  EXPECT_EQ(transport.seen[0].header("authorization"), "Bearer s3cret");
  EXPECT_FALSE(transport.seen[1].header("authorization"));
  EXPECT_FALSE(transport.seen[2].header("authorization"));
}

TEST(HttpPolicy, NeverFollowsFromHttpsDownToHttp) {
  for (bool is_post : {false, true}) {
    FakeTransport transport;
    // The first hop goes from https to https on another host and is allowed, so the refusal comes
    // from the second hop, where the scheme falls back to http.
    transport.routes["https://a.test/x"] = redirect(302, "https://b.test/y");
    transport.routes["https://b.test/y"] = redirect(307, "http://b.test/y");
    // The page exists, so following the downgrade would succeed and fail the test at ASSERT_FALSE,
    // instead of passing by way of a missing route.
    transport.routes["http://b.test/y"] = page("in the clear");
    auto answer = is_post ? post(transport, "https://a.test/x", {{"Authorization", "Bearer s3cret"}})
                          : get(transport, "https://a.test/x");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().description, "https://a.test/x: Protocol \"http\" not supported");
    // Two exchanges mean that the http address was never contacted, not merely that its answer was
    // thrown away.
    EXPECT_EQ(transport.seen.size(), 2u);
  }
}

// The 10 MiB limit counts decoded bytes, so a compressed bomb stops at the limit, not at its end.
TEST(HttpPolicy, BodyLimitCountsDecodedBytes) {
  const std::string limit_page(kBodyLimit, 'x');
  const std::string over_page(kBodyLimit + 1, 'x');
  struct Case {
    std::string name;
    Script script;
    bool fits;
  };
  Script exact = page(limit_page);
  Script over = page(over_page);
  Script exact_gzip;
  // This row says "gzip" and the next "x-gzip", an older name for the same coding; both have to be
  // decoded.
  exact_gzip.content_encoding = "gzip";
  exact_gzip.pieces = in_pieces(testing::gzip(limit_page));
  Script over_gzip;
  over_gzip.content_encoding = "x-gzip";
  over_gzip.pieces = in_pieces(testing::gzip(over_page));
  Script endless;
  // The limit holds 160 pieces of 64 KiB, so the 161st is the one refused and `pieces_read` stays
  // well under the 200 allowed below.
  endless.pieces = {std::string(65536, 'y')};
  endless.endless = true;
  const Case cases[] = {
      {"exactly the limit", exact, true},
      {"one byte more", over, false},
      {"exactly the limit, gzip", exact_gzip, true},
      {"one byte more, gzip", over_gzip, false},
      {"an endless body", endless, false},
  };
  for (const auto& c : cases) {
    FakeTransport transport;
    transport.routes["http://a.test/p"] = c.script;
    auto answer = get(transport, "http://a.test/p");
    ASSERT_TRUE(answer) << c.name << ": " << answer.error().description;
    if (c.fits) {
      // A body error becomes an empty string here, so its size of 0 fails the comparison without
      // reading a missing value.
      EXPECT_EQ(answer->body.value_or("").size(), kBodyLimit) << c.name;
    } else {
      ASSERT_FALSE(answer->body) << c.name;
      EXPECT_EQ(answer->body.error().description,
                "http://a.test/p: response body is larger than the limit of 10485760 bytes")
          << c.name;
      EXPECT_LT(transport.seen[0].pieces_read, 200u) << c.name;
    }
  }
}

TEST(HttpPolicy, AGzipBombStopsAtTheLimit) {
  z_stream stream = testing::open_gzip();
  const std::string mebibyte(1 << 20, '\0');
  // Z_FULL_FLUSH ends each round on a byte boundary and resets the compressor's history. The
  // second block therefore refers to nothing before it and can be repeated any number of times in
  // a valid stream.
  std::string rounds[2];
  // The gzip header and a block, then a block every later round repeats.
  for (std::string& block : rounds) block = testing::gzip_into(stream, mebibyte, Z_FULL_FLUSH);
  deflateEnd(&stream);
  Script bomb;
  bomb.content_encoding = "gzip";
  // The first piece holds the gzip header, which may appear once; `endless` repeats only the last
  // piece, the bare block.
  bomb.pieces = {rounds[0], rounds[1]};
  bomb.endless = true;
  FakeTransport transport;
  transport.routes["http://a.test/bomb"] = bomb;
  auto answer = get(transport, "http://a.test/bomb");
  ASSERT_TRUE(answer) << answer.error().description;
  ASSERT_FALSE(answer->body);
  EXPECT_EQ(answer->body.error().description,
            "http://a.test/bomb: response body is larger than the limit of 10485760 bytes");
  // Each piece unpacks to 1 MiB. Ten of them reach the limit exactly and the eleventh passes it,
  // so the policy must stop there although the stream never ends.
  EXPECT_LE(transport.seen[0].pieces_read, 11u);
}

// The rate floor on the injected clock: a body below 1,000 bytes a second over the window ends, one above
// it is read to its end however long it takes; a peer silent before its head ends as a request failure.
// GET and POST alike: archives, issues and stories are GETs, summaries POSTs.
TEST(HttpPolicy, TheRateFloorEndsATrickleAndSparesASteadyBody) {
  const std::string too_slow = "Operation too slow. Less than 1 bytes/sec transferred the last 60 seconds";
  struct Case {
    std::string name;
    std::size_t piece;
    int pieces;
    int silent_ticks;
    bool request_fails;
    bool body_fails;
    bool post = false;
  };
  // With a step of 100 ms, 700 silent ticks are 70 s and 590 are 59 s, on either side of the 60 s
  // window. The hour at 1,100 bytes a second comes to 3,960,000 bytes, below the body limit, so
  // that limit cannot end it.
  const Case cases[] = {
      {"900 bytes a second", 90, 10'000, 0, false, true},
      {"a post answer at 900 bytes a second", 90, 10'000, 0, false, true, true},
      {"a byte now and then after the head", 1, 10'000, 0, false, true},
      {"1,100 bytes a second for an hour", 110, 36'000, 0, false, false},
      {"a post answer at 1,100 bytes a second for an hour", 110, 36'000, 0, false, false, true},
      {"silence before the head", 1, 1, 700, true, false},
      {"a post answered with silence", 1, 1, 700, true, false, true},
      {"a minute of silence is just allowed", 100'000, 1, 590, false, false},
  };
  for (const auto& c : cases) {
    FakeTransport transport;
    Script script;
    script.pieces = std::vector<std::string>(static_cast<std::size_t>(c.pieces), std::string(c.piece, 'z'));
    script.step = 100ms;
    script.silent_ticks = c.silent_ticks;
    transport.routes["http://a.test/slow"] = script;
    auto answer = c.post ? post(transport, "http://a.test/slow") : get(transport, "http://a.test/slow");
    // Silence before the head fails the request, a trickle after it fails only the body. The row's
    // two flags keep these apart.
    ASSERT_EQ(answer.has_value(), !c.request_fails) << c.name;
    if (!answer) {
      EXPECT_EQ(answer.error().description, "http://a.test/slow: " + too_slow) << c.name;
      continue;
    }
    ASSERT_EQ(answer->body.has_value(), !c.body_fails) << c.name;
    if (c.body_fails) {
      EXPECT_EQ(answer->body.error().description, "http://a.test/slow: " + too_slow) << c.name;
    } else {
      EXPECT_EQ(answer->body->size(), c.piece * static_cast<std::size_t>(c.pieces)) << c.name;
    }
  }
}

// A model that thinks for minutes and then trickles: with an idle limit the floor is off, only silence
// as long as the limit ends the exchange, and the body goes to the caller piece by piece.
TEST(HttpPolicy, AnIdleLimitReplacesTheRateFloor) {
  struct Case {
    std::string name;
    std::optional<std::chrono::seconds> idle;
    bool fails;
    std::string description;
  };
  // Each row has 90 silent ticks of 1 s. Unset, the 60 s window ends that; 300 s outlasts it; 30 s
  // ends it sooner, and the description names the limit that applied.
  const Case cases[] = {
      {"the floor cuts 90 s of silence", std::nullopt, true,
       "Operation too slow. Less than 1 bytes/sec transferred the last 60 seconds"},
      {"an idle limit of 300 s keeps the first token after 90 s", 300s, false, ""},
      {"an idle limit of 30 s cuts 90 s of silence", 30s, true,
       "Operation too slow. Less than 1 bytes/sec transferred the last 30 seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport transport;
    Script script;
    script.silent_ticks = 90;
    script.step = 1s;
    // The first event is split in the middle of its JSON. The pieces must reach `on_body` as they
    // came, neither joined nor cut at event borders.
    script.pieces = {"data: {\"a\"", ":1}\n\n", "data: [DONE]\n\n"};
    transport.routes["http://a.test/v1/chat/completions"] = script;
    HttpRequest request = request_for(HttpMethod::Post, "http://a.test/v1/chat/completions", {}, "{}");
    request.limits.idle = c.idle;
    std::vector<std::string> pieces;
    request.on_body = [&](std::string_view piece) {
      pieces.emplace_back(piece);
      return true;
    };
    auto answer = perform_request(transport, request, transport.now());
    // The transport is told the limit as well; without one from the caller it gets the 60 s of the
    // rate floor's window.
    EXPECT_EQ(transport.seen[0].idle_limit, c.idle.value_or(60s));
    ASSERT_EQ(answer.has_value(), !c.fails);
    if (!answer) {
      EXPECT_EQ(answer.error().description, "http://a.test/v1/chat/completions: " + c.description);
      // The silence falls before the head, so the receiver must not have been called at all.
      EXPECT_TRUE(pieces.empty());
      continue;
    }
    // What went to `on_body` is not kept a second time: the answer's body is present but empty,
    // which still marks success.
    EXPECT_EQ(answer->body, std::string());
    EXPECT_EQ(pieces, script.pieces);
  }
}

TEST(HttpPolicy, HandedOnPiecesAreGzipDecodedAndCountedAgainstTheLimit) {
  FakeTransport transport;
  Script script = page("");
  script.content_encoding = "gzip";
  script.pieces = in_pieces(gzip(std::string(kBodyLimit + 1, 'x')));
  transport.routes["http://a.test/big"] = script;
  transport.routes["http://a.test/small"] = [] {
    Script small = page("");
    small.content_encoding = "gzip";
    small.pieces = {gzip("data: hello\n\n")};
    return small;
  }();
  std::string seen;
  HttpRequest request = request_for(HttpMethod::Get, "http://a.test/small");
  request.on_body = [&](std::string_view piece) {
    seen += piece;
    return true;
  };
  auto small = perform_request(transport, request, transport.now());
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(seen, "data: hello\n\n");

  // The same request is used again, with `on_body` still appending to `seen`, so the text of the
  // first run has to be cleared before the sizes mean anything.
  request.url = "http://a.test/big";
  seen.clear();
  auto big = perform_request(transport, request, transport.now());
  ASSERT_TRUE(big.has_value());
  ASSERT_FALSE(big->body.has_value());
  EXPECT_EQ(big->body.error().description,
            "http://a.test/big: response body is larger than the limit of 10485760 bytes");
  // The receiver may already hold decoded pieces when the limit is hit, so a caller must be ready
  // for a body error after partial data. It is never handed more than the limit.
  EXPECT_LE(seen.size(), kBodyLimit);
}

TEST(HttpPolicy, CancellingEndsTheExchangeAtOnce) {
  struct Case {
    std::string name;
    int stop_at_second;       // the stop is asked when the fake clock is read at this second; 0: never
    bool body_refuses;        // on_body answers false
    std::size_t pieces_read;  // by the transport before it stopped
  };
  // In the second row the head follows 20 silent seconds and "one" arrives at second 21. That
  // piece is still counted and "two" is refused, hence 1. In the last row the receiver turns down
  // "one" itself, so nothing is counted.
  const Case cases[] = {
      {"while the server is silent", 5, false, 0},
      {"during the body", 20 + 1, false, 1},  // the silent seconds, then one a piece
      {"by the body's receiver", 0, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport transport;
    Script script;
    script.silent_ticks = 20;
    script.step = 1s;
    script.pieces = {"one", "two", "three"};
    transport.routes["http://a.test/s"] = script;
    HttpRequest request = request_for(HttpMethod::Post, "http://a.test/s", {}, "{}");
    request.limits.idle = 300s;
    std::stop_source source;
    request.stop = source.get_token();
    const auto started = transport.clock;
    // The stop is requested from inside the clock, so it falls at an exact fake second on the
    // test's own thread, and the result does not depend on timing between threads.
    const HttpClock clock = [&] {
      if (c.stop_at_second != 0 && transport.clock - started >= std::chrono::seconds(c.stop_at_second)) {
        source.request_stop();
      }
      return transport.clock;
    };
    request.on_body = [&](std::string_view) { return !c.body_refuses; };
    auto answer = perform_request(transport, request, clock);
    ASSERT_FALSE(answer.has_value());
    // A stop before the head, a stop during the body and a receiver that answers false all end as
    // a request error with the same words.
    EXPECT_EQ(answer.error().description, "http://a.test/s: cancelled");
    EXPECT_EQ(transport.seen[0].pieces_read, c.pieces_read);
  }
}

TEST(HttpPolicy, ARefusalIsReadWhenTheCallerAsks) {
  FakeTransport transport;
  Script script = page(R"({"error":{"message":"Invalid API key"}})");
  script.status = 401;
  transport.routes["http://a.test/v1/chat/completions"] = script;
  HttpRequest request = request_for(HttpMethod::Post, "http://a.test/v1/chat/completions", {}, "{}");
  request.read_refusals = true;
  bool handed_on = false;
  // The assignment records the call and at the same time yields true, so a call would be noticed
  // without ending the exchange.
  request.on_body = [&](std::string_view) { return handed_on = true; };
  auto answer = perform_request(transport, request, transport.now());
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 401);
  // The refusal's text lands in the answer although `on_body` is set, which keeps an error
  // document out of the stream of a successful reply.
  EXPECT_EQ(answer->body, std::string(R"({"error":{"message":"Invalid API key"}})"));
  EXPECT_FALSE(handed_on);
}

// Every description, for failures before the head (the request's, named by the address asked for) and
// after it (the body's, named by the final address).
TEST(HttpPolicy, DescribesEveryFailureInItsOwnWords) {
  struct Case {
    std::string name;
    Script script;
    std::string description;  // after "<address>: "
    bool in_body;
    FailureKind kind = FailureKind::Other;  // of the request's error
  };
  // The page exists only to make the script complete; the failure is returned before its head or
  // its "x" is handed over.
  const auto failing = [](Kind kind, std::string detail = {}) {
    Script script = page("x");
    script.before_head = sys::HttpFailure{kind, std::move(detail)};
    return script;
  };
  // Here the head and "x" get through first, so the failure belongs to the body and the request
  // itself succeeds.
  const auto body_failing = [](Kind kind, std::string detail = {}) {
    Script script = page("x");
    script.after_body = sys::HttpFailure{kind, std::move(detail)};
    return script;
  };
  Script short_body = page("short");
  // Five bytes arrive of the 100 announced, which gives the 95 in the expected description. The
  // transport reports no failure, so the policy has to notice the gap.
  short_body.content_length = 100;
  Script cut_gzip;
  cut_gzip.content_encoding = "gzip";
  std::string text;
  // The scattered numbers keep the text from compressing to next to nothing, so half of the wire
  // bytes is a cut in the middle of the stream's data.
  for (int i = 0; i < 2000; ++i) text += "<p>line " + std::to_string(i * 7919 % 1000) + "</p>\n";
  const std::string wire = testing::gzip(text);
  cut_gzip.pieces = {wire.substr(0, wire.size() / 2)};
  Script bad_gzip = page("this is not gzip at all");
  bad_gzip.content_encoding = "gzip";
  Script refused = page("no");
  refused.status = 404;
  // Most kinds have fixed words, so the detail given with Idle is ignored. Other passes on the
  // transport's detail, with "\r\n" and the tab each reduced to one space so that the description
  // stays on one line.
  const Case cases[] = {
      {"bad address", failing(Kind::BadAddress), "URL using bad/illegal format or missing URL", false},
      {"unknown host", failing(Kind::Resolve), "Could not resolve host: a.test", false, FailureKind::Network},
      {"refused connection", failing(Kind::Connect), "Couldn't connect to server", false, FailureKind::Network},
      {"slow connection", failing(Kind::Timeout), "Operation timed out", false, FailureKind::Network},
      {"untrusted certificate", failing(Kind::Tls), "SSL certificate problem: the server's certificate is not trusted",
       false, FailureKind::Network},
      {"not HTTP", failing(Kind::BadReply), "Weird server reply", false},
      {"a head without end", failing(Kind::HeadTooLarge), "response head is larger than the limit of 307200 bytes",
       false},
      {"no client", failing(Kind::NoClient), "cannot create an HTTP client", false},
      {"no headers", failing(Kind::Headers), "cannot build the request headers", false},
      {"silent peer", failing(Kind::Idle, "the library's own words"),
       "Operation too slow. Less than 1 bytes/sec transferred the last 60 seconds", false, FailureKind::Network},
      {"the library's words, one line", failing(Kind::Other, "Failed to connect\r\nto a.test\tport 80"),
       "Failed to connect to a.test port 80", false},
      {"a refused status", refused, "status code 404", false, FailureKind::Status},
      {"a broken connection", failing(Kind::Broken), "Failure when receiving data from the peer", false,
       FailureKind::Network},
      {"a body cut short", short_body, "transfer closed with 95 bytes remaining to read", true},
      {"a body broken off", body_failing(Kind::Other, "Recv failure: Connection reset by peer"),
       "Recv failure: Connection reset by peer", true},
      {"a gzip stream cut short", cut_gzip, "Error while processing content unencoding: unexpected end of file", true},
      {"not gzip at all", bad_gzip, "Error while processing content unencoding: incorrect header check", true},
  };
  for (const auto& c : cases) {
    FakeTransport transport;
    transport.routes["http://a.test"] = c.script;
    auto answer = get(transport, "http://a.test");
    if (c.in_body) {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error().description;
      ASSERT_FALSE(answer->body) << c.name;
      EXPECT_EQ(answer->body.error().description, "http://a.test/: " + c.description) << c.name;
    } else {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error().description, "http://a.test: " + c.description) << c.name;
      // What a caller with a kept copy asks: did the network fail, or did the server refuse?
      EXPECT_EQ(answer.error().kind, c.kind) << c.name;
      EXPECT_EQ(answer.error().network_failure(), c.kind == FailureKind::Network) << c.name;
    }
  }
}

TEST(HttpPolicy, RefusesAnAddressWithoutAnHttpSchemeBeforeSendingAnything) {
  // The last address contains a line break and an escape character, which would let it forge lines
  // or drive a terminal if the description repeated it raw.
  const std::string urls[] = {"ftp://a.test/file", "/relative/link", "a.test:80/x", "file:///etc/passwd",
                              "/x\n\x1b[2Jforged"};
  for (const std::string& url : urls) {
    FakeTransport transport;
    auto answer = get(transport, url);
    ASSERT_FALSE(answer) << url;
    // Only the ending is compared, because the address at the front may have been altered to make
    // it printable.
    EXPECT_TRUE(answer.error().description.ends_with(": not an absolute http or https address"))
        << answer.error().description;
    EXPECT_EQ(answer.error().description.find_first_of("\n\x1b"), std::string::npos);
    // The fake records an exchange even for an address without a route, so an empty list shows
    // that nothing was attempted.
    EXPECT_TRUE(transport.seen.empty()) << url;
  }
}

TEST(HttpPolicy, DeclaredCharacterSetIsConvertedAfterGzip) {
  Script script;
  script.content_type = "text/html; charset=iso-8859-1";
  // The order matters: the character set describes the unpacked text, and converting the gzip
  // bytes first would ruin the stream. Once unpacked, the single byte 0xE9 becomes the two bytes
  // C3 A9.
  script.content_encoding = "gzip";
  script.pieces = {testing::gzip("caf\xE9")};
  FakeTransport transport;
  transport.routes["http://a.test/"] = script;
  auto answer = get(transport, "http://a.test/");
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_EQ(answer->body.value_or("(error)"), "caf\xC3\xA9");
}

}  // namespace
}  // namespace pressby::testing
