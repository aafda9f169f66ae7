// The workbench stores' commands through the dispatcher, with a private keyring: database
// profiles saved, listed and deleted, a password stored in the vault only, kept while the
// connection stays the same and dropped when its driver, host, port or user changes; HTTP
// environments whose secret values live in the vault and go with the names that declared them;
// the refusals of arguments, of the host and of the gates; and a removal that takes the secrets
// and the stores with it, so that the same add-on installed again starts with nothing.
#include <gtest/gtest.h>

#include "addon_command_calls.hpp"
#include "addon_host_fixture.hpp"
#include "core/config/vault.hpp"
#include "cred_env.hpp"
#include "features/addons/host/host.hpp"

namespace qm::test {
namespace {

using addons::CapabilityId;
using Json = nlohmann::json;

const std::string kId = "acme.tools";
const std::string kCommand = "acme.tools.run";
// A command of the same add-on with no database or HTTP source, for the refusals that depend on
// the command and not on the add-on.
const std::string kPlain = "acme.tools.plain";

// Each test gets its own keyring, extension root and host, with one add-on installed and enabled.
// The tests send commands through the dispatcher and then look into the vault directly, so a reply
// that merely claims a secret is stored or gone is not enough.
class WorkbenchCommands : public ::testing::Test, protected AddonCommandCalls {
protected:
    // Members are initialised in the order of declaration and root is computed from cred, so cred
    // must stay above it. For the same reason host stays below doubles: the fixture lets go of the
    // host before the services it was started with are destroyed.
    CredEnv cred;
    std::filesystem::path root = cred.root() / "extensions";
    TestHostServices doubles;
    std::shared_ptr<addons::ExtensionHost> host;
    std::filesystem::path package;
    // The five capabilities of the manifest in their JSON names. Removal takes the approval away
    // with the add-on, so the last test passes this list again when it reinstalls.
    const Json approved = Json::array({"database.connect", "secret.use", "evidence.write", "network.domain", "workspace.read"});

    void SetUp() override {
        host = start_host(root, doubles.services());
        TestPackage p(kId, "1.0.0");
        p.manifest.capabilities = {{CapabilityId::DatabaseConnect, false, {"sqlite", "postgresql", "mysql"}},
                                   {CapabilityId::SecretUse, false, {"database-workbench", "http-contract"}},
                                   {CapabilityId::EvidenceWrite, false, {}},
                                   {CapabilityId::WorkspaceRead, false, {"selected-repository"}},
                                   {CapabilityId::NetworkDomain, false, {"api.example.com"}}};
        // Both commands are copies of the package's first one, taken before the assignment below
        // replaces the list. Only this copy gets the two sources.
        auto run = p.manifest.commands.at(0);
        run.id = kCommand;
        run.accepts_input = true;
        run.required_capabilities = {CapabilityId::DatabaseConnect, CapabilityId::SecretUse,
                                     CapabilityId::EvidenceWrite, CapabilityId::NetworkDomain, CapabilityId::WorkspaceRead};
        run.database_source = addons::DatabaseSource{"database"};
        run.http_source = addons::HttpSource{"request", "requests"};
        auto plain = p.manifest.commands.at(0);
        plain.id = kPlain;
        p.manifest.commands = {run, plain};
        package = p.write(cred.root() / "inbox");
        // The package lies in "inbox", beside the extension root and not in it, so it is still
        // there to install again once the add-on has been removed.
        install_enabled(package, kId, approved);
    }

