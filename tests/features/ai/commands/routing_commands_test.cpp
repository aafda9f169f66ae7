// The routing commands as the front end calls them, against "routing.toml" in a private data
// folder.
#include <gtest/gtest.h>

#include "command_call.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Exercises reading, saving and resolving AI routing rules, where the configuration lives both in
// a file and in the engine's memory. A set writes the file and updates the engine, a get reads the
// file again and loads it into the engine, and a resolve answers from memory. The tests rely on
// that difference: they change the file by hand, then check which of the two a command used. The
// engine's copy outlives a single test, so the constructor's get replaces it with the empty
// configuration of a new folder.
class RoutingCommands : public ::testing::Test {
protected:
    RoutingCommands() {
        // Every test starts from an empty configuration in the engine too.
        EXPECT_EQ(result("ai_routing_get", Ordered::object()), Ordered::parse(R"({"rules":[],"fallback_chain":[]})"));
    }
    fs::path file() const { return env_.program_data_dir() / "ai" / "routing.toml"; }

    TempEnv env_;
};

// Shared by the save and the read tests, so both paths must refuse such a chain with the same
// text.
const char* const kCoreRefusal =
    "invalid argument: ZorvAI Core can be selected directly or by an explicit feature rule, but cannot be used as "
    "an automatic fallback";

// The constructor has already done the read, so what is left to check is that it left no file
// behind.
TEST_F(RoutingCommands, NoFileReadsAsEmptyAndIsNotCreated) { EXPECT_FALSE(fs::exists(file())); }

TEST_F(RoutingCommands, SetStoresTheConfigurationAsGivenAndRefusesTheHostedServiceAsAFallback) {
    // The data holds what a tidying save would alter: two rules differing in case, a note with
    // outer spaces, and an address ending in a slash. Absent options are written as null because
    // the reply, which spells them out, is compared whole.
    const Ordered cfg = Ordered::parse(R"({
        "rules":[{"feature":"Commit","provider":"zorv_ai_core","model":"zorvai:fast","note":null},
                 {"feature":"commit","provider":"open_ai","model":"gpt-5.6","note":" keep "},
                 {"feature":"review","provider":"lm_studio","model":"local-model","note":null}],
        "fallback_chain":[{"provider":"anthropic","model":"claude-haiku-4-5","base_url":null},
                          {"provider":"custom","model":"m","base_url":"http://127.0.0.1:9/v1/"}]})");
    EXPECT_EQ(result("ai_routing_set", {{"cfg", cfg}}), cfg);
    const std::string stored = read_file(file());
    EXPECT_NE(stored.find("note = \" keep \""), std::string::npos) << stored;
    // The anthropic entry has a null address. It must not be stored as an empty string, which
    // would read back as a value instead of null.
    EXPECT_EQ(stored.find("base_url = \"\""), std::string::npos) << stored;
    // This get reads the file, so equality here covers the full round trip and not just the reply
    // of the set.
    EXPECT_EQ(result("ai_routing_get", Ordered::object()), cfg);

    Ordered refused = cfg;
    // The same provider is accepted in the first rule of cfg; its place in the fallback chain is
    // what gets the whole configuration refused.
    refused["fallback_chain"].push_back({{"provider", "zorv_ai_core"}, {"model", "zorvai:balanced"}});
    EXPECT_EQ(failure("ai_routing_set", {{"cfg", refused}}), kCoreRefusal);
    // Comparing the raw text shows that the refused set did not touch the file, even to rewrite it
    // with equal content.
    EXPECT_EQ(read_file(file()), stored);
    EXPECT_EQ(result("ai_routing_get", Ordered::object()), cfg);

    // Provider ids are not the rules' spelling.
    Ordered by_id = Ordered::parse(R"({"rules":[{"feature":"x","provider":"openai","model":"m"}]})");
    EXPECT_NE(failure("ai_routing_set", {{"cfg", by_id}}).find("unknown variant `openai`"), std::string::npos);
    // A null list is a type error and does not count as an empty one, unlike a null note, which is
    // allowed.
    EXPECT_NE(failure("ai_routing_set", {{"cfg", {{"rules", nullptr}}}}).find("invalid type"), std::string::npos);
    EXPECT_EQ(read_file(file()), stored);
}

