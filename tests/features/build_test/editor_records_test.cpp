// The plain editor's and toolchain detection's replies, and the keyword spellings they carry:
// written key order, null for what is absent, and the refusal of spellings not in the tables.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/build_test/editor_records.hpp"

namespace qm::build_test {
namespace {

// Returns the text of the ReadError raised while reading `text` as a T, or an empty string when
// the read succeeds, so one table can hold both accepted and refused inputs. T appears only in the
// return path and must be named at the call. An exception of another type is not caught here and
// fails the test.
template <class T>
std::string failure(const char* text) {
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.what();
    }
}

TEST(EditorRecords, WrittenInDeclarationOrderWithNullForWhatIsAbsent) {
    struct Case {
        std::string written;
        const char* expected;
    } cases[] = {
        {records::to_json(EditorFile{"a.txt", "x\r\n", EolKind::crlf, true, 3, std::nullopt, false}),
         R"({"rel_path":"a.txt","content":"x\r\n","eol":"crlf","has_bom":true,"size":3,"mode":null,)"
         R"("readonly_hint":false})"},
        {records::to_json(EditorFile{"b", "", EolKind::unknown, false, 0, 0100644, true}),
         R"({"rel_path":"b","content":"","eol":"unknown","has_bom":false,"size":0,"mode":33188,"readonly_hint":true})"},
        {records::to_json(EditorSaveResult{"a.txt", 18446744073709551615ull}),
         R"({"rel_path":"a.txt","bytes_written":18446744073709551615})"},
        {records::to_json(Toolchain{ToolchainKind::cargo, "Cargo", std::vector<std::string>{"cargo", "test"},
                                            std::nullopt, std::nullopt, std::vector<std::string>{}, {}}),
         R"({"kind":"cargo","label":"Cargo","test_cmd":["cargo","test"],"build_cmd":null,"lint_cmd":null,)"
         R"("format_cmd":[],"matched_files":[]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);

    // Sets just the optional command that the table above leaves absent in its toolchain, so the
    // round trip covers nulls on the other three and a filled `build_cmd`.
    const Toolchain t{ToolchainKind::unknown, "?", std::nullopt, std::vector<std::string>{"make"}, std::nullopt,
                              std::nullopt, {"Makefile"}};
    EXPECT_EQ(records::from_json<Toolchain>(records::to_json(t)), t);
}

TEST(EditorRecords, KeywordSpellings) {
    // Every kind reads back from the spelling it is written with, in table order.
    const char* toolchains[] = {"cargo", "npm",   "pnpm",  "yarn",   "bun",  "pytest", "pipenv",
                                "poetry", "uv",   "composer", "go",  "ruby", "maven",  "gradle",
                                "make",  "cmake", "mix",   "docker", "unknown"};
    // The index is cast straight to the enum, so the list above must follow the enumerators'
    // values: a kind inserted in the middle shifts each later spelling. The bound is the length of
    // that list and has to grow with it.
    for (int i = 0; i < 19; ++i) {
        const auto kind = static_cast<ToolchainKind>(i);
        EXPECT_EQ(records::to_json(kind), std::string("\"") + toolchains[i] + "\"");
        EXPECT_EQ(records::from_json<ToolchainKind>(records::to_json(kind)), kind);
    }
    // An empty expected text means the read succeeds. Columns count from 1 and point at the last
    // character of the offending value: `"CRLF"` with its quotes is six characters, hence column
    // 6, and the string given for `matched_files` closes at column 58. Spellings are
    // case-sensitive. The last case omits `mode` and is still accepted, because that field is
    // optional.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {failure<EolKind>(R"("crlf")"), ""},
        {failure<EolKind>(R"("CRLF")"),
         "unknown variant `CRLF`, expected one of `lf`, `crlf`, `cr`, `unknown` at line 1 column 6"},
        {failure<EditorFile>(R"({"eol":1})"), "expected value at line 1 column 8"},
        {failure<ToolchainKind>(R"("Cargo")"),
         "unknown variant `Cargo`, expected one of `cargo`, `npm`, `pnpm`, `yarn`, `bun`, `pytest`, `pipenv`, "
         "`poetry`, `uv`, `composer`, `go`, `ruby`, `maven`, `gradle`, `make`, `cmake`, `mix`, `docker`, "
         "`unknown` at line 1 column 7"},
        {failure<Toolchain>(R"({"kind":"npm","label":"npm","matched_files":"package.json"})"),
         "invalid type: string \"package.json\", expected a sequence at line 1 column 58"},
        {failure<EditorFile>(R"({"rel_path":"a","content":"","eol":"lf","has_bom":false,"size":0,"readonly_hint":false})"),
         ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace qm::build_test
