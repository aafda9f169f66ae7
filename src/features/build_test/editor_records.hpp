#pragma once
// What the plain file editor and toolchain detection answer: the line-ending kind, the opened
// file and the save result, the toolchain kind and one detected toolchain with its commands.
//
// Replies only, never stored; every key is written every time, an absent value as null. The
// `eol` argument of a save is read by the same keyword table, so a spelling the editor does not
// know ("CRLF") is refused before anything is written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::build_test {

enum class EolKind { lf, crlf, cr, unknown };

constexpr auto keyword_spellings(const EolKind*) {
    return records::keyword<EolKind>("EolKind", {
                                                    {EolKind::lf, "lf"},
                                                    {EolKind::crlf, "crlf"},
                                                    {EolKind::cr, "cr"},
                                                    {EolKind::unknown, "unknown"},
                                                });
}

struct EditorFile {
    std::string rel_path;
    std::string content;
    EolKind eol = EolKind::lf;
    bool has_bom = false;
    std::uint64_t size = 0;
    std::optional<std::uint32_t> mode;  // Unix permission bits when the file system has them
    bool readonly_hint = false;

    bool operator==(const EditorFile&) const = default;
};

constexpr auto record_fields(const EditorFile*) {
    using namespace records;
    using R = EditorFile;
    return record<R>("EditorFile",
                     req("rel_path", &R::rel_path),
                     req("content", &R::content),
                     req("eol", &R::eol),
                     req("has_bom", &R::has_bom),
                     req("size", &R::size),
                     opt("mode", &R::mode),
                     req("readonly_hint", &R::readonly_hint));
}

struct EditorSaveResult {
    std::string rel_path;
    std::uint64_t bytes_written = 0;

    bool operator==(const EditorSaveResult&) const = default;
};

constexpr auto record_fields(const EditorSaveResult*) {
    using namespace records;
    return record<EditorSaveResult>("EditorSaveResult",
                                    req("rel_path", &EditorSaveResult::rel_path),
                                    req("bytes_written", &EditorSaveResult::bytes_written));
}

enum class ToolchainKind {
    cargo, npm, pnpm, yarn, bun, pytest, pipenv, poetry, uv, composer,
    go, ruby, maven, gradle, make, cmake, mix, docker, unknown,
};

constexpr auto keyword_spellings(const ToolchainKind*) {
    using K = ToolchainKind;
    return records::keyword<K>("ToolchainKind", {
                                                    {K::cargo, "cargo"},
                                                    {K::npm, "npm"},
                                                    {K::pnpm, "pnpm"},
                                                    {K::yarn, "yarn"},
                                                    {K::bun, "bun"},
                                                    {K::pytest, "pytest"},
                                                    {K::pipenv, "pipenv"},
                                                    {K::poetry, "poetry"},
                                                    {K::uv, "uv"},
                                                    {K::composer, "composer"},
                                                    {K::go, "go"},
                                                    {K::ruby, "ruby"},
                                                    {K::maven, "maven"},
                                                    {K::gradle, "gradle"},
                                                    {K::make, "make"},
                                                    {K::cmake, "cmake"},
                                                    {K::mix, "mix"},
                                                    {K::docker, "docker"},
                                                    {K::unknown, "unknown"},
                                                });
}

// The build tool found in a repository and the argument lists that test, build, lint and format
// it; a command the toolchain has no convention for is absent (never an empty list).
struct Toolchain {
    ToolchainKind kind = ToolchainKind::unknown;
    std::string label;
    std::optional<std::vector<std::string>> test_cmd;
    std::optional<std::vector<std::string>> build_cmd;
    std::optional<std::vector<std::string>> lint_cmd;
    std::optional<std::vector<std::string>> format_cmd;
    std::vector<std::string> matched_files;  // the marker file that decided it; empty for "unknown"

    bool operator==(const Toolchain&) const = default;
};

constexpr auto record_fields(const Toolchain*) {
    using namespace records;
    using R = Toolchain;
    return record<R>("Toolchain",
                     req("kind", &R::kind),
                     req("label", &R::label),
                     opt("test_cmd", &R::test_cmd),
                     opt("build_cmd", &R::build_cmd),
                     opt("lint_cmd", &R::lint_cmd),
                     opt("format_cmd", &R::format_cmd),
                     req("matched_files", &R::matched_files));
}

}  // namespace qm::build_test
