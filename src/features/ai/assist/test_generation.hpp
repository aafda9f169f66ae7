#pragma once
// Unit tests proposed for one file of a repository: the file is read (confined to the repository),
// a test framework and a test file path are chosen from its extension unless the caller names a
// framework, and the test code is taken from the model's answer. Nothing is written; the front end
// decides what to do with the proposal.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/call/call.hpp"
#include "core/records/fields.hpp"
#include "features/ai/assist_request_records.hpp"

namespace qm::ai {

inline constexpr std::string_view kTestGenNote = "Review and run the test locally before accepting.";

struct TestGenResult {
    std::string target_file;          // file_rel as received
    std::string suggested_test_path;  // relative to the repository, "/" separators
    std::string framework_hint;       // the hint the prompt carried
    std::string test_code;
    std::optional<std::string> note;  // always kTestGenNote

    bool operator==(const TestGenResult&) const = default;
};

constexpr auto record_fields(const TestGenResult*) {
    using namespace records;
    using R = TestGenResult;
    return record<R>("TestGenResult", req("target_file", &R::target_file),
                     req("suggested_test_path", &R::suggested_test_path),
                     req("framework_hint", &R::framework_hint), req("test_code", &R::test_code),
                     opt("note", &R::note));
}

// The extension of a path's last component: the text after its last ".", none (empty) when the
// name has no ".", when its only "." is the first character, or when the path ends in no name.
std::string test_source_extension(std::string_view file_rel);

// "{dir}/{name}", or the name alone when the folder is empty.
std::string join_test_dir(std::string_view dir, std::string_view name);

// The framework hint and the proposed test path. A hint holding a non-white-space character wins
// as sent (blanks kept) with the path "{file_rel}_test_proposed.txt"; otherwise the extension
// (compared exactly) picks the framework and the test file name, beside the source file except
// for Python, whose tests go to "tests/".
std::pair<std::string, std::string> test_framework_and_path(std::string_view file_rel, std::string_view extension,
                                                            const std::optional<std::string>& framework_hint);

// The code of an answer: the trimmed answer, or, when it opens with a fence that is closed later,
// what stands between the opening fence's line and the closing fence (trailing white space
// dropped).
std::string extract_test_code(std::string_view answer);

// The user prompt for a hint, the file's path as sent and its (cut) content.
std::string test_generation_prompt(std::string_view hint, std::string_view file_rel, std::string_view content);

// Checks the provider ("unknown provider"), reads the file below `repo` (refused when the path is
// absolute, holds "..", resolves outside the repository or is not a regular file; "file not found:
// {}" when nothing is there; the file must be UTF-8), then one completion. Throws AppError.
// Synchronous: run it on the blocking pool.
TestGenResult generate_tests(const std::shared_ptr<call::AppHandle>& app, const TestGenReq& req);

}  // namespace qm::ai
