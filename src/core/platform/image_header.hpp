#pragma once
// The pixel size of a raster image read from its header alone, the format recognised by the
// content's leading bytes (never by a file name): PNG, JPEG, GIF, WebP, BMP, ICO and TIFF. No
// pixel is decoded.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::image {

struct Dimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const Dimensions&) const = default;
};

// None when the format is not one of those above or its header is cut short or damaged.
std::optional<Dimensions> image_dimensions(std::string_view bytes);

}  // namespace qm::image
