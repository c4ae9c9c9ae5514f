#pragma once
// The full-screen terminal reader: the viewer loop, which reads keys and draws ReaderState's frames.

#include <expected>
#include <string_view>

#include "core/failure.hpp"
#include "core/settings.hpp"
#include "reader/story.hpp"

namespace pressby {

struct ReaderSkin;  // defined in reader/style.hpp

// Shows the page text (not empty) under the key line; a console failure is the fatal stop
// "failed to generate a markdown view".
void show_markdown(std::string_view page_text, const Context& context);

// Shows a story, `first` its article or its whole page; `a` switches between the two. A console
// failure is the fatal stop "failed to generate a markdown view".
void show_story(StoryPage& page, StoryView first, const Context& context);

// Makes the page's article (StoryPage::article) while reading the keys that leave the reader (Esc, q,
// Q, Ctrl-C), for article mode before the reader shows: false when one of them was typed meanwhile.
bool make_article_reading_keys(StoryPage& page);

// Runs the reader on the whole reader text until Esc, q or Q.
std::expected<void, Error> run_viewer(std::string_view reader_text, const ReaderSkin& skin);

}  // namespace pressby
