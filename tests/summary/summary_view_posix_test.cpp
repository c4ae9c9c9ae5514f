// The summary seam as a user meets it, the same for both providers: where a secret may go, what Ctrl-C
// does during the wait, and how the summary's text reaches the screen.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "cli/summary_view.hpp"
#include "core/failure.hpp"
#include "support/bounded_child.hpp"
#include "support/http_server.hpp"
#include "support/scoped.hpp"

namespace pressby {
namespace {

using namespace std::chrono_literals;
using testing::HttpServer;
using testing::TempDir;

// Each provider's configuration, with "<base>" standing for the server's address.
struct Provider {
  const char* name;
  std::string config;  // the file's text
  std::vector<std::pair<std::string, std::string>> env;
  std::string path;  // where the first request goes under the base
};

const Provider kCohere{"cohere",
                       R"({"cohere_token": "tok", "cohere_api": "summarize"})",
                       {{"PRESSBY_COHERE_URL", "<base>"}},
                       "/summarize"};
const Provider kOpenAi{"openai",
                       R"({"summary_provider": "openai", "openai_base_url": "<base>", "openai_model": "m"})",
                       {},
                       "/chat/completions"};

std::string with_base(std::string text, const std::string& base) {
  for (auto at = text.find("<base>"); at != std::string::npos; at = text.find("<base>")) text.replace(at, 6, base);
  return text;
}

// show_summary in a child process (a signal that ends it fails the test, not the test binary), with the
// provider's configuration pointing at `base`; `extra` adds to the provider's environment.
testing::ChildOutcome summarize_in_child(const Provider& provider, const std::string& base,
                                         const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  TempDir home;
  home.write(".config/pressby.json", with_base(provider.config, base));
  Env env{{"HOME", home.path()}};
  for (const auto& [name, value] : provider.env) env.set(name, with_base(value, base));
  for (const auto& [name, value] : extra) env.set(name, with_base(value, base));
  const Context context = Context::from_env(env, false);
  return testing::run_in_child(
      [&] {
        if (auto shown = show_summary("the article", context); !shown) end_with_status(7);
      },
      60s);
}

std::string answer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// A server that answers every request with the same bytes.
struct FixedServer : HttpServer {
  explicit FixedServer(std::string reply)
      : HttpServer(Fixed([reply = std::move(reply)](const std::string&) { return reply; })) {}
};

const Provider kOpenAiFromTheEnvironment{"openai from the environment",
                                         R"({"summary_provider": "openai"})",
                                         {{"OPENAI_BASE_URL", "<base>"}, {"OPENAI_MODEL", "m"}},
                                         "/chat/completions"};

// A user name or password in a base would be sent (as Basic authentication, by some transports) and
// printed in every error line: the base is refused in one line that names where it was written.
TEST(SummaryView, ABaseWithAUserOrPasswordIsRefusedUnsentAndUnshown) {
  const std::string refusal =
      " holds a user name or password before its host: they are neither sent nor shown, so write the address "
      "without them\n";
  const std::pair<const Provider*, std::string> cases[] = {
      {&kCohere, "PRESSBY_COHERE_URL"},
      {&kOpenAi, "openai_base_url"},
      {&kOpenAiFromTheEnvironment, "OPENAI_BASE_URL"},
  };
  for (const auto& [provider, member] : cases) {
    SCOPED_TRACE(provider->name);
    FixedServer server(answer(R"({"summary": "- no"})"));
    const std::string base = "http://me:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/v1";
    const auto outcome = summarize_in_child(*provider, base);
    EXPECT_EQ(outcome.status, 1) << testing::describe(outcome);
    EXPECT_EQ(outcome.output, "× Ia drafting novelty\nError: " + member + refusal);
    EXPECT_TRUE(server.requests().empty());
  }
}

// Plain http carries the secret and the article in clear: only to a host that is this machine by its
// own spelling, never to a name that merely starts like one.
TEST(SummaryView, PlainHttpGoesOnlyToAHostThatIsThisMachine) {
  struct Case {
    const Provider* provider;
    std::string base;
    std::string line;  // after "Error: "
  };
  const std::string remote =
      " is plain http to another machine: use https, or set \"openai_allow_http\": true in "
      "$HOME/.config/pressby.json for a server on your own network\n";
  const Case cases[] = {
      {&kCohere, "http://127.0.0.1.attacker.example:9",
       "PRESSBY_COHERE_URL http://127.0.0.1.attacker.example:9 is refused: the token may only be sent over https or "
       "to a loopback host\n"},
      {&kOpenAi, "http://127.0.0.1.attacker.example:9/v1",
       "openai_base_url http://127.0.0.1.attacker.example:9/v1" + remote},
      {&kOpenAiFromTheEnvironment, "http://127.0.0.1.attacker.example:9/v1",
       "OPENAI_BASE_URL http://127.0.0.1.attacker.example:9/v1" + remote},
      {&kOpenAi, "http://localhost.attacker.example:9/v1",
       "openai_base_url http://localhost.attacker.example:9/v1" + remote},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const auto outcome = summarize_in_child(*c.provider, c.base, {{"OPENAI_API_KEY", "k"}});
    EXPECT_EQ(outcome.status, 1) << testing::describe(outcome);
    EXPECT_EQ(outcome.output, "× Ia drafting novelty\nError: " + c.line);
  }
}

// The summary is network text shown on the terminal: it is cleaned as an article's text is, so no
// control character, and no bidi control that would reorder how a line reads, reaches the screen.
TEST(SummaryView, TheSummaryIsCleanedAsAnArticleIs) {
  const std::string text = "- a\\u202ebc\\u2066d\\u200f\\u001b[2Je\\n- f\\u0085g";
  const std::pair<const Provider*, std::string> cases[] = {
      {&kCohere, R"({"summary": ")" + text + R"("})"},
      {&kOpenAi, R"({"choices": [{"message": {"content": ")" + text + R"("}}]})"},
  };
  for (const auto& [provider, body] : cases) {
    SCOPED_TRACE(provider->name);
    FixedServer server(answer(body));
    const auto outcome = summarize_in_child(*provider, server.url("/v1"));
    EXPECT_EQ(outcome.status, 0) << testing::describe(outcome);
    EXPECT_EQ(outcome.output, "\n- abcd[2Je\n- fg\n√ Ia drafting novelty\n");
  }
}

// A service that redirects to where nobody listens: the refused connection is the summary's failure,
// one error line after the failure mark, and the spinner and the watch end in order, every time.
TEST(SummaryView, ARedirectToAClosedPortEndsWithOneErrorLine) {
  std::string closed;
  {
    HttpServer gone(HttpServer::Fixed([](const std::string&) { return std::string(); }));
    closed = gone.url("/v1");
  }
  for (const Provider* provider : {&kCohere, &kOpenAi}) {
    SCOPED_TRACE(provider->name);
    FixedServer server("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + closed + provider->path +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    for (int round = 0; round < 20; ++round) {
      const auto outcome = summarize_in_child(*provider, server.url("/v1"));
      ASSERT_EQ(outcome.status, 1) << testing::describe(outcome) << outcome.output;
      ASSERT_TRUE(
          outcome.output.starts_with("× Ia drafting novelty\nError: " + server.url("/v1") + provider->path + ": "))
          << outcome.output;
      ASSERT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 2) << outcome.output;
    }
  }
}

// Ctrl-C while the service thinks ends the wait, whichever service it is: the failure mark and the
// cancelled line, status 1, never the signal's own end. The server signals once the request is in, so
// the moment is a state of the exchange, not a guess.
TEST(SummaryView, CtrlCWhileTheServiceThinksCancelsTheSummary) {
  for (const Provider* provider : {&kCohere, &kOpenAi}) {
    SCOPED_TRACE(provider->name);
    TempDir home;
    const testing::ChildOutcome result = testing::run_in_child(
        [&] {
          // In the child: its own server, which signals the child once the request has arrived and
          // then waits for the client to give up.
          HttpServer server(HttpServer::Streamed(
              [](const std::string&, const HttpServer::Send&, const HttpServer::AwaitClose& closed) {
                ::kill(::getpid(), SIGINT);
                closed(30s);
              }));
          home.write(".config/pressby.json", with_base(provider->config, server.url("/v1")));
          Env env{{"HOME", home.path()}};
          for (const auto& [name, value] : provider->env) env.set(name, with_base(value, server.url("/v1")));
          const Context context = Context::from_env(env, false);
          (void)show_summary("the article", context);
        },
        60s);
    EXPECT_EQ(result.signal, 0) << testing::describe(result);
    EXPECT_EQ(result.status, 1) << testing::describe(result);
    EXPECT_EQ(result.output, "× Ia drafting novelty\nOperation cancelled: No summary\n");
  }
}

}  // namespace
}  // namespace pressby
