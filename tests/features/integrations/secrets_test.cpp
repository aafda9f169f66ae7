// The secrets providers against one stand-in program under the six tools' names: the argument
// lists, sign-in sentences, the answers a pull gives, refusals that start nothing, and tools that
// hang, die or flood their pipes.
#include <signal.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "features/integrations/secrets/secrets_family.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "test_ca.hpp"

namespace qm::integrations {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One stub program stands in for the six tools and is steered by STUB_ variables. Each test has
// its own folder, so the log of started tools begins empty.
class SecretsTools : public ::testing::Test {
protected:
    SecretsTools() {
        fs::create_directories(bin());
        for (const char* tool : {"aws", "gcloud", "op", "az", "vault", "bw"})
            fs::create_symlink(QM_SECRETS_TOOL_STUB, bin() / tool);
        // PATH holds just the linked stubs, so the machine's own tools cannot be started by
        // accident.
        env_->set("PATH", bin().string()).set("STUB_LOG", log().string());
    }
    fs::path bin() const { return dir_.path() / "bin"; }
    fs::path log() const { return dir_.path() / "argv.log"; }

    // The limits are two seconds, so a stub that hangs fails a test quickly. The environment is
    // shared, so a variable set on env_ after this call still belongs to the same object.
    std::unique_ptr<SecretsProvider> provider(const std::string& id) {
        return secrets_provider_by_id(id, {env_, 2s, 2s});
    }
    // Each run as "tool arg ..." with the stub's input and terminal notes dropped.
    std::vector<std::string> runs() const {
        std::vector<std::string> out;
        std::istringstream in(test::read_file(log()));
        for (std::string line; std::getline(in, line);) {
            // The stub separates arguments with the 0x1f character. Turning it into a blank makes
            // a run readable, and an empty argument then shows up as two blanks in a row.
            for (char& c : line)
                if (c == '\x1f') c = ' ';
            // Searching from the end cuts at the stub's own note even if an argument holds similar
            // text.
            out.push_back(line.substr(0, line.rfind(" stdin-")));
        }
        return out;
    }
    // Folds the three outcomes into one string, so the tables can compare a found secret, a
    // missing one and an error sentence in the same way.
    std::string text(const IntegrationResult<bool>& r) const { return r ? (*r ? "true" : "false") : integration_error_text(r.error()); }

    test::TempDir dir_;
    std::shared_ptr<FixedEnv> env_ = std::make_shared<FixedEnv>();
};

TEST_F(SecretsTools, EachToolGetsItsArguments) {
    // Vault and Bitwarden ask that their variables be set, and an empty value satisfies them.
    // STUB_OUT gives each run a secret to print, so every pull below answers true.
    env_->set("VAULT_ADDR", "").set("BW_SESSION", "").set("QVX_AZURE_KEYVAULT", "kv2").set("STUB_OUT", "s3cret\n");
    // Outer blanks of a locator are trimmed. For gcloud the first # splits off the version, so
    // "a#b#c" asks for version b#c of a, and without a # the version is latest. An Azure locator
    // with a slash names its own vault, kv1, and one without takes kv2 from the variable. A Vault
    // path reads the field called value unless a # names another.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"aws_secrets", " prod/db ", "aws secretsmanager get-secret-value --secret-id prod/db --query SecretString --output text"},
        {"gcp_secrets", "db-pass", "gcloud secrets versions access latest --secret=db-pass"},
        {"gcp_secrets", "db-pass#3", "gcloud secrets versions access 3 --secret=db-pass"},
        {"gcp_secrets", "db-pass#", "gcloud secrets versions access  --secret=db-pass"},
        {"gcp_secrets", "a#b#c", "gcloud secrets versions access b#c --secret=a"},
        {"1password", "  op://v/i/f  ", "op read op://v/i/f"},
        {"azure_keyvault", "kv1/db", "az keyvault secret show --vault-name kv1 --name db --query value -o tsv"},
        {"azure_keyvault", "db", "az keyvault secret show --vault-name kv2 --name db --query value -o tsv"},
        {"azure_keyvault", "kv1/", "az keyvault secret show --vault-name kv1 --name  --query value -o tsv"},
        {"hashicorp_vault", "secret/app", "vault kv get -field=value secret/app"},
        {"hashicorp_vault", "secret/app#token", "vault kv get -field=token secret/app"},
        {"bitwarden", "GitHub", "bw get password GitHub"},
    };
    std::vector<std::string> want;
    for (const auto& [id, locator, argv] : cases) {
        EXPECT_EQ(text(provider(id)->pull(locator)), "true") << id << " " << locator;
        want.push_back(argv);
    }
    // Comparing the whole log shows that each pull started one process, with these arguments and
    // in this order.
    EXPECT_EQ(runs(), want);
    // No input, no terminal.
    EXPECT_NE(test::read_file(log()).find("stdin-empty\x1fno-tty"), std::string::npos);
    // The previous check is met by a single run. This one makes sure that no run at all was left
    // with an open input.
    EXPECT_EQ(test::read_file(log()).find("stdin-open"), std::string::npos);
}

