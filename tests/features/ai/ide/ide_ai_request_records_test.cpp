// The editor's AI requests read from JSON: both shapes, defaults, keys that name no field, and the
// text of the first fault when a request has several.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/ai/ide/ide_ai_request_records.hpp"

namespace qm::ai {
namespace {

// Requests arrive as parsed JSON values (keys sorted), as the command channel hands them over.
template <class T>
T parsed(const std::string& text) {
    // The default nlohmann::json object keeps its keys sorted, so the order in which a test writes
    // them is lost before the record is read.
    return records::from_value<T>(nlohmann::json::parse(text));
}

template <class T>
std::string failure(const std::string& text) {
    // An empty result means the request was read without a fault. Only ReadError is caught, so
    // malformed JSON in a test's own text would surface as an exception.
    try {
        (void)parsed<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        std::string what = e.what();
        // Cuts off the position, if the message has one, so that the table compares the wording
        // alone.
        if (auto at = what.find(" at line "); at != std::string::npos) what.resize(at);
        return what;
    }
}

// The same four numbers as [2,3,4,2], so both spellings of a range can be compared with one
// expected value.
const char* kRange = R"({"start_line":2,"start_column":3,"end_line":4,"end_column":2})";

TEST(IdeAiRequestRecords, ObjectAndArrayShapesReadTheSameSelection) {
    const IdeAiSelectionReq expected{"/r", "src/a.rs", {2, 3, 4, 2}, {}, {}, {}, {}};
    EXPECT_EQ(parsed<IdeAiSelectionReq>(std::string(R"({"repo_path":"/r","rel_path":"src/a.rs","range":)") +
                                                    kRange + "}"),
              expected);
    // Three elements are enough for a record of seven, because the four that follow are optional
    // and read as absent.
    EXPECT_EQ(parsed<IdeAiSelectionReq>(R"(["/r","src/a.rs",[2,3,4,2]])"), expected);
    // A nested record takes either shape whatever its parent's.
    EXPECT_EQ(parsed<IdeAiSelectionReq>(R"({"repo_path":"/r","rel_path":"src/a.rs","range":[2,3,4,2]})"),
              expected);
    EXPECT_EQ(parsed<IdeAiSelectionReq>(std::string(R"(["/r","src/a.rs",)") + kRange + "]"), expected);

    // Keys of no field are passed over whatever they hold; null is absent, "" is a text.
    auto read = parsed<IdeAiSelectionReq>(
        R"({"repo_path":"/r","rel_path":"a","range":[0,0,0,0],"repoPath":[1,{}],"x":null,"selected_text":null,"language":""})");
    EXPECT_EQ(read.selected_text, std::nullopt);
    // The empty text must survive as a value: for a field such as the style, absent and empty lead
    // to different prompts.
    EXPECT_EQ(read.language, std::optional<std::string>(""));

    const auto fix = parsed<IdeAiFixDiagnosticReq>(
        R"({"repo_path":"/r","diagnostic":{"language":"rust","severity":"error","message":"m","source":"rustc"}})");
    EXPECT_EQ(fix.rel_path, std::nullopt);
    EXPECT_EQ(fix.diagnostic.line, std::nullopt);
    EXPECT_EQ(fix.diagnostic.source, "rustc");
    // Reading accepts empty texts even in required fields; that an instruction may not be blank is
    // checked later, by the command.
    EXPECT_EQ(parsed<IdeAiRepoQuestionReq>(R"(["/r",""])").question, "");
    EXPECT_EQ(parsed<IdeAiRefactorSelectionReq>(R"(["/r","a",[1,1,1,1],""])").instruction, "");
    // In the array form position decides the field, so the nulls hold the places of the selected
    // text and the language to reach the sixth element.
    EXPECT_EQ(parsed<IdeAiGenerateTestsReq>(R"(["/r","a",[1,1,1,1],null,null,"gtest"])").framework_hint,
              std::optional<std::string>("gtest"));
    EXPECT_EQ(parsed<IdeAiDocblocksReq>(R"(["/r","a",[1,1,1,1],null,null,"doxygen","ollama"])").provider,
              std::optional<std::string>("ollama"));
}

TEST(IdeAiRequestRecords, TheFirstFaultIsNamed) {
    struct Case {
        std::string got;
        const char* expected;
    };
    // Has neither braces nor a range, so each row adds what it needs and can leave the range out
    // on purpose.
    const std::string base = R"("repo_path":"/r","rel_path":"a")";
    // For an array that is too short, the length named is the position of the first required
    // element not there, not the number given. The five-element diagnostic lacks column, code and
    // source; the first two are optional, so the fault is at 7. For the same reason "[]" gives 1,
    // as rel_path in front may be absent. Absent fields of an object are reported in declared
    // order: "{}" names repo_path although question sorts before it. 4294967295 is the largest
    // number accepted, and 2.0 is refused though it is whole.
    const Case cases[] = {
        {failure<IdeAiSelectionReq>(R"(["/r"])"), "invalid length 1, expected struct IdeAiSelectionReq with 7 elements"},
        {failure<IdeAiSelectionReq>(R"(["/r","a",[1,1,1,1],null,null,null,null,null])"),
         "invalid length 8, expected fewer elements in array"},
        {failure<IdeAiSelectionReq>(R"({"repoPath":"/r","rel_path":"a","range":[1,1,1,1]})"), "missing field `repo_path`"},
        {failure<IdeAiSelectionReq>("{" + base + "}"), "missing field `range`"},
        // A type error wins over a missing field; among type errors the key sorting first.
        {failure<IdeAiSelectionReq>("{" + base + R"(,"model":7})"), "invalid type: integer `7`, expected a string"},
        {failure<IdeAiSelectionReq>("{" + base + R"(,"range":[1,1,1,1],"model":2,"language":1})"),
         "invalid type: integer `1`, expected a string"},
        {failure<IdeAiSelectionReq>("{" + base + R"(,"range":[1,1,1,1],"selected_text":5})"),
         "invalid type: integer `5`, expected a string"},
        {failure<IdeAiSelectionReq>("{" + base + R"(,"range":"2:3"})"),
         "invalid type: string \"2:3\", expected struct IdeAiTextRange"},
        {failure<IdeAiSelectionReq>("null"), "invalid type: null, expected struct IdeAiSelectionReq"},
        {failure<IdeAiTextRange>("[-1,1,1,1]"), "invalid value: integer `-1`, expected u32"},
        {failure<IdeAiTextRange>("[4294967296,1,1,1]"), "invalid value: integer `4294967296`, expected u32"},
        {failure<IdeAiTextRange>("[2.0,1,1,1]"), "invalid type: floating point `2.0`, expected u32"},
        {failure<IdeAiTextRange>("[0,0,4294967295,0]"), ""},
        {failure<IdeAiTextRange>("[1,1]"), "invalid length 2, expected struct IdeAiTextRange with 4 elements"},
        {failure<IdeAiDiagnosticInput>(R"([null,"rust","error","m",1])"),
         "invalid length 7, expected struct IdeAiDiagnosticInput with 8 elements"},
        {failure<IdeAiDiagnosticInput>("[]"), "invalid length 1, expected struct IdeAiDiagnosticInput with 8 elements"},
        {failure<IdeAiFixDiagnosticReq>(R"({"repo_path":"/r","diagnostic":{"language":"c","severity":"e","message":"m"}})"),
         "missing field `source`"},
        {failure<IdeAiRepoQuestionReq>(R"({"repo_path":"/r"})"), "missing field `question`"},
        {failure<IdeAiRefactorSelectionReq>(R"(["/r","a",[1,1,1,1]])"),
         "invalid length 3, expected struct IdeAiRefactorSelectionReq with 8 elements"},
        {failure<IdeAiGenerateTestsReq>("true"), "invalid type: boolean `true`, expected struct IdeAiGenerateTestsReq"},
        {failure<IdeAiDocblocksReq>(R"(["/r"])"), "invalid length 1, expected struct IdeAiDocblocksReq with 8 elements"},
        {failure<IdeAiFixDiagnosticReq>(R"(["/r"])"), "invalid length 1, expected struct IdeAiFixDiagnosticReq with 5 elements"},
        {failure<IdeAiRepoQuestionReq>("{}"), "missing field `repo_path`"},
    };
    // The row number is printed because several rows expect the same or similar text, which alone
    // would not tell which one failed.
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

}  // namespace
}  // namespace qm::ai
