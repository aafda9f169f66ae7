/*
 * Reads fetch refspecs into a source and a destination and carries reference names through them.
 * plain_refspec parses and sifts the text; map_through_refspecs tries the parsed mappings in order
 * and hands the starred ones to through_pattern. The mapping steps lean on the parser's checks,
 * above all on a pattern having one star in its source.
 */
#include "git/refspec_map.hpp"

#include <algorithm>

namespace qm::git {

std::optional<PlainRefspec> plain_refspec(std::string_view text) {
    PlainRefspec mapping;
    if (text.starts_with('^')) {
        text.remove_prefix(1);
        if (text.find(':') != std::string_view::npos || !text.starts_with("refs/")) return std::nullopt;
        mapping.src = std::string(text);
        mapping.negative = true;
    } else {
        if (text.starts_with('+')) text.remove_prefix(1);
        const std::size_t colon = text.find(':');
        // The empty mapping is returned as a success that maps nothing, while std::nullopt means
        // the text was not understood.
        if (colon == std::string_view::npos) return PlainRefspec{};  // no destination
        if (text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
        mapping.src = std::string(text.substr(0, colon));
        mapping.dst = std::string(text.substr(colon + 1));
        if (!mapping.dst.starts_with("refs/")) return std::nullopt;
    }
    if (!mapping.src.starts_with("refs/")) return std::nullopt;
    for (const std::string* side : {&mapping.src, &mapping.dst})
        if (side->find_first_of("?[\\^") != std::string::npos) return std::nullopt;
    const auto stars = [](const std::string& t) { return std::count(t.begin(), t.end(), '*'); };
    // A negative refspec has no destination, so only its own count of stars matters.
    if (stars(mapping.src) > 1 || (!mapping.negative && stars(mapping.src) != stars(mapping.dst))) return std::nullopt;
    mapping.pattern = stars(mapping.src) == 1;
    return mapping;
}

std::optional<std::string> through_pattern(const std::string& pattern, std::string_view name, const std::string& to) {
    // `pattern` must hold a star, since both fixed parts are cut around its position.
    const std::size_t star = pattern.find('*');
    const std::string_view before(pattern.data(), star), after(pattern.data() + star + 1, pattern.size() - star - 1);
    // The length test keeps the two parts from sharing characters: "refs/a*a" must not take
    // "refs/a".
    if (name.size() < before.size() + after.size() || !name.starts_with(before) || !name.ends_with(after))
        return std::nullopt;
    const std::size_t at = to.find('*');
    if (at == std::string::npos) return to;
    return to.substr(0, at) + std::string(name.substr(before.size(), name.size() - before.size() - after.size())) +
           to.substr(at + 1);
}

std::optional<std::string> map_through_refspecs(const std::vector<PlainRefspec>& mappings, const std::string& name) {
    for (const PlainRefspec& mapping : mappings) {
        if (mapping.negative || mapping.dst.empty()) continue;
        if (!mapping.pattern) {
            if (mapping.src == name) return std::optional<std::string>(mapping.dst);
            continue;
        }
        if (std::optional<std::string> mapped = through_pattern(mapping.src, name, mapping.dst)) return mapped;
    }
    return std::optional<std::string>();
}

}  // namespace qm::git
