/*
 * Asks a model for unit tests of one source file and hands back the code with a suggested path.
 * generate_tests drives the work: it settles provider and model, loads the file within the prompt
 * budget, picks framework and path, sends the prompt and takes the code out of the reply. The
 * framework named in the prompt is the same string the result reports. Framework and file name
 * come from a constant table keyed by extension, so no state is kept between calls. A file that
 * cannot be read ends the call before the model is asked.
 */
#include "features/ai/assist/test_generation.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/repo_source_files.hpp"

namespace qm::ai {
namespace {

constexpr std::string_view kTestGenSystem =
    "You write small, focused, runnable unit tests. Match the project's existing test style when visible.";
constexpr std::string_view kFence = "```";

struct TestTarget {
    std::array<std::string_view, 4> extensions;
    std::string_view framework;
    std::string_view prefix;  // the test file name is prefix + stem + suffix
    std::string_view suffix;
};

constexpr std::array<TestTarget, 9> kTestTargets = {{
    {{"rs"}, "Rust #[cfg(test)] mod tests", "", "_tests.rs"},
    {{"ts", "tsx"}, "Vitest", "", ".test.ts"},
    {{"js", "jsx", "mjs", "cjs"}, "Vitest", "", ".test.js"},
    {{"py"}, "pytest", "tests/test_", ".py"},
    {{"go"}, "Go testing", "", "_test.go"},
    {{"cs"}, "xUnit", "", "Tests.cs"},
    {{"rb"}, "RSpec", "", "_spec.rb"},
    {{"java"}, "JUnit 5", "", "Test.java"},
    {{"php"}, "PHPUnit", "", "Test.php"},
}};
constexpr TestTarget kOtherTarget = {{}, "Use the project's existing test framework", "", ".test.txt"};

// Matching is case-sensitive, so "TS" gets kOtherTarget. The reference points to a namespace
// constant and stays valid after the call.
const TestTarget& target_of(std::string_view extension) {
    // An empty extension would equal the unused slots of the first row and select Rust, so it
    // leaves before the loop.
    if (extension.empty()) return kOtherTarget;
    for (const auto& t : kTestTargets)
        for (std::string_view e : t.extensions)
            if (e == extension) return t;
    return kOtherTarget;
}

// The path without trailing "/" separators, and its last component; none when that is not an
// ordinary name.
std::pair<std::string_view, std::optional<std::string_view>> split_last_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Both results are views into path: "src/a.rs" gives "src" and "a.rs", and "/" gives the
    // folder "/" without a name.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string_view dir;
    if (slash != std::string_view::npos) dir = path.substr(0, slash == 0 ? 1 : slash);  // "/x" keeps its root
    if (name.empty() || name == "." || name == "..") return {dir, std::nullopt};
    return {dir, name};
}

// The ".ext" position of a name: its last "." unless that is the first character.
std::size_t extension_dot(std::string_view name) {
    // "a.tar.gz" gives 5, the dot before "gz"; ".gitignore" gives npos.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

// A refusal of the path itself (as opposed to a file that is missing or unreadable).
bool is_path_refusal(const std::string& reason) {
    // Whole texts are compared, so these must match the reasons of read_repo_file word for word;
    // otherwise read_test_target no longer reports the refusal as invalid.
    return reason == "path must be relative to the repository" || reason == "path leaves the repository" ||
           reason == "not a regular file";
}

// The file's content as the prompt carries it: whole up to the budget, otherwise cut at a
// character boundary and marked.
std::string read_test_target(const std::string& repo, const std::string& file_rel) {
    auto read = read_repo_file(repo, file_rel, kPromptDiffBudget);
    if (!read) {
        const std::string& reason = read.error();
        if (is_path_refusal(reason))
            throw AppError::invalid(fmt::format("cannot generate tests for {}: {}", file_rel, reason));
        // The error_code overload keeps exists from throwing; a failed check returns false and so
        // also ends in "file not found".
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(repo) / file_rel, ec))
            throw AppError::other(fmt::format("file not found: {}", file_rel));
        throw AppError::other(reason);
    }
    std::string_view kept = read->bytes;
    // The budget may end inside a multi-byte character; without this cut the check below would
    // reject a valid file.
    if (read->truncated) kept = utf8_prefix(kept, kPromptDiffBudget);
    if (!utf8::is_valid(kept)) throw AppError::other("file is not valid UTF-8 text");
    return read->truncated ? truncate_for_prompt(read->bytes, kPromptDiffBudget) : std::string(kept);
}

}  // namespace

