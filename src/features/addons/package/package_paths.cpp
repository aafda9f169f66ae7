/*
 * Turns text from packages, folder names and state records into checked names, paths and numbers,
 * throwing AppError where the text does not fit. The checks work on text alone; only
 * remove_tree_if_present touches the disk. compare_addon_versions builds on parse_package_version,
 * so a text that does not parse has no place in the order.
 */
#include "features/addons/package/package_paths.hpp"

#include <charconv>
#include <system_error>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/addons/host_files.hpp"
#include "features/addons/package/canonical_zip.hpp"

namespace qm::addons {
namespace fs = std::filesystem;

void validate_addon_storage_id(std::string_view id) {
    bool valid = id.size() >= 3 && id.size() <= 128 && id.find('.') != std::string_view::npos;
    for (char c : id) valid = valid && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.');
    if (!valid) throw AppError::invalid("invalid add-on storage identifier");
}

fs::path join_package_path(const fs::path& base, std::string_view relative) {
    check_zip_path(relative);
    fs::path joined = base;
    for (std::size_t start = 0;;) {
        const auto slash = relative.find('/', start);
        joined /= std::string(relative.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // Both paths are walked part by part. A base such as /p/staging/x/ ends in an empty part that
    // the joined path lacks, so that part is skipped; any other difference means the result left
    // the base.
    auto b = base.begin(), j = joined.begin();
    for (; b != base.end(); ++b, ++j) {
        if (b->empty()) continue;  // a trailing separator of the base
        if (j == joined.end() || *b != *j) throw AppError::invalid("package path escaped the staging directory");
    }
    return joined;
}

std::string package_path_text(const fs::path& path) {
    const std::string& text = path.native();
    if (!utf8::is_valid(text)) throw AppError::invalid("package path is not valid Unicode");
    return text;
}

void remove_tree_if_present(const fs::path& path) {
    const auto kind = entry_kind(path, true);
    if (!kind) return;
    // This second look does not follow links, so a link to a folder loses only the link and
    // remove_tree never walks into its target.
    if (entry_kind(path, false) == fs::file_type::symlink) {
        remove_file(path);
        return;
    }
    if (*kind != fs::file_type::directory) throw AppError::io_errno(ENOTDIR);
    remove_tree(path);
}

VersionTriple parse_package_version(std::string_view text) {
    // For example 1.2.3-rc.1+b7 becomes 1.2.3-rc.1 here and 1.2.3 after the next cut.
    std::string_view rest = text.substr(0, text.find('+'));
    rest = rest.substr(0, rest.find('-'));
    VersionTriple triple{};
    std::size_t index = 0;
    for (std::size_t start = 0;; ++index) {
        const auto dot = rest.find('.', start);
        const std::string_view part = rest.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // The index bound refuses a fourth part before it could be written past the end of the
        // triple.
        bool digits = !part.empty() && index < 3;
        for (char c : part) digits = digits && c >= '0' && c <= '9';
        if (!digits) throw AppError::invalid("package version is not semantic");
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), triple[index]);
        if (ec != std::errc() || end != part.data() + part.size())
            throw AppError::invalid("package version is not semantic");
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // A text with too few parts ends the loop early: 1.2 leaves index at 1.
    if (index != 2) throw AppError::invalid("package version is not semantic");
    return triple;
}

std::strong_ordering compare_addon_versions(std::string_view a, std::string_view b) {
    const VersionTriple left = parse_package_version(a);
    const VersionTriple right = parse_package_version(b);
    if (auto order = left <=> right; order != 0) return order;
    // Equal numbers are not enough: 1.2.3+a and 1.2.3+b parse alike but still get an order, so
    // only identical texts compare equal.
    return a.compare(b) <=> 0;
}

}  // namespace qm::addons
