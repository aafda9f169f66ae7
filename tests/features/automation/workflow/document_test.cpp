// The workflow document: the YAML subset as JSON values, the record reader's texts, and the
// documents whose layout silently drops keys.
#include <gtest/gtest.h>

#include <string>

#include "features/automation/workflow/document.hpp"

namespace qm::automation {
namespace {

using Json = nlohmann::json;

TEST(WorkflowYaml, TheSubsetReadsAsJsonValues) {
    struct Row {
        const char* doc;
        const char* json;  // the value read, as JSON text
    };
    const Row rows[] = {
        {"", "null"},
        {"# only a comment\n\n", "null"},
        {"a: 1\nb: -2\nc: +3\nd: 1.5\ne: .5\nf: 1e3\n", R"({"a":1,"b":-2,"c":3,"d":1.5,"e":0.5,"f":1000.0})"},
        {"a: 99999999999999999999\nb: inf\nc: NaN\nd: 1e400\n", R"({"a":1e20,"b":"inf","c":"NaN","d":"1e400"})"},
        {"a: ~\nb: NULL\nc: True\nd: yes\ne: off\n", R"({"a":null,"b":null,"c":true,"d":"yes","e":"off"})"},
        {"url: https://x.test/a#frag # note\n", R"({"url":"https://x.test/a#frag"})"},
        {"note: # note\n", R"({"note":"# note"})"},
        {"a: 'it''s'\nb: \"a\\nb\"\nc: '\n", R"({"a":"it's","b":"a\\nb","c":"'"})"},
        {"\"quoted key\": 1\n'k': 2\n", R"({"k":2,"quoted key":1})"},
        {"a: 1\na: 2\n", R"({"a":2})"},
        {"tags: [\"a\", \"b\"]\nobj: {\"k\": 1}\n", R"({"obj":{"k":1},"tags":["a","b"]})"},
        {"x: |\n    one\n    # dropped\n\n      two  \n", R"({"x":"  one\n    two  "})"},
        {"x: >\nnext: 1\n", R"({"next":1,"x":""})"},
        {"- x\n- y: 1\n  z: 2\n-\n  - 3\n- a:b\n", R"(["x",{"y":1,"z":2},[3],"a:b"])"},
        {"a: 1\n b: 2\nc: 3\n", R"({"a":1})"},
        {"list:\n  - a: 1\n     b: 2\n", R"({"list":[{"a":1}]})"},
        {"a:\r\n  b: 1\rc: 2\r\n", R"({"a":{"b":1},"c":2})"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.doc);
        auto value = parse_yaml_value(r.doc);
        ASSERT_TRUE(value.has_value()) << value.error();
        EXPECT_EQ(*value, Json::parse(r.json));
    }
}

TEST(WorkflowYaml, InlineJsonMustBeStrict) {
    EXPECT_EQ(parse_yaml_value("tags: [a, b]\n").error(), "expected value at line 1 column 2");
    EXPECT_FALSE(parse_yaml_value("tags: [\"a\"] # note\n").has_value());
}

TEST(WorkflowDocument, RecordReaderTexts) {
    struct Row {
        const char* doc;
        const char* error;
    };
    const Row rows[] = {
        {"", "invalid type: null, expected struct Workflow"},
        {"# nothing\n", "invalid type: null, expected struct Workflow"},
        {"just text\n", "invalid type: string \"just text\", expected struct Workflow"},
        {"description: x\n", "missing field `name`"},
        {"Name: x\n", "missing field `name`"},
        {"name: '  '\n", "workflow.name is required"},
        {"name: 123\n", "invalid type: integer `123`, expected a string"},
        {"name: a\nsteps:\n  - name: 1\n", "invalid type: integer `1`, expected a string"},
        {"name: a\nsteps:\n- run: x\n", "invalid type: null, expected a sequence"},
        {"name: a\nvars:\n", "invalid type: null, expected a map"},
        {"name: a\nsteps:\n  - sleep: \"5\"\n", "invalid type: string \"5\", expected u64"},
        {"name: a\nsteps:\n  - sleep: 1.5\n", "invalid type: floating point `1.5`, expected u64"},
        {"name: a\nsteps:\n  - sleep: -1\n", "invalid value: integer `-1`, expected u64"},
        {"name: a\nsteps:\n  - continue_on_error: yes\n", "invalid type: string \"yes\", expected a boolean"},
        {"name: a\nsteps:\n  - env:\n      A: 1\n", "invalid type: integer `1`, expected a string"},
        {"name: a\nsteps:\n  - http:\n      method: GET\n", "missing field `url`"},
        {"name: a\nsteps:\n  - http:\n      url: x\n      method: ~\n", "invalid type: null, expected a string"},
        {"name: a\nsteps:\n  - ai:\n      provider: openai\n", "missing field `prompt`"},
        {"name: a\nsteps:\n  - ai: [\"f\", \"p\", null]\n", "invalid length 3, expected struct AiStep with 6 elements"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.doc);
        auto parsed = parse_workflow_yaml(r.doc);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), r.error);
    }
}

TEST(WorkflowDocument, AWholeDocumentReadsWithItsDefaults) {
    const char* doc =
        "name: Release\n"
        "description: ships\n"
        "vars:\n"
        "  n: 3\n"
        "on:\n"
        "  - cron: 0 9 * * 1\n"
        "steps:\n"
        "  - name: build\n"
        "    shell: make\n"
        "    env:\n"
        "      CC: \"1\"\n"
        "    continue_on_error: TRUE\n"
        "  - loop: a, b\n"
        "    as: x\n"
        "    steps:\n"
        "      - run: qvx.echo\n"
        "        with:\n"
        "          text: ${x}\n"
        "  - http:\n"
        "      url: https://hooks.test/a\n"
        "      body: {\"k\": [1]}\n"
        "    sleep: 5\n";
    auto wf = parse_workflow_yaml(doc);
    ASSERT_TRUE(wf.has_value()) << wf.error();
    EXPECT_EQ(wf->name, "Release");
    EXPECT_EQ(wf->description, "ships");
    EXPECT_EQ(wf->vars.at("n"), 3);
    ASSERT_EQ(wf->on.size(), 1u);
    EXPECT_EQ(wf->on[0].cron, "0 9 * * 1");
    ASSERT_EQ(wf->steps.size(), 3u);
    EXPECT_EQ(wf->steps[0].env.at("CC"), "1");
    EXPECT_TRUE(wf->steps[0].continue_on_error);
    EXPECT_EQ(wf->steps[1].as, "x");
    ASSERT_EQ(wf->steps[1].steps.size(), 1u);
    EXPECT_EQ(wf->steps[1].steps[0].with.at("text"), "${x}");
    ASSERT_TRUE(wf->steps[2].http);
    EXPECT_EQ(wf->steps[2].http->method, "GET");
    EXPECT_EQ(*wf->steps[2].http->body, Json::parse(R"({"k":[1]})"));
    EXPECT_EQ(wf->steps[2].sleep, 5u);

    // A root that is a list is read positionally: the first item is the name.
    auto positional = parse_workflow_yaml("- x\n");
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(positional->name, "x");
    EXPECT_TRUE(positional->steps.empty());
}

}  // namespace
}  // namespace qm::automation
