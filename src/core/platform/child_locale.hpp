#pragma once
// The locale a child whose words the program reads runs in.
#include <map>
#include <optional>
#include <string>

namespace qm::process {

// The variables (for Command::env) that make a child, git above all, write its messages in
// English, so that the program can read its words whatever the user's language, while it keeps
// the user's character set, collation and other locale settings: LANGUAGE removed, LC_MESSAGES
// "C", and when this process has a non-empty LC_ALL (which would win over LC_MESSAGES) that is
// removed and its value given to each other locale category instead.
std::map<std::string, std::optional<std::string>> english_messages_env();

}  // namespace qm::process
