#include "git/refspec_map.hpp"

#include <algorithm>

namespace qm::git {

std::optional<PlainRefspec> plain_refspec(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
    PlainRefspec mapping{std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
    for (const std::string* side : {&mapping.src, &mapping.dst}) {
        if (!side->starts_with("refs/") || side->find_first_of("?[\\^") != std::string::npos) return std::nullopt;
    }
    const auto stars = [](const std::string& t) { return std::count(t.begin(), t.end(), '*'); };
    if (stars(mapping.src) != stars(mapping.dst) || stars(mapping.src) > 1) return std::nullopt;
    mapping.pattern = stars(mapping.src) == 1;
    return mapping;
}

std::optional<std::string> map_through_refspecs(const std::vector<PlainRefspec>& mappings, const std::string& name) {
    for (const PlainRefspec& mapping : mappings) {
        if (!mapping.pattern) {
            if (mapping.src == name) return std::optional<std::string>(mapping.dst);
            continue;
        }
        const std::size_t star = mapping.src.find('*');
        const std::string_view before(mapping.src.data(), star), after(mapping.src.data() + star + 1, mapping.src.size() - star - 1);
        if (name.size() < before.size() + after.size() || !std::string_view(name).starts_with(before) ||
            !std::string_view(name).ends_with(after))
            continue;
        const std::size_t to = mapping.dst.find('*');
        return std::optional<std::string>(mapping.dst.substr(0, to) +
                                          name.substr(before.size(), name.size() - before.size() - after.size()) +
                                          mapping.dst.substr(to + 1));
    }
    return std::optional<std::string>();
}

}  // namespace qm::git
