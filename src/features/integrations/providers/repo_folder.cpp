/*
 * Finds a path's last component from its text alone, without asking the file system.
 */
#include "features/integrations/providers/repo_folder.hpp"

#include "core/platform/utf8.hpp"

namespace qm::integrations {

std::optional<std::string> repo_folder_name(std::string_view p) {
    // Repeats because the endings can be mixed: "/srv/app/./" becomes "/srv/app/.", then
    // "/srv/app". The size checks keep a lone "/" from being emptied.
    for (;;) {
        if (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
        else if (p.size() > 2 && p.ends_with("/.")) p.remove_suffix(2);
        else break;
    }
    const std::size_t slash = p.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !utf8::is_valid(name)) return std::nullopt;
    return std::string(name);
}

}  // namespace qm::integrations
