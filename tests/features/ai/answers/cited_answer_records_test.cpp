// Citations, question-and-answer turns and chat histories read back from the window and written
// as answers: what is required, what may be none, the ranges of the numbers, and the key order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/records/record.hpp"
#include "features/ai/answers/cited_answer_records.hpp"

namespace qm::ai {
namespace {

// Reads the text as a T and gives the reader's complaint, or an empty text when the read succeeds.
// An empty result therefore never matches an expected message in the table below.
template <class T>
std::string failure(const std::string& text) {
    try {
        (void)records::from_json<T>(text);
        return {};
    } catch (const records::ReadError& e) {
        std::string what = e.what();
        // The position at the end of the message is cut off, so the table compares the fault
        // itself and does not change with the layout of the JSON.
        if (auto at = what.find(" at line "); at != std::string::npos) what.resize(at);
        return what;
    }
}

// The score is written as the integer 3 here, while the expected output has 3.0: whole numbers are
// accepted for a float and come back with a fraction.
const std::string kCitation = R"j({"repo":"/r","file":"src/a.rs","line":3,"preview":"fn a()","score":3})j";

// Builds a turn without used_provider. The extra text goes in after the last value, so it has to
// bring its own leading comma.
std::string turn(const std::string& extra, const std::string& citation = kCitation) {
    return R"j({"question":"q","answer":"a","citations":[)j" + citation + R"j(],"mode":"local","generated_at":5)j" + extra +
           "}";
}

TEST(CitedAnswerRecords, ATurnReadsBackAndIsWrittenInItsOrder) {
    // The answer always carries used_provider, as null when there is none, and puts it before mode
    // even though the input had it last or not at all.
    const std::string written =
        R"j({"question":"q","answer":"a","citations":[{"repo":"/r","file":"src/a.rs","line":3,"preview":"fn a()","score":3.0}],"used_provider":null,"mode":"local","generated_at":5})j";
    // Without used_provider, with it null, with an extra key in a citation: the same turn.
    for (const std::string& text :
         {turn(""), turn(R"j(,"used_provider":null)j"),
          turn("", R"j({"repo":"/r","file":"src/a.rs","line":3,"column":9,"preview":"fn a()","score":3})j")}) {
        const CodeQaTurn read = records::from_json<CodeQaTurn>(text);
        EXPECT_EQ(read.used_provider, std::nullopt);
        EXPECT_EQ(read.citations.at(0).score, 3.0F);
        EXPECT_EQ(records::to_json(read), written) << text;
    }
    // The outer bracket is the ChatHistory itself, given by position with turns as its single
    // field; the inner one is the list of turns.
    const ChatHistory history = records::from_json<ChatHistory>("[[" + turn(R"j(,"used_provider":"ollama")j") + "]]");
    EXPECT_EQ(history.turns.at(0).used_provider, std::optional<std::string>("ollama"));
    // The same by position for a citation, with the largest line number a u32 can hold.
    EXPECT_EQ(records::from_json<CodeCitation>(R"j(["/r","f",4294967295,"",0.5])j").line, 4294967295u);

    // JSON has no NaN, so the score is written as null and the output stays valid.
    CodeCitation odd{"/r", "f", 1, "", std::numeric_limits<float>::quiet_NaN()};
    EXPECT_EQ(records::to_json(odd), R"j({"repo":"/r","file":"f","line":1,"preview":"","score":null})j");
    // Written as the shortest text that gives the same float. Widened to a double first, it would
    // come out as 0.10000000149011612.
    odd.score = 0.1F;
    EXPECT_EQ(records::to_json(odd), R"j({"repo":"/r","file":"f","line":1,"preview":"","score":0.1})j");
}

TEST(CitedAnswerRecords, FaultsAreNamed) {
    struct Case {
        std::string got;
        const char* expected;
    };
    // The line number is tested one step outside both ends: -1 and 4294967296, which is 2 to the
    // power 32. An object may leave out used_provider, but a record given by position may not:
    // five values without a sixth are a wrong length, even with null in the provider's place.
    const Case cases[] = {
        {failure<CodeQaTurn>(R"j({"question":"q","answer":"a","citations":[],"mode":"local","generated_at":1.5})j"),
         "invalid type: floating point `1.5`, expected i64"},
        {failure<CodeCitation>(R"j({"repo":"/r","file":"f","line":-1,"preview":"","score":1})j"),
         "invalid value: integer `-1`, expected u32"},
        {failure<CodeCitation>(R"j({"repo":"/r","file":"f","line":4294967296,"preview":"","score":1})j"),
         "invalid value: integer `4294967296`, expected u32"},
        {failure<CodeCitation>(R"j({"repo":"/r","file":"f","line":1,"preview":""})j"), "missing field `score`"},
        {failure<CodeCitation>(R"j({"repo":"/r","repo":"/s","file":"f","line":1,"preview":"","score":1})j"),
         "duplicate field `repo`"},
        {failure<CodeCitation>(R"j(["/r","f",1,""])j"), "invalid length 4, expected struct CodeCitation with 5 elements"},
        {failure<CodeQaTurn>(R"j(["q","a",[],null,"local"])j"), "invalid length 5, expected struct CodeQaTurn with 6 elements"},
        {failure<CodeQaTurn>(R"j({"question":"q","answer":"a","citations":{},"mode":"ai","generated_at":1})j"),
         "invalid type: map, expected a sequence"},
        {failure<ChatHistory>(R"j("turns")j"), "invalid type: string \"turns\", expected struct ChatHistory"},
        {failure<ChatHistory>(R"j({})j"), "missing field `turns`"},
        {failure<CodeQaTurn>("7"), "invalid type: integer `7`, expected struct CodeQaTurn"},
    };
    // The cases have no names, so the index, counted from zero, tells which one failed.
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

}  // namespace
}  // namespace qm::ai
