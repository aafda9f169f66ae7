#include "core/config/folders.hpp"

#include <system_error>

#include "core/error/app_error.hpp"

namespace qm::state {
namespace fs = std::filesystem;

void create_folder_all(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) throw AppError::io_errno(ec.value());
}

void create_folder_if_absent(const fs::path& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || st.type() == fs::file_type::not_found) create_folder_all(path);
}

}  // namespace qm::state
