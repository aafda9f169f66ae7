#pragma once
// The include-graph check behind qm-check-layers, kept apart from main() so tests can run it on
// small trees of their own.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::layers {

// One `#include` directive as the preprocessor would see it.
struct Include {
    int line = 0;        // 1-based line of the `#`
    bool angled = false; // <...> rather than "..."
    std::string path;    // the text between the delimiters, as written

    bool operator==(const Include&) const = default;
};

// The include directives of one source text. Directives inside comments, string literals or
// raw strings do not count, and a `//` comment continued by a trailing backslash swallows the
// next line, as it does for the compiler.
std::vector<Include> scan_includes(std::string_view source);

// Checks every C++ file under `root` (the src/ folder) against the layer picture and returns
// the errors, sorted; empty when the tree is clean. Paths in the errors are `root` joined with
// the file's path below it, so they can be clicked in a build log. `files` and `folders`, when
// given, receive the number of files read and of folders holding them.
// Throws std::filesystem::filesystem_error when the tree cannot be walked or a file read.
std::vector<std::string> check_layers(const std::filesystem::path& root, std::size_t* files = nullptr,
                                      std::size_t* folders = nullptr);

}  // namespace qm::layers