    // The two ids are written last and override any that the caller put in. A case that needs
    // another add-on or command must build its object by hand or change the id afterwards.
    Json target(Json more = Json::object()) {
        more["addonId"] = kId;
        more["commandId"] = kCommand;
        return more;
    }
    // The defaults describe one fixed connection, and each parameter is a part whose change must
    // drop the password. The profile is named "main" in every variant, so saving one replaces the
    // profile before it.
    static Json postgres(const std::string& host = "127.0.0.1", int port = 5432, const std::string& user = "reader") {
        return {{"name", "main"}, {"driver", "postgresql"}, {"host", host}, {"port", port},
                {"database", "app"}, {"username", user}, {"tls", false}};
    }
    nlohmann::ordered_json save(Json input) { return ok("addon_database_profile_save", target({{"input", std::move(input)}})); }
    // Works on the profile "main" only, which must have been saved before.
    void set_password() { ok("addon_database_password_set", target({{"profileName", "main"}, {"password", "s3cret"}})); }
    // Asks the vault itself, under the add-on's id, the profile's name and "password":
    // acme.tools/main/password.
    static bool in_vault() { return credentials::vault_exists("extension-database", kId + "/main/password"); }
};

TEST_F(WorkbenchCommands, ProfilesAndTheirPasswordLiveApart) {
    EXPECT_EQ(ok("addon_database_profile_list", target()), Json::array());
    auto saved = save(postgres());
    // The text comparison fixes the order of the keys as well. It also shows two fields that the
    // input did not have: sqlitePath, null for a server profile, and passwordConfigured.
    EXPECT_EQ(saved.dump(),
              R"({"name":"main","driver":"postgresql","host":"127.0.0.1","port":5432,"database":"app",)"
              R"("username":"reader","sqlitePath":null,"tls":false,"passwordConfigured":false})");
    set_password();
    EXPECT_TRUE(in_vault());
    EXPECT_EQ(ok("addon_database_profile_list", target())[0]["passwordConfigured"], true);
    // Neither the store nor any reply holds the password.
    for (const auto& f : std::filesystem::recursive_directory_iterator(root))
        if (f.is_regular_file()) EXPECT_EQ(read_file(f.path()).find("s3cret"), std::string::npos) << f.path();

    // The same connection saved again keeps it; another host, port, user or driver drops it.
    EXPECT_EQ(save(postgres())["passwordConfigured"], true);
    struct Change {
        const char* what;
        Json input;
    };
    // The port stays 5432, so the driver is the only thing that differs.
    Json mysql = postgres();
    mysql["driver"] = "mysql";
    for (const auto& c : {Change{"host", postgres("localhost")}, Change{"port", postgres("127.0.0.1", 5433)},
                          Change{"user", postgres("127.0.0.1", 5432, "admin")}, Change{"driver", mysql}}) {
        // Each round first puts the original connection back, because the round before left a
        // changed one. The password has to follow: set earlier, it would be dropped by this very
        // save and the check below would pass for the wrong reason.
        save(postgres());
        set_password();
        EXPECT_EQ(save(c.input)["passwordConfigured"], false) << c.what;
        EXPECT_FALSE(in_vault()) << c.what;
    }

    save(postgres());
    set_password();
    // Only the password goes; the profile remains, which is why a new one can be set two lines
    // down.
    EXPECT_EQ(ok("addon_database_password_remove", target({{"profileName", "main"}})), nullptr);
    EXPECT_FALSE(in_vault());
    // Set again so that deleting the profile has a password to take with it.
    set_password();
    EXPECT_EQ(ok("addon_database_profile_delete", target({{"profileName", "main"}})), nullptr);
    EXPECT_FALSE(in_vault());
    // Deleting is not repeatable: the second attempt is an error, not a silent success.
    EXPECT_EQ(failure("addon_database_profile_delete", target({{"profileName", "main"}})),
              "invalid argument: Database profile was not found.");
    EXPECT_EQ(ok("addon_database_profile_list", target()), Json::array());
}

TEST_F(WorkbenchCommands, RefusalsOfArgumentsHostAndGates) {
    save(postgres());
    // A SQLite profile has a file path in place of host, port and user. It is here for the case in
    // which a password is refused for it.
    save({{"name", "local"}, {"driver", "sqlite"}, {"sqlitePath", "data/app.db"}, {"tls", false}});
    // Two malformed inputs: one lacks a field that must be given, the other carries a password,
    // which a profile may not bring along and which has its own command.
    Json no_tls = postgres();
    no_tls.erase("tls");
    Json with_password = postgres();
    with_password["password"] = "x";
    Json plain = target({{"input", postgres()}});
    // Changed after the call because target() always writes kCommand.
    plain["commandId"] = kPlain;
    struct Case {
        const char* command;
        Json args;
        const char* text;  // the whole answer, or "…" for the argument reader's own text
    };
    // 16 KiB are 16384 bytes, so 16385 is the first length that is too long, and the empty
    // password marks the lower end. The profile on db.example.com is called "main" like the saved
    // one, so accepting it would overwrite that profile.
    const Case cases[] = {
        {"addon_database_profile_save", target({{"input", no_tls}}), "…"},
        {"addon_database_profile_save", target({{"input", with_password}}), "…"},
        {"addon_database_profile_list", {{"addonId", kId}}, "…"},
        {"addon_database_password_set", target({{"profileName", "main"}, {"password", ""}}),
         "invalid argument: Database passwords must be non-empty and no larger than 16 KiB."},
        {"addon_database_password_set", target({{"profileName", "main"}, {"password", std::string(16385, 'p')}}),
         "invalid argument: Database passwords must be non-empty and no larger than 16 KiB."},
        {"addon_database_password_set", target({{"profileName", "local"}, {"password", "x"}}),
         "invalid argument: SQLite profiles do not use a stored password."},
        {"addon_database_password_remove", target({{"profileName", "none"}}), "invalid argument: Database profile was not found."},
        {"addon_database_profile_save", plain, "invalid argument: command does not declare a database source"},
        {"addon_database_profile_list", {{"addonId", kId}, {"commandId", kPlain}}, "invalid argument: command does not declare a database source"},
        {"addon_database_profile_save", target({{"input", postgres("db.example.com")}}), "…"},
        {"addon_database_profile_list", {{"addonId", "acme.missing"}, {"commandId", kCommand}},
         "invalid argument: add-on acme.missing is not registered"},
    };
    for (const auto& c : cases) {
        const std::string text = failure(c.command, c.args);
        // The view makes this a comparison of text; two const char* would compare their addresses.
        if (std::string_view(c.text) == "…")
            EXPECT_FALSE(text.empty()) << c.command << " " << c.args.dump();
        else
            EXPECT_EQ(text, c.text) << c.command << " " << c.args.dump();
    }
    // None of them changed what is stored.
    const auto list = ok("addon_database_profile_list", target());
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(list.size(), 2u);
    // "local" was saved second but is listed first, so the list does not follow the order of
    // saving.
    EXPECT_EQ(list[0]["name"], "local");
    // The host is still the one saved at the start, so the refused profile on db.example.com left
    // "main" alone.
    EXPECT_EQ(list[1]["host"], "127.0.0.1");

    // Without the approved secret capability no password is stored.
    ok("addon_registry_set_permissions",
       {{"addonId", kId}, {"approvedCapabilities", {"database.connect", "evidence.write", "network.domain", "workspace.read"}}});
    // The add-on is turned on here so that the refusal below can only be about the approval, not
    // about a disabled add-on.
    ok("addon_registry_set_enabled", {{"addonId", kId}, {"enabled", true}});
    const auto refused = failure("addon_database_password_set", target({{"profileName", "main"}, {"password", "x"}}));
    EXPECT_EQ(refused, "invalid argument: This extension cannot use database secret access: capability has not been approved.");
    // Every earlier attempt to store a password in this test was refused too, so the vault must
    // still have no entry for "main".
    EXPECT_FALSE(in_vault());
}

TEST_F(WorkbenchCommands, HttpSecretsLiveInTheVaultAndGoWithTheirNames) {
    // The vault key joins the add-on's id, the environment and the secret's name, as in
    // acme.tools/staging/TOKEN.
    auto http_secret = [](const std::string& environment, const std::string& name) {
        return credentials::vault_exists("extension-http", kId + "/" + environment + "/" + name);
    };
    // An environment declares the names of its secrets only; their values arrive by a separate
    // command.
    const Json staging = {{"name", "staging"}, {"variables", {{"BASE", "https://api.example.com"}}},
                          {"secretNames", {"TOKEN", "KEY"}}};
    auto saved = ok("addon_http_environment_save", target({{"input", staging}}));
    // The names were given as TOKEN, KEY and come back as KEY, TOKEN. The index 1 used below
    // therefore means TOKEN.
    EXPECT_EQ(saved.dump(),
              R"({"name":"staging","variables":{"BASE":"https://api.example.com"},)"
              R"("secrets":[{"name":"KEY","configured":false},{"name":"TOKEN","configured":false}]})");
    for (const char* name : {"TOKEN", "KEY"})
        ok("addon_http_secret_set", target({{"environmentName", "staging"}, {"secretName", name}, {"value", "v-1"}}));
    EXPECT_EQ(ok("addon_http_environment_list", target())[0]["secrets"][1]["configured"], true);

    // Dropping a declared name erases its value; the name kept keeps its value.
    Json fewer = staging;
    fewer["secretNames"] = {"TOKEN"};
    saved = ok("addon_http_environment_save", target({{"input", fewer}}));
    EXPECT_EQ(saved["secrets"].dump(), R"([{"name":"TOKEN","configured":true}])");
    EXPECT_FALSE(http_secret("staging", "KEY"));
    EXPECT_TRUE(http_secret("staging", "TOKEN"));

    Json crlf = staging;
    // In an HTTP request a carriage return and line feed end a header line, so such a value could
    // add a header of its own. The same rule is checked for a secret value in the table below.
    crlf["variables"]["BASE"] = "https://api.example.com\r\nX-Evil: 1";
    // The table relies on the save above: KEY is no longer declared and has no value, while TOKEN
    // has both. Setting KEY therefore fails on the declaration, and removing it finds nothing.
    const struct {
        const char* command;
        Json args;
        const char* text;
    } cases[] = {
        {"addon_http_secret_set", target({{"environmentName", "staging"}, {"secretName", "KEY"}, {"value", "x"}}),
         "invalid argument: Declare the secret name in the environment before storing its value."},
        {"addon_http_secret_set", target({{"environmentName", "staging"}, {"secretName", "TOKEN"}, {"value", "a\r\nX-Evil: 1"}}),
         "invalid argument: HTTP secret values cannot hold a carriage return or a line feed."},
        {"addon_http_secret_set", target({{"environmentName", "none"}, {"secretName", "TOKEN"}, {"value", "x"}}),
         "invalid argument: HTTP environment was not found."},
        {"addon_http_secret_remove", target({{"environmentName", "staging"}, {"secretName", "KEY"}}),
         "invalid argument: HTTP secret was not found."},
        {"addon_http_environment_delete", target({{"environmentName", "none"}}), "invalid argument: HTTP environment was not found."},
        {"addon_http_environment_list", {{"addonId", kId}, {"commandId", kPlain}},
         "invalid argument: command does not declare an HTTP source"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.command, c.args), c.text) << c.command << " " << c.args.dump();
    EXPECT_FALSE(failure("addon_http_environment_save", target({{"input", crlf}})).empty());
    // The refused save left the stored variable as it was.
    EXPECT_EQ(ok("addon_http_environment_list", target())[0]["variables"]["BASE"], "https://api.example.com");

    ok("addon_http_secret_remove", target({{"environmentName", "staging"}, {"secretName", "TOKEN"}}));
    EXPECT_FALSE(http_secret("staging", "TOKEN"));
    // Removing the value kept the name declared, so a new value is accepted without saving the
    // environment again. It also gives the deletion below something to erase.
    ok("addon_http_secret_set", target({{"environmentName", "staging"}, {"secretName", "TOKEN"}, {"value", "v-2"}}));
    EXPECT_EQ(ok("addon_http_environment_delete", target({{"environmentName", "staging"}})), nullptr);
    EXPECT_FALSE(http_secret("staging", "TOKEN"));
    EXPECT_EQ(ok("addon_http_environment_list", target()), Json::array());
}

// Both removal commands erase every secret the add-on's profiles and environments name and its
// state folder; a package installed again under the same id finds none of it.
TEST_F(WorkbenchCommands, RemovalLeavesNoSecretForTheSameIdInstalledAgain) {
    // Kind and scope of every secret the loop stores, in the form the vault is asked for them.
    const std::vector<std::pair<std::string, std::string>> items = {{"extension-http", kId + "/staging/TOKEN"},
                                                                    {"extension-http", kId + "/staging/KEY"},
                                                                    {"extension-database", kId + "/main/password"}};
    const std::filesystem::path state = root / "extension-state" / kId;
    // Both rounds run on the same fixture. The second starts with the freshly installed add-on and
    // the environment and profile that the first saved at its end, and saving them again brings
    // back KEY and the full starting state.
    for (const char* removal : {"addon_package_uninstall", "addon_registry_remove"}) {
        SCOPED_TRACE(removal);
        ok("addon_http_environment_save",
           target({{"input", {{"name", "staging"}, {"variables", Json::object()}, {"secretNames", {"TOKEN", "KEY"}}}}}));
        for (const char* name : {"TOKEN", "KEY"})
            ok("addon_http_secret_set", target({{"environmentName", "staging"}, {"secretName", name}, {"value", "v-1"}}));
        save(postgres());
        set_password();
        // These stop the test at once: if a secret or the folder had never existed, finding it
        // absent after the removal would prove nothing. The checks after the removal use EXPECT,
        // so that everything left behind is reported.
        for (const auto& [kind, scope] : items) ASSERT_TRUE(credentials::vault_exists(kind, scope)) << scope;
        ASSERT_TRUE(std::filesystem::exists(state));

        EXPECT_EQ(ok(removal, {{"addonId", kId}})["removedAddonId"], kId);
        for (const auto& [kind, scope] : items) EXPECT_FALSE(credentials::vault_exists(kind, scope)) << scope;
        EXPECT_FALSE(std::filesystem::exists(state));

        // The same package under the same id, so the vault keys and the state folder would have
        // the same names as before and anything left over would show up.
        install_enabled(package, kId, approved);
        EXPECT_EQ(ok("addon_http_environment_list", target()), Json::array());
        EXPECT_EQ(ok("addon_database_profile_list", target()), Json::array());
        // Declared again, the names have no value behind them.
        const auto again = ok("addon_http_environment_save",
                              target({{"input", {{"name", "staging"}, {"variables", Json::object()}, {"secretNames", {"TOKEN"}}}}}));
        EXPECT_EQ(again["secrets"].dump(), R"([{"name":"TOKEN","configured":false}])");
        // A password still lying under acme.tools/main/password would make this true, since the
        // profile has the same name and connection as before.
        EXPECT_EQ(save(postgres())["passwordConfigured"], false);
    }
}

}  // namespace
}  // namespace qm::test
