// The user guide: the help file's topics and texts as one Markdown document.
#pragma once

#include <string>
#include <vector>

#include "text/status.h"

namespace qvex {

// The Markdown of one item text (its lines without the framing blank lines):
// lines indented by four blanks become fenced code blocks, "- " and "1. "
// lines stay list items, and in all other lines the characters that Markdown
// would take for markup are escaped.
std::string help_text_to_markdown(const std::vector<std::string>& lines);

// The heading anchor a Markdown renderer gives a title: lower case, blanks to
// "-", characters other than letters, digits, "-" and "_" dropped.
std::string markdown_anchor(const std::string& title);

// The whole guide from the help file at `help_path`: a title, the contents
// (every topic with links to its sub-topics), then each topic with the text of
// each of its sub-topics, in the order the Help command lists them.
Status help_file_to_guide(const std::string& help_path, std::string& guide);

}  // namespace qvex
