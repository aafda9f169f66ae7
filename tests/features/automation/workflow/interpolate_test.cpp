// Placeholders, value interpolation, conditions, and shell lines whose placeholders become
// environment variables.
#include <gtest/gtest.h>

#include "features/automation/workflow/interpolate.hpp"

namespace qm::automation {
namespace {

using Json = nlohmann::json;

WorkflowVars sample_vars() {
    return {{"who", "Ann"},
            {"none", nullptr},
            {"yes", true},
            {"n", 42},
            {"f", 1.5},
            {"repo", Json::parse(R"({"name":"app","tags":["a","b"]})")},
            {"empty", Json::array()},
            {"a.b", "dotted"}};
}

TEST(Placeholders, ReplacedFromTheVariables) {
    const WorkflowVars vars = sample_vars();
    struct Row {
        const char* text;
        const char* out;
    };
    const Row rows[] = {
        {"Hello ${who}!", "Hello Ann!"},
        {"Hello ${nobody}!", "Hello !"},
        {"[${none}] [${yes}] [${n}] [${f}]", "[] [true] [42] [1.5]"},
        {"${repo.name}", "app"},
        {"${repo.tags.1} ${repo.tags.+1} ${repo.tags.01}", "b b b"},
        {"${repo.tags.length} ${empty.length}", "2 0"},
        {"[${repo.tags.2}] [${repo.tags.-1}] [${repo.tags.}] [${repo.tags.99999999999999999999}]", "[] [] [] []"},
        {"${repo}", R"({"name":"app","tags":["a","b"]})"},
        {"${who.length} ${repo.name.x}", " "},
        {"price: $5, end ${", "price: $5, end ${"},
        {"${open", "${open"},
        {"${}", ""},
        {"${ who }", ""},
        {"${a${who}}", "}"},
        {"$${who}", "$Ann"},
        {"${a.b}", ""},
        {"héllo 🙂 ${who}", "héllo 🙂 Ann"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(interpolate_vars(r.text, vars), r.out);
    }
}

TEST(Placeholders, ValuesKeepTheirShapeAndStringsStayStrings) {
    const WorkflowVars vars{{"x", 7}};
    const Json in = Json::parse(R"([1, "${x}", {"k": "${x}", "${x}": null}, true])");
    EXPECT_EQ(interpolate_value(in, vars), Json::parse(R"([1, "7", {"k": "7", "${x}": null}, true])"));
}

TEST(Conditions, JudgedAsNumbersTextsOrFlags) {
    struct Row {
        const char* condition;
        bool value;
    };
    const Row rows[] = {
        {"", false},          {"0", false},       {"FALSE", false},    {"  false  ", false},
        {"b > a", false},     {"Main == main", false}, {"x <", false},  {"nan != 1", false},
        {"9 >= 10", false},   {"2 > 1 == true", false}, {"inf == inf", false},
        {"0.0", true},        {"yes", true},      {"null", true},      {"no", true},
        {"3 > 2", true},      {"10 > 9", true},   {"main == main", true}, {"1.0 == 1", true},
        {"1e3 >= 1000", true}, {"a != b", true},  {" == ", true},      {"-.5 < +.5", true},
        {"x=>y", false},      {"1 <= 1", true},   {"1. == 1", true},   {"1 e3 == 1000", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.condition);
        EXPECT_EQ(compare_values(r.condition), r.value);
    }
}

TEST(ShellLines, PlaceholdersBecomeEnvironmentVariables) {
    const WorkflowVars vars{{"msg", "$(touch X) `id` 'q' \"d\""}, {"dir", "/tmp/a b"}};
    const auto render = [&](std::string_view c) { return render_placeholder(c, vars); };
    const ShellLine line = shell_line_with_env("echo ${msg} > \"${dir}/out\"; echo ${msg} ${missing}", render);
    EXPECT_EQ(line.line, "echo ${QVX_V1} > \"${QVX_V2}/out\"; echo ${QVX_V1} ${QVX_V3}");
    using Env = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(line.env, (Env{{"QVX_V1", "$(touch X) `id` 'q' \"d\""}, {"QVX_V2", "/tmp/a b"}, {"QVX_V3", ""}}));
    EXPECT_EQ(shell_line_with_env("git push --tags", render).line, "git push --tags");
}

}  // namespace
}  // namespace qm::automation
