#pragma once
// The hand-written Laravel application the PHP tests work on (tests/features/php/fixtures/
// laravel-shop), copied into a temporary repository with its links kept: vendor/bin holds the
// real PHPUnit (a link to Debian's) and stand-ins for the Composer-only tools.
#include <filesystem>

#include "temp_env.hpp"

namespace qm::test {

inline std::filesystem::path shop_fixture_source() { return source_dir() / "tests/features/php/fixtures/laravel-shop"; }

// Copies the shop to `to` (created) and answers its real path.
inline std::filesystem::path copy_shop(const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    fs::create_directories(to.parent_path());
    fs::copy(shop_fixture_source(), to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return fs::canonical(to);
}

}  // namespace qm::test
