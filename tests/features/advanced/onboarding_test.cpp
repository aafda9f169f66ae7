#include "features/advanced/onboarding.hpp"

#include <thread>

#include "core/error/app_error.hpp"
#include "core/records/store.hpp"
#include "temp_env.hpp"
#include "child_processes.hpp"
#include "files.hpp"

namespace fs = std::filesystem;
using qm::test::TempEnv;
using qm::test::read_file;
using qm::test::write_file;

namespace {

fs::path onboarding_file(const TempEnv& env) { return env.program_config_dir() / "onboarding.toml"; }

const char* kDefaultsText =
    "wizard_complete = false\n"
    "beginner_mode = false\n"
    "pro_mode = false\n"
    "tips_seen = []\n"
    "explainer_seen = []\n"
    "tip_cursor = 0\n"
    "achievements_unlocked = []\n"
    "xp = 0\n"
    "tutorial_steps_done = []\n"
    "sandbox_topics_built = []\n"
    "guides_read = []\n"
    "last_tip_ts = 0\n"
    "\n"
    "[wizard_answers]\n"
    "roots = []\n"
    "providers = []\n"
    "enable_ai = false\n"
    "mode = \"default\"\n";

}  // namespace

TEST(Onboarding, MissingFileIsWrittenWithTheDefaults) {
    TempEnv env;
    auto state = qm::advanced::load_onboarding_state();
    EXPECT_FALSE(state.wizard_complete);
    EXPECT_EQ(state.wizard_answers.mode, qm::advanced::ExperienceMode::Default);
    EXPECT_EQ(read_file(onboarding_file(env)), kDefaultsText);
    // Nothing but the file itself (and the lock processes take in turn around their writes) is left
    // in the folder.
    EXPECT_EQ(qm::test::names_in(onboarding_file(env).parent_path()),
              (std::vector<std::string>{"onboarding.toml", "onboarding.toml.lock"}));
}

TEST(Onboarding, SavedStateReadsBackUnchanged) {
    TempEnv env;
    qm::advanced::OnboardingState s;
    s.wizard_complete = true;
    s.pro_mode = true;
    s.tips_seen = {"stash", "quote \" and \\ and \t"};
    s.tip_cursor = 9223372036854775807ull;
    s.xp = 4294967295u;
    s.guides_read = {"rebase"};
    s.last_tip_ts = -42;
    s.wizard_answers.roots = {"/home/u/src"};
    s.wizard_answers.identity_email = "u@example.invalid";
    s.wizard_answers.enable_ai = true;
    s.wizard_answers.mode = qm::advanced::ExperienceMode::Pro;
    qm::advanced::save_onboarding_state(s);

    auto r = qm::advanced::load_onboarding_state();
    EXPECT_TRUE(r.wizard_complete);
    EXPECT_FALSE(r.beginner_mode);
    EXPECT_TRUE(r.pro_mode);
    EXPECT_EQ(r.tips_seen, s.tips_seen);
    EXPECT_EQ(r.tip_cursor, s.tip_cursor);
    EXPECT_EQ(r.xp, s.xp);
    EXPECT_EQ(r.guides_read, s.guides_read);
    EXPECT_EQ(r.last_tip_ts, -42);
    EXPECT_EQ(r.wizard_answers.roots, s.wizard_answers.roots);
    EXPECT_FALSE(r.wizard_answers.identity_name.has_value());
    EXPECT_EQ(r.wizard_answers.identity_email, s.wizard_answers.identity_email);
    EXPECT_TRUE(r.wizard_answers.enable_ai);
    EXPECT_EQ(r.wizard_answers.mode, qm::advanced::ExperienceMode::Pro);
}

TEST(Onboarding, MissingKeysTakeTheirDefaults) {
    TempEnv env;
    write_file(onboarding_file(env), "xp = 5\nunknown = \"ignored\"\n");
    auto r = qm::advanced::load_onboarding_state();
    EXPECT_EQ(r.xp, 5u);
    EXPECT_FALSE(r.wizard_complete);
    EXPECT_TRUE(r.wizard_answers.roots.empty());
    EXPECT_EQ(r.wizard_answers.mode, qm::advanced::ExperienceMode::Default);
    EXPECT_EQ(read_file(onboarding_file(env)), "xp = 5\nunknown = \"ignored\"\n");
}

TEST(Onboarding, DamagedFileFailsAndStaysAsItIs) {
    const char* documents[] = {
        "xp = \"five\"\n",
        "xp = -1\n",
        "tips_seen = [1]\n",
        "wizard_complete = true\nwizard_complete = false\n",
        "[wizard_answers]\nmode = \"normal\"\n",
        "wizard_answers = 3\n",
        "not toml at all",
    };
    for (const char* doc : documents) {
        TempEnv env;
        write_file(onboarding_file(env), doc);
        try {
            qm::advanced::load_onboarding_state();
            ADD_FAILURE() << "accepted: " << doc;
        } catch (const qm::AppError& e) {
            EXPECT_EQ(e.kind(), qm::ErrorKind::TomlDe) << doc;
        }
        EXPECT_EQ(read_file(onboarding_file(env)), doc);
        // A save after the failure keeps the damaged file beside the new one.
        qm::advanced::save_onboarding_state(qm::advanced::OnboardingState{});
        EXPECT_EQ(read_file(onboarding_file(env).string() + ".invalid"), doc);
        EXPECT_EQ(qm::advanced::load_onboarding_state().xp, 0u);
    }
}

// A first start while another process is saving the state (it holds the file's lock and has not
// renamed its file into place yet) reads what that process saved instead of writing the defaults
// over it.
TEST(Onboarding, AFirstLoadWaitsForASaveInProgressInsteadOfWritingTheDefaults) {
    TempEnv env;
    fs::create_directories(onboarding_file(env).parent_path());
    qm::test::ProcessSignal locked;
    int ok = qm::test::run_in_children(2, [&](int i) {
        if (i == 0) {
            auto held = qm::records::lock_store_file(onboarding_file(env));
            locked.send();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            write_file(onboarding_file(env), "xp = 5\n");
            return;
        }
        if (!locked.wait()) throw std::runtime_error("the other process never took the lock");
        if (qm::advanced::load_onboarding_state().xp != 5) throw std::runtime_error("the saved state was not read");
    });
    EXPECT_EQ(ok, 2);
    EXPECT_EQ(read_file(onboarding_file(env)), "xp = 5\n");
}
