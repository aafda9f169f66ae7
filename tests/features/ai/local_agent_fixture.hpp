#pragma once
// A test of a local agent provider: private HOME and XDG folders, a temporary folder (TMPDIR) of
// its own for the scratch folders, and the fake agents' folder first on PATH. The fake scripts
// record what they were given in files of the fake's scratch folder, which the test reads back.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "fake_agent.hpp"
#include "features/ai/audit_log.hpp"
#include "features/ai/providers/provider.hpp"
#include "temp_env.hpp"

namespace qm::test {

class LocalAgentTest : public ::testing::Test {
protected:
    LocalAgentTest() {
        std::filesystem::create_directories(tmp());
        env_.set("TMPDIR", tmp().string());
    }

    std::filesystem::path tmp() const { return env_.root() / "tmp"; }
    // A file the fake agent recorded, and whether it did.
    std::filesystem::path rec(const std::string& name) const { return bin_.scratch() / name; }
    bool ran(const std::string& name) const { return std::filesystem::exists(rec(name)); }
    // A recorded one-line file's text without its line feed.
    std::string recorded(const std::string& name) const {
        std::string text = read_file(rec(name));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // The text of a file a process running on by itself (a sign-in) records, once it is there.
    std::string wait_recorded(const std::string& name) const {
        for (int i = 0; i < 200 && read_file(rec(name)).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return read_file(rec(name));
    }

    // The agent ran in a folder of the user's own in TMPDIR, named after the provider, closed to
    // everyone else.
    void expect_private_scratch(const std::filesystem::path& folder, std::string_view name) const {
        EXPECT_EQ(folder.parent_path(), std::filesystem::canonical(tmp()));
        EXPECT_TRUE(folder.filename().string().starts_with(name)) << folder;
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
    }

    // The one request audited so far: a success of `provider` under the connection test's
    // feature and template id (the test went through the completion path like any request).
    void expect_audited_test(const std::string& provider, const std::string& feature, const std::string& template_id) {
        auto entries = ai::ai_audit_log().recent(10);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].provider, provider);
        EXPECT_EQ(entries[0].feature, feature);
        EXPECT_EQ(entries[0].template_id, template_id);
        EXPECT_EQ(entries[0].outcome, ai::AuditOutcome::success);
    }

    // The agent's connect command (`body`) answers that the official sign-in of `provider` was
    // started, and the fake `program` records in "signin" that it got `sign_in_args`; with the
    // program gone, the command fails with `not_found` and starts nothing.
    void expect_connect(call::BodyFn body, const std::string& provider, const std::string& program,
                        const std::string& started_message, const std::string& sign_in_args,
                        std::string_view not_found) {
        auto r = call_body("connect", body, call::Json::object());
        ASSERT_TRUE(r.ok) << r.value;
        EXPECT_EQ(r.value, (call::Json{{"provider", provider}, {"started", true}, {"message", started_message}}));
        EXPECT_EQ(wait_recorded("signin"), sign_in_args + "\n");

        std::filesystem::remove(rec("signin"));
        std::filesystem::remove(bin_.bin() / program);
        auto missing = call_body("connect", body, call::Json::object());
        EXPECT_FALSE(missing.ok);
        EXPECT_EQ(missing.value, std::string(not_found));
        EXPECT_FALSE(ran("signin"));
    }

    ai::CompletionResult complete(ai::ProviderKind kind, const std::string& model, std::vector<ai::Message> messages) {
        ai::CompletionRequest request;
        request.model = model;
        request.messages = std::move(messages);
        return ai::provider_for(kind).complete(request, ai::ProviderCallSettings{});
    }

    TempEnv env_;
    FakeAgentBin bin_;
};

}  // namespace qm::test
