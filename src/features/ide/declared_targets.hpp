#pragma once
// What a project's build files declare by name: the targets of a Makefile and the recipes of a
// justfile, read from their text alone (nothing is run, no variable expanded). Build & test lists
// them as its tasks, the IDE its Makefile's targets among its own.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ide {

// The Makefile names, in the order they are looked for; only the first that exists is read.
inline constexpr std::initializer_list<const char*> kMakefileNames = {"Makefile", "makefile", "GNUmakefile"};

// The targets a Makefile declares, in order, each once: the plain words (ASCII letters, digits,
// "-", "_", ".") before a rule's first colon, leaving out recipe lines, comments, variable
// assignments, pattern rules and special targets (".PHONY" and the like).
std::vector<std::string> makefile_targets(std::string_view text);

// The recipes a justfile declares, in order, each once: the first word of each rule header at the
// left margin (a header that begins with "@" and indented lines give none).
std::vector<std::string> justfile_recipes(std::string_view text);

// The first of `names` in `folder` that exists (links followed), read as UTF-8 text where the path
// gate judged it; nothing when none exists, or when the one that does is no readable text (a
// folder of that name included, or a link leading out of `folder`).
std::optional<std::string> first_existing_text(const std::filesystem::path& folder,
                                               std::initializer_list<const char*> names);

}  // namespace qm::ide