TEST_F(SecretsTools, RefusalsStartNoProcess) {
    // If a tool did start, it would print this and the pull would answer true, so a refusal that
    // came too late would show in the text as well.
    env_->set("STUB_OUT", "s");
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"aws_secrets", "   ", "missing credential: AWS secret id is empty"},
        {"gcp_secrets", "", "missing credential: GCP secret name is empty"},
        {"1password", " \t", "missing credential: 1Password locator is empty"},
        {"azure_keyvault", " ", "missing credential: Azure secret locator is empty"},
        {"hashicorp_vault", " ", "missing credential: Vault path is empty"},
        {"bitwarden", " ", "missing credential: Bitwarden item name is empty"},
        {"1password", "Private/Login/password", "1Password locator must start with op: and two slashes, got 'Private/Login/password'"},
        {"azure_keyvault", "db", "set QVX_AZURE_KEYVAULT or use locator '<vault>/<name>'"},
        {"hashicorp_vault", "secret/app", "missing credential: VAULT_ADDR env var is not set"},
        {"bitwarden", "item",
         "missing credential: Bitwarden CLI is installed but BW_SESSION env var is not set. Run `bw unlock` and "
         "export the BW_SESSION value before launching QVX."},
        {"aws_secrets", "--debug", "this locator part is not allowed: --debug"},
        {"aws_secrets", "FILE://etc/passwd", "this locator part is not allowed: FILE://etc/passwd"},
        {"aws_secrets", "fileb://x", "this locator part is not allowed: fileb://x"},
        {"aws_secrets", "https://evil.test/", "this locator part is not allowed: https://evil.test/"},
        {"gcp_secrets", "name#--log-http", "this locator part is not allowed: --log-http"},
        {"azure_keyvault", "kv/@/etc/passwd", "this locator part is not allowed: @/etc/passwd"},
        {"azure_keyvault", "-x/name", "this locator part is not allowed: -x"},
    };
    for (const auto& [id, locator, message] : cases) EXPECT_EQ(text(provider(id)->pull(locator)), message) << id;
    // With the session variable present, the refusal is about the locator itself and not about
    // signing in.
    env_->set("BW_SESSION", "");
    EXPECT_EQ(text(provider("bitwarden")->pull("--version")), "this locator part is not allowed: --version");
    // An empty log covers all the refusals above, because they share this test's log file.
    EXPECT_TRUE(runs().empty());
}

