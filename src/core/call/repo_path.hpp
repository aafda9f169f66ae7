#pragma once
// The one spelling of a repository's path. Policies, stores and caches are looked up by the path
// text, so "R/", "R/.", "R//", "x/../R" and a symbolic link to R must all become the same text
// before any lookup, or a rule kept for R is silently skipped for another spelling of it.
//
// Header-only so that any layer that keys data by repository path (the command frame's argument
// reader, the security policy set) can use it without a library of its own.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/platform/utf8.hpp"

namespace qm::call {

// True when the text holds a NUL character: the operating system would read only the part before
// it, so such a path is never used (or resolved) at all.
inline bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// The real path of an existing file or folder as the kernel resolved it: one open of the path
// (O_PATH: nothing is read, a FIFO does not block) and one read of the descriptor's name in
// /proc, where realpath() looks at every component of the path in turn. Nothing when the path
// cannot be opened so, or /proc cannot tell (not mounted, the folder removed meanwhile).
inline std::optional<std::string> kernel_real_path(const std::string& path) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string out(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link, out.data(), out.size());
    ::close(fd);
    if (n <= 0 || static_cast<std::size_t>(n) >= out.size() || out[0] != '/') return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    if (out.ends_with(" (deleted)")) return std::nullopt;
    return out;
}

// The canonical spelling of a repository path:
//  - an existing path: its real path (symbolic links resolved, ".", "..", repeated and trailing
//    slashes gone); a work tree's ".git" folder is its work tree;
//  - a path that does not exist yet (a clone or init destination): absolute (a relative path is
//    taken from the current folder), the part that exists resolved as above, the rest normalised
//    lexically and without a trailing slash.
// The empty text, a text holding a NUL character, and a real path that is not UTF-8 (which no
// reply could carry) keep the spelling they were given, lexically normalised in the last case.
inline std::string canonical_repo_path(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty() || has_nul(path)) return path;
    std::optional<std::string> real = kernel_real_path(path);
    if (!real) {
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
        if (resolved) real.emplace(resolved.get());
    }
    if (real && utf8::is_valid(*real)) {
        // A work tree's own ".git" folder is that repository too (git runs in it as well):
        // one spelling, the work tree's.
        fs::path p(*real);
        if (p.filename() == ".git" && p.has_parent_path() && p.parent_path() != p) return p.parent_path().native();
        return *real;
    }

    std::error_code ec;
    fs::path absolute(path);
    if (absolute.is_relative()) {
        fs::path cwd = fs::current_path(ec);
        if (ec) return path;
        absolute = cwd / absolute;
    }
    fs::path lexical = absolute.lexically_normal();
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    std::string text = (!ec && utf8::is_valid(resolved.native())) ? resolved.native() : lexical.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace qm::call
