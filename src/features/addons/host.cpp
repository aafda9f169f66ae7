#include "features/addons/host.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/env.hpp"
#include "core/platform/log.hpp"
#include "core/config/folders.hpp"

namespace qm::extensions {
namespace fs = std::filesystem;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::extensions"); }

// A new private folder "qvx-extensions-empty-{nanos}-XXXXXX" in TMPDIR (else /tmp). mkdtemp
// makes the name unpredictable and refuses anything already there, so no other local user can
// plant the folder (or a link) in advance.
fs::path make_temporary_root() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    fs::path tmp = "/tmp";
    if (auto v = env::get("TMPDIR"); v && !v->empty()) tmp = *v;
    std::string tmpl = (tmp / fmt::format("qvx-extensions-empty-{}-XXXXXX", nanos < 0 ? 0 : nanos)).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw AppError::io_errno(errno);
    return fs::path(buf.data());
}

}  // namespace

fs::path extensions_root_dir() {
    fs::path base;
    // A relative (or empty) value would put the registry wherever the program happened to be
    // started, so only an absolute one counts.
    if (auto appdata = env::get("APPDATA"); appdata && fs::path(*appdata).is_absolute()) {
        base = *appdata;
    } else if (auto config = dirs::config_dir()) {
        base = *config;
    } else {
        throw AppError::other("operating system configuration directory is unavailable");
    }
    return base / "quillmoor" / "extensions";
}

std::shared_ptr<ExtensionHost> build_extension_runtime(const fs::path& root) {
    state::create_folder_all(root);
    return std::make_shared<ExtensionHost>(root);
}

std::shared_ptr<ExtensionHost> init_extension_host() {
    fs::path root = extensions_root_dir();
    try {
        return build_extension_runtime(root);
    } catch (const AppError& e) {
        lg().error("extension host initialization failed; starting with an empty recovery registry: {}", e.text());
    }

    fs::path recovery = root.parent_path() / "extensions-recovery";
    std::error_code ec;
    if (fs::symlink_status(recovery, ec).type() != fs::file_type::not_found) fs::remove_all(recovery, ec);
    try {
        return build_extension_runtime(recovery);
    } catch (const AppError& e) {
        lg().error("extension recovery registry failed; starting from a temporary empty host: {}", e.text());
    }

    return build_extension_runtime(make_temporary_root());
}

}  // namespace qm::extensions