TEST_F(RoutingCommands, ResolveUsesTheFirstMatchingRuleAndHandsTheBaseAddressBack) {
    result("ai_routing_set", {{"cfg", Ordered::parse(R"({
        "rules":[{"feature":"Commit","provider":"open_ai","model":"gpt-5.6"},
                 {"feature":"commit","provider":"anthropic","model":"claude-sonnet-5"},
                 {"feature":"review","provider":"lm_studio","model":"local-model"},
                 {"feature":"ÄRGER","provider":"grok","model":"grok-4.5"}]})")}});
    // In the first case both "Commit" and "commit" match, and the earlier rule wins, so the answer
    // is openai and rule_matched keeps that rule's own spelling. Rules say open_ai and lm_studio,
    // while answers use the ids openai and lmstudio. The default address is returned even when a
    // rule chose the provider, as "REVIEW" shows. The last case passes the request as an array,
    // read in the order feature, default provider, default model; the address left off its end
    // becomes null.
    const struct {
        Ordered req;
        Ordered answer;
    } cases[] = {
        {{{"feature", "commit"}, {"default_provider", "mistral"}, {"default_model", "d"}},
         {{"provider", "openai"}, {"model", "gpt-5.6"}, {"base_url", nullptr}, {"rule_matched", "Commit"}}},
        {{{"feature", "REVIEW"}, {"default_provider", "mistral"}, {"default_model", "d"}, {"default_base_url", "http://h/"}},
         {{"provider", "lmstudio"}, {"model", "local-model"}, {"base_url", "http://h/"}, {"rule_matched", "review"}}},
        // Only ASCII letters fold; nothing is trimmed.
        {{{"feature", "ärger"}, {"default_provider", "custom"}, {"default_model", ""}},
         {{"provider", "custom"}, {"model", ""}, {"base_url", nullptr}, {"rule_matched", nullptr}}},
        {{{"feature", " commit"}, {"default_provider", "ollama"}, {"default_model", "d"}},
         {{"provider", "ollama"}, {"model", "d"}, {"base_url", nullptr}, {"rule_matched", nullptr}}},
        {{{"default_provider", "azure_openai"}, {"default_model", "d"}, {"default_base_url", "https://a/"}},
         {{"provider", "azure_openai"}, {"model", "d"}, {"base_url", "https://a/"}, {"rule_matched", nullptr}}},
        {Ordered::array({"Review", "openai", "m"}),
         {{"provider", "lmstudio"}, {"model", "local-model"}, {"base_url", nullptr}, {"rule_matched", "review"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.req.dump());
        Ordered answer = result("ai_routing_resolve", {{"req", c.req}});
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"provider", "model", "base_url", "rule_matched"}));
    }

    // Feature names fold case but provider ids do not, so "OpenAI" is refused here.
    EXPECT_EQ(failure("ai_routing_resolve", {{"req", {{"default_provider", "OpenAI"}, {"default_model", "m"}}}}),
              "invalid argument: unknown provider `OpenAI`");
    // The default model is required even though a rule for "commit" exists and would have supplied
    // the model.
    EXPECT_EQ(failure("ai_routing_resolve", {{"req", {{"feature", "commit"}, {"default_provider", "openai"}}}}),
              "invalid args `req` for command `ai_routing_resolve`: missing field `default_model`");
}

TEST_F(RoutingCommands, AHandEditedFileCountsOnlyOnceItIsReadAgain) {
    result("ai_routing_set", {{"cfg", Ordered::parse(R"({"rules":[{"feature":"f","provider":"grok","model":"a"}]})")}});
    // Changes the file behind the engine's back, so that file and memory now disagree: mistral on
    // disk, grok in the engine.
    write_file(file(), "[[rules]]\nfeature = \"f\"\nprovider = \"mistral\"\nmodel = \"b\"\n");
    const Ordered req = {{"feature", "f"}, {"default_provider", "openai"}, {"default_model", "d"}};
    EXPECT_EQ(result("ai_routing_resolve", {{"req", req}})["provider"], "grok");
    // Called for its effect alone: it loads the edited file, which turns the next answer from grok
    // to mistral.
    result("ai_routing_get", Ordered::object());
    EXPECT_EQ(result("ai_routing_resolve", {{"req", req}})["provider"], "mistral");

    // A stored chain that falls back to the hosted service is refused on reading too, and the
    // engine keeps what it had.
    write_file(file(), "[[fallback_chain]]\nprovider = \"zorv_ai_core\"\nmodel = \"m\"\n");
    EXPECT_EQ(failure("ai_routing_get", Ordered::object()), kCoreRefusal);
    // The file on disk no longer has a rule for "f". Had the failed read cleared the engine, this
    // would give the default, openai.
    EXPECT_EQ(result("ai_routing_resolve", {{"req", req}})["provider"], "mistral");
}

// A file that does not read is reported, and the save that follows sets it aside rather than
// replacing it: the user fixing one rule keeps the others in the copy.
TEST_F(RoutingCommands, ASaveSetsADamagedFileAsideBeforeWriting) {
    // Nothing has been saved in this test yet, so the folder may not exist when the file is
    // written by hand.
    fs::create_directories(file().parent_path());
    // The first rule is valid and the second names an unknown provider. One bad rule makes the
    // whole file unreadable, which puts the good one at risk in the next save.
    const std::string damaged = "[[rules]]\nfeature = \"commit\"\nprovider = \"open_ai\"\nmodel = \"gpt\"\n"
                                "[[rules]]\nfeature = \"review\"\nprovider = \"nonsense\"\nmodel = \"m\"\n";
    write_file(file(), damaged);
    EXPECT_NE(failure("ai_routing_get", Ordered::object()).find("routing.toml"), std::string::npos);
    const Ordered cfg = Ordered::parse(R"({"rules":[{"feature":"review","provider":"grok","model":"m","note":null}],
                                           "fallback_chain":[]})");
    EXPECT_EQ(result("ai_routing_set", {{"cfg", cfg}}), cfg);
    // The copy must match byte for byte. The new configuration has no "commit" rule, so this copy
    // is the one place where it survives.
    EXPECT_EQ(read_file(fs::path(file().string() + ".invalid")), damaged);
    EXPECT_EQ(result("ai_routing_get", Ordered::object()), cfg);

    // A chain the loader refuses is no file to write over either.
    write_file(file(), "[[fallback_chain]]\nprovider = \"zorv_ai_core\"\nmodel = \"m\"\n");
    // This file is well-formed TOML but refused for its content, and it is set aside just like the
    // one with the unknown provider.
    EXPECT_EQ(result("ai_routing_set", {{"cfg", cfg}}), cfg);
    // The second copy must not replace the first, so two are expected. They are counted by prefix,
    // which leaves the second name's ending open; the live routing.toml lacks the ".invalid" part
    // and is not counted.
    int copies = 0;
    for (const auto& e : fs::directory_iterator(file().parent_path()))
        if (e.path().filename().string().starts_with("routing.toml.invalid")) ++copies;
    EXPECT_EQ(copies, 2);
}

}  // namespace
}  // namespace qm::test
