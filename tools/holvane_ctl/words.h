#pragma once
// Splits one command line from standard input into words.

#include <optional>
#include <string>
#include <vector>

namespace holvane_ctl {

// Words are separated by blanks (space, tab). Double quotes group a word that
// holds blanks or is empty; inside them \" and \\ stand for " and \. Single
// quotes group a word taken literally. Nothing when a quote is left open.
std::optional<std::vector<std::string>> split_words(const std::string& line);

}  // namespace holvane_ctl
