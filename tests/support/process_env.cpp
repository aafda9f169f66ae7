#include "git_env.hpp"

// One set of HOME and XDG folders for the whole binary (see git_env.hpp).
static const auto* const kProcessEnv = ::testing::AddGlobalTestEnvironment(new qm::test::ProcessEnv);