TEST_F(SecretsTools, OutcomesOfARun) {
    // Both variables are set so that Vault and Bitwarden get past their own checks and the stub
    // really runs.
    env_->set("VAULT_ADDR", "http://127.0.0.1:1").set("BW_SESSION", "x");
    // The stub map holds the variables that shape one run: its output, error text, exit status,
    // signal or amount of output.
    struct Case {
        std::string id;
        std::map<std::string, std::string> stub;
        std::string answer;
    };
    // Output made of white space counts as no secret. A failed run is a plain "not found" unless
    // its error text is a sign-in phrase of that same tool, so Vault printing Bitwarden's phrase
    // still answers false. A run killed by a signal is false even though it was set to print
    // something. The last two rows write 10,485,760 bytes, far more than a pipe holds, so the tool
    // could not finish if nobody read its output.
    const std::vector<Case> cases = {
        {"aws_secrets", {{"STUB_OUT", "\n"}}, "false"},
        {"aws_secrets", {{"STUB_OUT", " \t\f\r\n"}}, "false"},
        {"aws_secrets", {{"STUB_EXIT", "1"}, {"STUB_ERR", "ResourceNotFoundException"}}, "false"},
        {"aws_secrets", {{"STUB_EXIT", "253"}, {"STUB_ERR", "Unable to locate credentials. You can configure"}},
         "missing credential: AWS CLI cannot find credentials. Run `aws configure` or set AWS_PROFILE."},
        {"gcp_secrets", {{"STUB_EXIT", "1"}, {"STUB_ERR", "ERROR: Reauthentication required."}},
         "missing credential: gcloud is not authenticated. Run `gcloud auth login`."},
        {"1password", {{"STUB_EXIT", "1"}, {"STUB_ERR", "[ERROR] You are not currently signed in."}},
         "missing credential: 1Password CLI is installed but not signed in. Run `op signin` in a terminal."},
        {"azure_keyvault", {{"STUB_EXIT", "1"}, {"STUB_ERR", "Please run 'az login' to setup account."}},
         "missing credential: Azure CLI is not signed in. Run `az login`."},
        {"bitwarden", {{"STUB_EXIT", "1"}, {"STUB_ERR", "Vault is locked."}},
         "missing credential: Bitwarden vault is locked. Run `bw unlock` and export BW_SESSION."},
        {"hashicorp_vault", {{"STUB_EXIT", "2"}, {"STUB_ERR", "not logged in, Vault is locked"}}, "false"},
        {"1password", {{"STUB_SIGNAL", std::to_string(SIGKILL)}, {"STUB_OUT", "s"}}, "false"},
        {"aws_secrets", {{"STUB_BIG", std::to_string(10 << 20)}}, "true"},
        {"bitwarden", {{"STUB_BIG", std::to_string(10 << 20)}, {"STUB_EXIT", "1"}}, "false"},
    };
    // Each locator is well formed for its tool, so the answer depends on the run and not on a
    // refusal.
    const std::map<std::string, std::string> locators = {{"aws_secrets", "id"}, {"gcp_secrets", "n"},
                                                         {"1password", "op://v/i/f"}, {"azure_keyvault", "kv/n"},
                                                         {"hashicorp_vault", "p"}, {"bitwarden", "i"}};
    for (const Case& c : cases) {
        // The variables are copied for each row. Setting them on env_ would carry one row's exit
        // status or signal into the next.
        FixedEnv env = *env_;
        for (const auto& [k, v] : c.stub) env.set(k, v);
        auto p = secrets_provider_by_id(c.id, {std::make_shared<FixedEnv>(env), 2s, 5s});
        EXPECT_EQ(text(p->pull(locators.at(c.id))), c.answer) << c.id;
    }
}

