/*
 * Resolves the path, checks the file's type and size, reads it, checks the encoding and parses it,
 * each step running only once the one before has passed.
 */
#include "features/addons/manifest_records.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"

namespace qm::addons {

AddonManifest read_manifest_import_file(const std::string& manifest_path) {
    // Trimming serves this test alone; a path with blanks around it goes on unchanged.
    if (utf8::trim_white_space(manifest_path).empty()) throw AppError::invalid("manifest path is required");
    std::error_code ec;
    // Symbolic links are resolved here, so the checks and the read below all use the target, and a
    // path that does not exist fails as io.
    const std::filesystem::path path = std::filesystem::canonical(manifest_path, ec);
    if (ec) throw AppError::io(ec.message());
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status))
        throw AppError::invalid("manifest path must reference a JSON file");
    // Asked before the read, so an oversized file is refused without being loaded.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw AppError::invalid("manifest path must reference a JSON file");
    if (size > kManifestImportLimit)
        throw AppError::invalid(fmt::format("add-on manifest exceeds the {} byte limit", kManifestImportLimit));
    auto text = files::read_file(path);
    if (!text) throw AppError::io_errno(text.error());
    // The file may have grown since it was measured: the limit holds for what was read.
    if (text->size() > kManifestImportLimit)
        throw AppError::invalid(fmt::format("add-on manifest exceeds the {} byte limit", kManifestImportLimit));
    if (!utf8::is_valid(*text)) throw AppError::io("stream did not contain valid UTF-8");
    try {
        return records::from_json<AddonManifest>(*text);
    } catch (const records::ReadError& e) {
        throw AppError::json(e.what());
    }
}

}  // namespace qm::addons
