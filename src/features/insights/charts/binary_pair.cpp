/*
 * Reads two versions of a file and describes them for comparison. The path is checked before any
 * read, then both versions are fetched and checked for size before either is encoded.
 */
#include "features/insights/charts/binary_pair.hpp"

#include "core/error/app_error.hpp"
#include "core/platform/base64.hpp"
#include "core/platform/image_header.hpp"
#include "core/platform/text_case.hpp"
#include "git/diff.hpp"

namespace qm::insights::charts {

std::string binary_mime(const std::string& file) {
    const std::string lower = utf8::to_lower(file);
    const auto dot = lower.rfind('.');
    // A name without a dot is taken whole as the extension. The last dot may also lie in a folder
    // name: "v1.2/readme" gives "2/readme", which falls through to the unknown type.
    const std::string ext = dot == std::string::npos ? lower : lower.substr(dot + 1);
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "bmp") return "image/bmp";
    if (ext == "ico") return "image/x-icon";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "webp") return "image/webp";
    if (ext == "avif") return "image/avif";
    return "application/octet-stream";
}

BinaryPair read_binary_pair(const std::string& path, const std::string& file, bool staged) {
    // Nothing above the tree, and nothing of Git's own folder (its config, hooks and objects).
    if (file.starts_with("/")) throw AppError::invalid("path traversal rejected");
    // Checks whole parts, so "a..b" and ".gitignore" pass while "a/../b" and ".GIT/config" are
    // refused. The last part ends at the text's size, and the step past it ends the loop.
    for (std::size_t at = 0; at <= file.size();) {
        const std::size_t end = std::min(file.find('/', at), file.size());
        const std::string part = utf8::ascii_lower(std::string_view(file).substr(at, end - at));
        if (part == ".." || part == ".git") throw AppError::invalid("path traversal rejected");
        at = end + 1;
    }
    std::optional<std::string> older, newer;
    if (staged) {
        older = git::file_bytes_at_head(path, file);
        newer = git::file_bytes_in_index(path, file);
    } else {
        older = git::file_bytes_in_index(path, file);
        newer = git::file_bytes_in_workdir(path, file);
    }
    // A version of exactly the limit still passes.
    for (const auto* version : {&older, &newer})
        if (*version && (*version)->size() > kMaxComparedBytes) throw AppError::invalid("file too large to compare");
    BinaryPair p;
    p.mime = binary_mime(file);
    // Two missing versions count as identical; a version on one side only counts as different.
    p.identical = (!older && !newer) || (older && newer && *older == *newer);
    p.differs = !p.identical;
    // A missing version leaves its fields at their defaults. An empty file also has size 0, but
    // its Base64 text is set, which tells the two apart.
    auto side = [](const std::optional<std::string>& bytes, std::optional<std::string>& b64, std::uint64_t& size,
                   std::optional<std::uint32_t>& w, std::optional<std::uint32_t>& h) {
        if (!bytes) return;
        b64 = base64::encode(*bytes);
        size = bytes->size();
        // Bytes without a recognised image header leave width and height unset.
        if (auto d = image::image_dimensions(*bytes)) {
            w = d->width;
            h = d->height;
        }
    };
    side(older, p.original_base64, p.original_size, p.original_width, p.original_height);
    side(newer, p.modified_base64, p.modified_size, p.modified_width, p.modified_height);
    return p;
}

}  // namespace qm::insights::charts