// The real AWS tool in a namespace of its own (loopback only), where the Secrets Manager host is
// 127.0.0.1 and a fake of the service answers over TLS: its version probe passes; without
// credentials a pull asks the user to sign in; with them one secret resolves and another is not
// found.
TEST_F(SecretsTools, TheRealAwsTool) {
    // The test needs the real tool and Python for the fake service, and below that the right to
    // create namespaces. Where one is missing it is skipped, not failed.
    if (!fs::exists("/usr/bin/aws") || !fs::exists("/usr/bin/python3")) GTEST_SKIP() << "awscli is not installed";
    if (test::run_command({"unshare", "-rnm", "true"}).exit_code != 0) GTEST_SKIP() << "no user namespaces here";
    const std::string host = "secretsmanager.us-east-1.amazonaws.com";
    // The certificate is issued for the service's real host name by a test authority, so the
    // tool's own TLS check passes once it is told to trust that authority.
    test::TestCa ca;
    ca.write_pem(dir_.path() / "ca.pem");
    test::write_pem_files(ca.issue({host}), dir_.path() / "server.crt", dir_.path() / "server.key");
    test::write_file(dir_.path() / "hosts", "127.0.0.1 localhost " + host + "\n");
    // The link goes first, so that the script becomes a file of its own and is not written to the
    // stub the link points at.
    fs::remove(bin() / "aws");
    // The script changes /etc/hosts and the loopback device inside new namespaces, so the machine
    // keeps its own. It starts the fake and waits for its ready file for about 10 seconds (some
    // 200 rounds of 0.05), which fits within the 30 second limit. The tool's exit status is saved
    // before the fake is killed, since the provider judges the run by it. The extra sh before the
    // arguments fills $0, so that the first real argument is not lost.
    test::write_file(bin() / "aws", R"(#!/bin/sh
exec unshare -rnm /bin/sh -c '
mount --bind "$QM_HOSTS" /etc/hosts || exit 90
ip link set lo up || exit 91
READY_FILE=$(mktemp -u)
export READY_FILE
/usr/bin/python3 "$QM_FAKE" & fake=$!
i=0
until [ -e "$READY_FILE" ] || [ $i -gt 200 ]; do i=$((i+1)); sleep 0.05; done
/usr/bin/aws "$@"; rc=$?
kill $fake
exit $rc' sh "$@"
)");
    fs::permissions(bin() / "aws", fs::perms::owner_all);
    // A new environment leaves out the stub's variables and PATH.
    auto env = std::make_shared<FixedEnv>();
    // The wrapper's folder comes first in PATH, so it is found before /usr/bin/aws. The
    // configuration and credentials paths point to a file that does not exist and the metadata
    // lookup is off, so the tool cannot pick up credentials from the machine.
    env->set("PATH", bin().string() + ":/usr/bin:/bin:/usr/sbin:/sbin")
        .set("HOME", (dir_.path() / "home").string())
        .set("TMPDIR", dir_.path().string())
        .set("QM_HOSTS", (dir_.path() / "hosts").string())
        .set("QM_FAKE", (test::source_dir() / "tests/features/integrations/secrets_manager_fake.py").string())
        .set("CERT_FILE", (dir_.path() / "server.crt").string())
        .set("KEY_FILE", (dir_.path() / "server.key").string())
        .set("SECRET_VALUE", "s3cret")
        .set("AWS_CA_BUNDLE", (dir_.path() / "ca.pem").string())
        .set("AWS_EC2_METADATA_DISABLED", "true")
        .set("AWS_DEFAULT_REGION", "us-east-1")
        .set("AWS_CONFIG_FILE", (dir_.path() / "none").string())
        .set("AWS_SHARED_CREDENTIALS_FILE", (dir_.path() / "none").string());
    // A provider is built for each call over the same environment, so the credentials set further
    // down reach the later pulls. The long limit leaves room for the namespace, the fake and the
    // tool to start.
    auto aws = [&] { return secrets_provider_by_id("aws_secrets", {env, 30s, 30s}); };
    EXPECT_TRUE(aws()->check());
    EXPECT_EQ(text(aws()->pull("prod/db")),
              "missing credential: AWS CLI cannot find credentials. Run `aws configure` or set AWS_PROFILE.");
    // Until here the variables held no credentials, which is what the pull above relies on.
    env->set("AWS_ACCESS_KEY_ID", "AKIDTEST").set("AWS_SECRET_ACCESS_KEY", "test-secret");
    EXPECT_EQ(text(aws()->pull("prod/db")), "true");
    // The tool fails for a name the service does not hold, and that is answered as not found, not
    // as an error.
    EXPECT_EQ(text(aws()->pull("prod/other")), "false");
}

// The real Azure tool, without network: its version probe passes (the update check it cannot make
// only warns).
TEST_F(SecretsTools, TheRealAzureToolRuns) {
    // Skipped where the tool or the right to create a namespace is missing, as for the AWS tool.
    if (!fs::exists("/usr/bin/az")) GTEST_SKIP() << "azure-cli is not installed";
    if (test::run_command({"unshare", "-rn", "true"}).exit_code != 0) GTEST_SKIP() << "no user namespaces here";
    // The link to the stub is removed before a script takes its name.
    fs::remove(bin() / "az");
    // The tool runs in a network namespace without a working interface, so nothing it tries to
    // reach can answer. Using exec hands its exit status straight back to the probe.
    test::write_file(bin() / "az", "#!/bin/sh\nexec unshare -rn /usr/bin/az \"$@\"\n");
    fs::permissions(bin() / "az", fs::perms::owner_all);
    auto env = std::make_shared<FixedEnv>();
    // HOME and the Azure configuration folder lie in the temporary folder, so the probe does not
    // touch the sign-in of whoever runs the tests.
    env->set("PATH", bin().string() + ":/usr/bin:/bin")
        .set("HOME", (dir_.path() / "home").string())
        .set("AZURE_CONFIG_DIR", (dir_.path() / "home" / ".azure").string());
    EXPECT_TRUE(secrets_provider_by_id("azure_keyvault", {env, 30s, 30s})->check());
}

