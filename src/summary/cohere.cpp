#include "summary/cohere.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "core/text.hpp"
#include "net/fetch.hpp"
#include "summary/config.hpp"
#include "tui/spinner.hpp"

namespace pressby {
namespace {

void print_stdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// "Error" in red, ": " and the description; status 1.
[[noreturn]] void end_with_request_error(std::string_view description, const Context& context) {
  std::string text = paint("Error", Color::Red, context.color);
  text += ": ";
  if (description.find("401") != std::string_view::npos) {
    text +=
        "Failed to auth with cohere_token\n"
        "Check your config $HOME/.config/pressby.json\n"
        "Or your token has expired\n";
  } else {
    text += strip_controls(description);
    text += '\n';
  }
  print_stdout(text);
  end_with_status(1);
}

}  // namespace

std::string summary_request_body(std::string_view text) {
  nlohmann::ordered_json body;
  body["model"] = "summarize-xlarge";
  body["length"] = "long";
  body["format"] = "bullets";
  body["presence_penalty"] = 0;
  body["text"] = std::string(text);
  body["temperature"] = 0.3;
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<void, Error> summarize_text(std::string_view text, const Context& context) {
  ProgressSpinner spinner = start_spinner(frames::globe, "Ia drafting novelty", context);
  std::string body = summary_request_body(text);

  if (!config_exists(context.env)) {
    fail_spinner(std::move(spinner));
    report_missing_config(context);
  }
  Config config = load_config(context.env);

  // The token goes only over https or to this machine; the settings refuse any other base.
  if (!context.settings.cohere_base) {
    fail_spinner(std::move(spinner));
    end_with_request_error(context.settings.cohere_base.error().description, context);
  }
  std::vector<HttpHeader> headers = {
      {"Authorization", "Bearer " + config.cohere_token},
      {"Cohere-Version", "2021-11-08"},
      {"Content-Type", "application/json"},
  };
  auto response = http_post(*context.settings.cohere_base + "/summarize", headers, body);
  if (!response) {
    fail_spinner(std::move(spinner));
    end_with_request_error(response.error().description, context);
  }
  if (!response->body) return std::unexpected(response->body.error());

  nlohmann::json answer;
  try {
    answer = nlohmann::json::parse(*response->body);
  } catch (const nlohmann::json::parse_error& error) {
    fatal(error.what());
  }
  print_stdout("\n" + strip_controls(member_display_form(answer, "summary")) + "\n");
  finish_spinner(std::move(spinner));
  return {};
}

}  // namespace pressby
