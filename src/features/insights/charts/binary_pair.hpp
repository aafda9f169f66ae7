#pragma once
// Two versions of one file of a repository for a side-by-side view of a binary (above all an
// image): staged, HEAD against the index; otherwise the index against the working tree. Both
// versions whole in Base64, their sizes, pixel sizes read from image headers, and a MIME type
// from the file name.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::insights::charts {

struct BinaryPair {
    std::optional<std::string> original_base64;  // none: the version does not exist
    std::optional<std::string> modified_base64;
    std::uint64_t original_size = 0;
    std::uint64_t modified_size = 0;
    bool identical = false;
    bool differs = false;
    std::optional<std::uint32_t> original_width;
    std::optional<std::uint32_t> original_height;
    std::optional<std::uint32_t> modified_width;
    std::optional<std::uint32_t> modified_height;
    std::string mime;
};
constexpr auto record_fields(const BinaryPair*) {
    using namespace records;
    using R = BinaryPair;
    return record<R>("BinaryPair", req("original_base64", &R::original_base64), req("modified_base64", &R::modified_base64),
                     req("original_size", &R::original_size), req("modified_size", &R::modified_size),
                     req("identical", &R::identical), req("differs", &R::differs),
                     req("original_width", &R::original_width), req("original_height", &R::original_height),
                     req("modified_width", &R::modified_width), req("modified_height", &R::modified_height),
                     req("mime", &R::mime));
}

// The largest version compared: both are sent whole to the window.
inline constexpr std::size_t kMaxComparedBytes = 32u << 20;

// "image/png" for Logo.PNG (and a file named png), "application/octet-stream" for the unknown.
std::string binary_mime(const std::string& file);

// AppError Invalid "path traversal rejected" for a `file` with a ".." or ".git" part or starting
// with "/", before anything is opened; "file too large to compare" for a version over
// kMaxComparedBytes; else what opening the repository or its index fails with. The working-tree
// version is read only from a regular file whose folder lies in the tree; a link is its link text.
BinaryPair read_binary_pair(const std::string& path, const std::string& file, bool staged);

}  // namespace qm::insights::charts
