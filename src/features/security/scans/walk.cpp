#include "features/security/scans/walk.hpp"

#include <algorithm>
#include <string>

#include "core/platform/utf8.hpp"

namespace qm::security {
namespace fs = std::filesystem;

namespace {

bool skipped(const fs::path& p, const WalkOptions& options) {
    if (options.skipped_names.empty()) return false;
    const std::string name = utf8::lossy(p.filename().string());
    return std::find(options.skipped_names.begin(), options.skipped_names.end(), name) != options.skipped_names.end();
}

}  // namespace

bool walk_regular_files(const fs::path& start, const WalkOptions& options,
                        const std::function<WalkStep(const fs::path&)>& on_file) {
    if (skipped(start, options)) return false;
    std::error_code ec;
    const fs::file_status status = fs::status(start, ec);
    if (ec) return false;
    if (status.type() == fs::file_type::regular) {
        on_file(start);
        return false;
    }
    if (status.type() != fs::file_type::directory) return false;
    if (options.max_depth && *options.max_depth < 1) return false;

    fs::recursive_directory_iterator it(start, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    if (ec) return false;
    auto advance = [&] {
        std::error_code step;
        it.increment(step);
        // An entry that cannot be read ends only itself, not the walk.
        for (int tries = 0; step && it != end && tries < 1'000'000; ++tries) {
            step.clear();
            it.increment(step);
        }
        if (step) it = end;
    };
    // Passes over skipped entries (and what lies below them) at the current position.
    auto skip_names = [&] {
        while (it != end && skipped(it->path(), options)) {
            std::error_code type_ec;
            if (it->symlink_status(type_ec).type() == fs::file_type::directory) it.disable_recursion_pending();
            advance();
        }
    };
    for (skip_names(); it != end; skip_names()) {
        const fs::directory_entry& entry = *it;
        std::error_code type_ec;
        const fs::file_type type = entry.symlink_status(type_ec).type();
        const int depth = it.depth() + 1;
        if (type == fs::file_type::directory && options.max_depth && depth >= *options.max_depth)
            it.disable_recursion_pending();
        if (!type_ec && type == fs::file_type::regular && on_file(entry.path()) == WalkStep::stop) {
            advance();
            skip_names();
            return it != end;
        }
        advance();
    }
    return false;
}

}  // namespace qm::security
