#include "features/ide/declared_targets.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <set>

#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

// Lines split at "\n", one "\r" before it dropped; a last line without its end counts when it
// holds anything.
template <class F>
void for_each_line(std::string_view text, F&& on_line) {
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (end == std::string_view::npos) {
            if (!line.empty()) on_line(line);
            return;
        }
        on_line(line);
        start = end + 1;
    }
}

std::string_view skip_white(std::string_view s) {
    while (!s.empty()) {
        std::size_t n = utf8::white_space_at(s, 0);
        if (n == 0) break;
        s.remove_prefix(n);
    }
    return s;
}

// The words of a text split at runs of white space.
std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> words;
    s = skip_white(s);
    while (!s.empty()) {
        std::size_t i = 0;
        while (i < s.size() && utf8::white_space_at(s, i) == 0) ++i;
        words.push_back(s.substr(0, i));
        s = skip_white(s.substr(i));
    }
    return words;
}

bool plain_name(std::string_view w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

// Appends `name` unless an earlier one was the same.
void add_once(std::vector<std::string>& names, std::set<std::string>& seen, std::string_view name) {
    if (seen.emplace(name).second) names.emplace_back(name);
}

}  // namespace

std::vector<std::string> makefile_targets(std::string_view text) {
    std::vector<std::string> targets;
    std::set<std::string> seen;
    for_each_line(text, [&](std::string_view line) {
        if (line.starts_with('\t')) return;
        if (skip_white(line).starts_with('#')) return;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return;
        std::string_view names = line.substr(0, colon);
        if (names.find('=') != std::string_view::npos) return;
        for (std::string_view word : words_of(names)) {
            if (word.find('%') != std::string_view::npos || word.starts_with('.') || !plain_name(word)) continue;
            add_once(targets, seen, word);
        }
    });
    return targets;
}

std::vector<std::string> justfile_recipes(std::string_view text) {
    std::vector<std::string> recipes;
    std::set<std::string> seen;
    for_each_line(text, [&](std::string_view line) {
        if (line.starts_with(' ') || line.starts_with('\t')) return;
        std::string_view rest = skip_white(line);
        if (rest.empty() || rest.starts_with('#') || rest.starts_with('@')) return;
        std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return;
        auto words = words_of(rest.substr(0, colon));
        if (words.empty() || !plain_name(words.front())) return;
        add_once(recipes, seen, words.front());
    });
    return recipes;
}

std::optional<std::string> first_existing_text(const fs::path& folder, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const fs::path path = folder / name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        // Read where the path gate's walk from the folder judged it, never by the joined name: a
        // link is followed only while it stays in the folder, and a FIFO is never waited on.
        auto bytes = confine::read_judged_beneath(folder, name, UINT64_MAX, {.trim = false, .backslash_separates = false});
        if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
        return std::move(*bytes);
    }
    return std::nullopt;
}

}  // namespace qm::ide
