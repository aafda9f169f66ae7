#include "features/addons/manifest_toml.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/records/toml_reader.hpp"

namespace qm::addons {
namespace {

// Lines whose first character other than a blank or tab is "[". Counted before parsing, so a
// text built to be slow is refused in linear time; lines inside multi-line strings count too,
// which only makes the guard stricter.
std::size_t table_headers(std::string_view text) {
    std::size_t count = 0;
    bool line_start = true;
    for (char c : text) {
        if (c == '\n') {
            line_start = true;
        } else if (line_start && c != ' ' && c != '\t') {
            if (c == '[') ++count;
            line_start = false;
        }
    }
    return count;
}

}  // namespace

AddonManifest read_manifest_toml(std::string_view text) {
    if (table_headers(text) > kManifestTableHeaderLimit)
        throw AppError::toml_de(fmt::format("addon.toml holds more than {} table headers", kManifestTableHeaderLimit));
    try {
        return records::from_toml_text<AddonManifest>(text);
    } catch (const records::ReadError& e) {
        throw AppError::toml_de(e.what());
    }
}

}  // namespace qm::addons