std::string test_source_extension(std::string_view file_rel) {
    const auto [dir, name] = split_last_name(file_rel);
    if (!name) return {};
    const std::size_t dot = extension_dot(*name);
    if (dot == std::string_view::npos) return {};
    const std::string_view ext = name->substr(dot + 1);
    return utf8::is_valid(ext) ? std::string(ext) : std::string();
}

std::string join_test_dir(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    return fmt::format("{}/{}", dir, name);
}

std::pair<std::string, std::string> test_framework_and_path(std::string_view file_rel, std::string_view extension,
                                                            const std::optional<std::string>& framework_hint) {
    // The trimmed copy serves the test alone. The source name keeps its extension here: "src/a.rs"
    // becomes "src/a.rs_test_proposed.txt".
    if (framework_hint && !utf8::trim_white_space(*framework_hint).empty())
        return {*framework_hint, fmt::format("{}_test_proposed.txt", file_rel)};

    const auto [dir, name] = split_last_name(file_rel);
    // Stays in use when the path ends in no ordinary name, such as "..", or when the stem is not
    // valid UTF-8.
    std::string stem = "module";
    if (name) {
        // Without a dot, npos makes substr keep the whole name, so "Makefile" is its own stem.
        const std::string_view s = name->substr(0, extension_dot(*name));
        if (utf8::is_valid(s)) stem = std::string(s);
    }
    const TestTarget& target = target_of(extension);
    // "src/util.ts" gives "util.test.ts" and then "src/util.test.ts"; "pkg/io.py" gives
    // "tests/test_io.py", where the prefix already holds the folder.
    const std::string test_name = fmt::format("{}{}{}", target.prefix, stem, target.suffix);
    // Python tests always go to the repository's tests folder; every other test sits beside its source.
    std::string path = target.prefix.empty() ? join_test_dir(utf8::lossy(dir), test_name) : test_name;
    return {std::string(target.framework), std::move(path)};
}

std::string extract_test_code(std::string_view answer) {
    const std::string_view t = utf8::trim_white_space(answer);
    if (!t.starts_with(kFence)) return std::string(t);
    // Skips the rest of the opening line, such as a language tag.
    const std::size_t line_end = t.find('\n', kFence.size());
    if (line_end == std::string_view::npos) return std::string(t);
    const std::string_view rest = t.substr(line_end + 1);
    const std::size_t close = rest.find(kFence);
    // A fence that is never closed, as in an answer cut short, returns the whole trimmed answer
    // with its opening fence.
    if (close == std::string_view::npos) return std::string(t);
    // Trailing white space only: the first code line keeps its indentation.
    const std::string_view code = rest.substr(0, close);
    const std::string_view trimmed = utf8::trim_white_space(code);
    // The pointer difference below needs trimmed to point into code, so blank code leaves first.
    if (trimmed.empty()) return {};
    // For "    a()" and two line breaks, trimmed starts at 4 and has 3 bytes, so the first 7 bytes
    // are kept.
    return std::string(code.substr(0, static_cast<std::size_t>(trimmed.data() - code.data()) + trimmed.size()));
}

std::string test_generation_prompt(std::string_view hint, std::string_view file_rel, std::string_view content) {
    return fmt::format(
        "Generate {} tests for the following file. Output runnable test code only, no preamble or markdown fences. "
        "Cover happy path and at least one error/edge case.\n\n--- {} ---\n{}",
        hint, file_rel, content);
}

TestGenResult generate_tests(const std::shared_ptr<call::AppHandle>& app, const TestGenReq& req) {
    // Resolved before the file is read, so a bad provider is reported first.
    const ProviderKind kind = resolve_feature_provider(req.provider, FrameForm::other);
    const std::string model = frame_model(FrameForm::other, req.model, kind);
    const std::string content = read_test_target(req.repo, req.file_rel);
    auto [hint, test_path] =
        test_framework_and_path(req.file_rel, test_source_extension(req.file_rel), req.framework_hint);

    FeaturePrompt prompt;
    prompt.feature = "ai-test-gen";
    prompt.system = kTestGenSystem;
    prompt.user = test_generation_prompt(hint, req.file_rel, content);
    prompt.max_tokens = 1200;
    prompt.temperature = 0.2F;
    prompt.repo = req.repo;
    const FeatureAnswer answer = complete_feature(app, kind, model, prompt);
    return {req.file_rel, std::move(test_path), std::move(hint), extract_test_code(answer.text),
            std::string(kTestGenNote)};
}

}  // namespace qm::ai
