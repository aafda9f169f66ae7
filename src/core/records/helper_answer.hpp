#pragma once
// A record answered by a helper process (core/platform/helper_process).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/helper_process.hpp"
#include "core/records/record.hpp"

namespace qm::records {

// Runs the helper and reads its answer as a T. Throws AppError: as run_helper, and Other when the
// answer does not read as a T.
template <class T>
T helper_answer(const std::filesystem::path& program, const std::vector<std::string>& args, std::string_view what,
                const platform::HelperRun& run = {}) {
    const std::string text = platform::run_helper(program, args, what, run);
    try {
        return from_json<T>(text);
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("{} answered what could not be read: {}", what, e.what()));
    }
}

}  // namespace qm::records
