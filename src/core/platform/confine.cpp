#include "core/platform/confine.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/platform/utf8.hpp"

namespace qm::confine {
namespace fs = std::filesystem;

std::expected<std::string, RelRefusal> normalize_relative(std::string_view rel, NormalizeRules rules) {
    std::string text(rel);
    for (char& c : text)
        if (c == '\\') c = '/';
    std::string_view view = rules.trim ? utf8::trim_white_space(text) : std::string_view(text);
    if (view.starts_with('/')) return std::unexpected(RelRefusal::Escapes);

    std::string out;
    out.reserve(view.size());
    std::size_t i = 0;
    while (i <= view.size()) {
        std::size_t slash = view.find('/', i);
        if (slash == std::string_view::npos) slash = view.size();
        std::string_view part = view.substr(i, slash - i);
        i = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::unexpected(RelRefusal::Escapes);
        if (!out.empty()) out += '/';
        out += part;
    }
    if (out.empty() && !rules.allow_empty) return std::unexpected(RelRefusal::Empty);
    return out;
}

bool is_within(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // the empty last part of a path written with a final "/"
        if (i == inner.end() || *o != *i) return false;
    }
    return true;
}

std::expected<fs::path, int> real_path(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::unexpected(errno);
    return fs::path(real.get());
}

std::expected<Placement, int> place_under_root(const fs::path& root, std::string_view normalised) {
    auto real_root = real_path(root);
    if (!real_root) return std::unexpected(real_root.error());
    Placement out;
    out.root = *real_root;
    out.joined = normalised.empty() ? out.root : out.root / fs::path(std::string(normalised));

    struct stat st {};
    fs::path probe = out.joined;
    if (::stat(probe.c_str(), &st) == 0) {
        out.exists = true;
    } else {
        out.missing_code = errno;
        // The deepest ancestor that can be reached; the root when none below it can.
        probe = out.root;
        for (fs::path up = out.joined.parent_path(); confine::is_within(out.root, up) && up != out.root;
             up = up.parent_path()) {
            if (::stat(up.c_str(), &st) == 0) {
                probe = up;
                break;
            }
        }
    }
    auto resolved = real_path(probe);
    if (!resolved) return std::unexpected(resolved.error());
    out.resolved = *resolved;
    out.inside = is_within(out.root, out.resolved);
    return out;
}

}  // namespace qm::confine
