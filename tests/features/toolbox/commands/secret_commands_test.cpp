// Automation secrets through their commands against a real keyring: the value is stored trimmed,
// never answered, removed by an empty value, and a workflow step gets it through
// "${secret:NAME}" while nothing the run reports or stores shows it.
#include <gtest/gtest.h>

#include "core/call/call.hpp"
#include "core/config/os_store.hpp"
#include "cred_env.hpp"
#include "features/automation/store.hpp"
#include "features/automation/workflow/run.hpp"
#include "features/toolbox/commands/secret_commands.hpp"

namespace qm::toolbox::commands {
namespace {

// Runs a body with JSON arguments the way its wrapper does and hands back its answer as text.
std::string answer_of(call::BodyFn body, const char* name, call::Json args) {
    call::Call call{name, call::Payload(std::move(args)), nullptr, nullptr};
    auto wire = body(call).wire();
    return wire ? *wire : "<" + wire.error() + ">";
}

class SecretCommands : public ::testing::Test {
protected:
    void SetUp() override { automation::reset_automation_workflows_for_tests(); }
    void TearDown() override { automation::reset_automation_workflows_for_tests(); }
    test::CredEnv env_;
};

TEST_F(SecretCommands, StoredTrimmedCheckedAndRemoved) {
    EXPECT_EQ(answer_of(automation_secret_exists, "automation_secret_exists", {{"key", "HOOK"}}), "false");
    EXPECT_EQ(answer_of(automation_secret_set, "automation_secret_set", {{"key", "HOOK"}, {"value", "  tok-123 \n"}}),
              "null");
    EXPECT_EQ(answer_of(automation_secret_exists, "automation_secret_exists", {{"key", "HOOK"}}), "true");
    auto item = credentials::os_credential_get("qvx-sec://vault/service:secret:HOOK", "quillmoor");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->password, "tok-123");

    const auto run = automation::run_workflow_yaml(
        nullptr, "wf-s", "name: s\nsteps:\n  - shell: '[ \"${secret:HOOK}\" = tok-123 ] || exit 9; echo \"${secret:HOOK}\" >&2; exit 1'\n",
        "test", {});
    ASSERT_EQ(run.log.size(), 1u);
    EXPECT_EQ(run.error, "step 'shell' failed: exit 1: ***\n") << "the child got it; the run shows none of it";
    EXPECT_EQ(automation::automation_store_snapshot().run_log.at(0).error, "step 'shell' failed: exit 1: ***\n");

    EXPECT_EQ(answer_of(automation_secret_set, "automation_secret_set", {{"key", "HOOK"}, {"value", "  "}}), "null");
    EXPECT_EQ(answer_of(automation_secret_exists, "automation_secret_exists", {{"key", "HOOK"}}), "false");
}

}  // namespace
}  // namespace qm::toolbox::commands
