// Runs inside tests/support/with_keyring.sh, then locks the keyring: a locked keyring must be
// reported, never taken for "nothing saved" and never unlocked by a prompt.
#include <gtest/gtest.h>

#include "cred_env.hpp"
#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "git_repo.hpp"

namespace qm::credentials {
namespace {

using test::error_of;
using test::kUnreachable;

TEST(LockedKeyring, EveryOperationSaysSo) {
    test::CredEnv env;
    os_credential_store("qvx-sec://vault/locked-item", "quillmoor", "value");
    vault_set("vault-item", std::nullopt, "value");

    auto lock = test::run_command({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
                                   "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                                   "array:objpath:/org/freedesktop/secrets/collection/login"});
    ASSERT_EQ(lock.exit_code, 0) << lock.err;

    EXPECT_EQ(error_of([] { os_credential_get("qvx-sec://vault/locked-item", "quillmoor"); }), kUnreachable);
    EXPECT_EQ(error_of([] { os_credential_store("qvx-sec://vault/locked-item", "quillmoor", "new"); }), kUnreachable);
    EXPECT_EQ(error_of([] { os_credential_store("qvx-sec://vault/new-item", "quillmoor", "new"); }), kUnreachable);
    EXPECT_EQ(error_of([] { os_credential_erase("qvx-sec://vault/locked-item", "quillmoor"); }), kUnreachable);
    EXPECT_EQ(error_of([] { vault_get("vault-item", std::nullopt); }), kUnreachable);
    EXPECT_EQ(error_of([] { vault_exists("vault-item", std::nullopt); }), kUnreachable);
    EXPECT_FALSE(vault_status().locked);  // the keyring's lock is not the vault's idle lock
}

}  // namespace
}  // namespace qm::credentials