TEST_F(SecretsTools, AToolThatDoesNotAnswerIsStopped) {
    // The stub would sleep for 30 seconds, far beyond the limits of 200 and 300 milliseconds given
    // next.
    env_->set("STUB_SLEEP_MS", "30000");
    auto p = secrets_provider_by_id("1password", {env_, 200ms, 300ms});
    // The message gives whole seconds, so a limit below one second reads as 0.
    EXPECT_EQ(text(p->pull("op://v/i/f")), "op did not answer within 0 s");
    EXPECT_FALSE(p->check());
}

TEST_F(SecretsTools, ASlowToolIsStillInstalledUnderTheDefaultLimit) {
    // A tool that takes seven seconds to print its version (a cold Python start on a busy
    // machine) is installed, with the limit every command uses.
    env_->set("STUB_SLEEP_MS", "7000");
    // The environment is the one member set here, so the time limits are the type's defaults. The
    // test fails if the one for checks drops to seven seconds or less.
    SecretsContext defaults;
    defaults.env = env_;
    EXPECT_TRUE(secrets_provider_by_id("aws_secrets", defaults)->check());
}

// The family's checks give one result per provider, and six are expected each time.
TEST_F(SecretsTools, ChecksAndMissingTools) {
    const auto family = secrets_family({env_, 2s, 2s});
    EXPECT_EQ(secrets_family_checks(family), std::vector<bool>(6, true));
    // A copy is changed so that env_ stays usable for the barrier run below. A tool that starts
    // but exits with 3 on its version probe counts as not installed.
    auto failing = std::make_shared<FixedEnv>(*env_);
    failing->set("STUB_VERSION_EXIT", "3");
    EXPECT_EQ(secrets_family_checks(secrets_family({failing, 2s, 2s})), std::vector<bool>(6, false));

    // Each probe waits for all six to have started: they pass only when they run side by side.
    fs::create_directories(dir_.path() / "barrier");
    // Probes run one after another would leave the first waiting for five that have not started,
    // until its 20 second limit ran out and it came back false.
    auto together = std::make_shared<FixedEnv>(*env_);
    together->set("STUB_BARRIER", (dir_.path() / "barrier").string() + ":6");
    EXPECT_EQ(secrets_family_checks(secrets_family({together, 20s, 20s})), std::vector<bool>(6, true));

    auto empty = std::make_shared<FixedEnv>();
    fs::create_directories(dir_.path() / "empty");
    // PATH names a folder with nothing in it. The Vault and Bitwarden variables are set, since
    // otherwise those two would stop at their own sentences and not report the missing tool.
    empty->set("PATH", (dir_.path() / "empty").string()).set("VAULT_ADDR", "").set("BW_SESSION", "");
    const std::map<std::string, std::string> locators = {{"aws_secrets", "id"},    {"gcp_secrets", "n"},
                                                         {"1password", "op://v"},  {"azure_keyvault", "kv/n"},
                                                         {"hashicorp_vault", "p"}, {"bitwarden", "i"}};
    for (const auto& p : secrets_family({empty, 2s, 2s})) {
        EXPECT_FALSE(p->check()) << p->id();
        // The error names the program to install and not the provider id, so gcp_secrets must
        // speak of gcloud.
        static const std::map<std::string, std::string> program = {{"aws_secrets", "aws"},   {"gcp_secrets", "gcloud"},
                                                                   {"1password", "op"},      {"azure_keyvault", "az"},
                                                                   {"hashicorp_vault", "vault"}, {"bitwarden", "bw"}};
        EXPECT_EQ(text(p->pull(locators.at(std::string(p->id())))),
                  "CLI '" + program.at(std::string(p->id())) + "' not installed or not on PATH");
    }
}

}  // namespace
}  // namespace qm::integrations
