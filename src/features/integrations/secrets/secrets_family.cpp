/*
 * Answers whether a secret locator resolves by running the secret manager's own command-line tool
 * and reducing the outcome to yes, no or an error. The kTools table holds what differs between the
 * tools, and one provider class does the rest for whichever row it is given. A pull trims the
 * locator, has the row's function turn it into arguments, runs the tool under a time limit and
 * sorts the outcome. The argument functions refuse bad locator parts before a tool is started.
 */
#include "features/integrations/secrets/secrets_family.hpp"

#include <cerrno>
#include <array>
#include <future>
#include <initializer_list>

#include <fmt/format.h>

#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::integrations {
namespace {

using Args = IntegrationResult<std::vector<std::string>>;

struct Tool {
    std::string_view id;
    std::string_view label;
    std::string_view program;
    std::string_view empty_sentence;
    // Error-output phrases that mean the tool wants a sign-in; none: a failure is just false.
    std::array<std::string_view, 2> sign_in_signs;
    std::string_view sign_in_sentence;
    // The pull's arguments from the trimmed locator (the environment checks included).
    Args (*arguments)(const std::string& locator, const IntegrationEnv& env);
};

std::unexpected<IntegrationError> not_allowed(std::string_view part) {
    return std::unexpected(IntegrationError::msg(fmt::format("this locator part is not allowed: {}", part)));
}

// A part that stands as an argument of its own and begins with "-" would be read as an option.
std::optional<std::unexpected<IntegrationError>> refuse_option(std::initializer_list<std::string_view> parts) {
    // Only the first character counts: "my-key" passes and "-key" is refused. An empty part
    // passes, and the first offending part is the one reported.
    for (std::string_view part : parts)
        if (part.starts_with('-')) return not_allowed(part);
    return std::nullopt;
}

// Cuts at the first separator only. With '#' and "latest", "db#3" gives "db" and "3", "db" gives
// "db" and "latest", and "a#b#c" gives "a" and "b#c". The default stands in only when there is no
// separator, so "db#" gives an empty second part.
std::pair<std::string, std::string> split_at(const std::string& text, char sep, std::string_view missing_second) {
    const std::size_t at = text.find(sep);
    if (at == std::string::npos) return {text, std::string(missing_second)};
    return {text.substr(0, at), text.substr(at + 1)};
}

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

Args aws_args(const std::string& id, const IntegrationEnv&) {
    if (auto refused = refuse_option({id})) return *refused;
    // The tool reads a value of these forms from a file or a web address instead of taking it.
    for (std::string_view scheme : {"file://", "fileb://", "http://", "https://"})
        if (starts_with_ascii_ci(id, scheme)) return not_allowed(id);
    return std::vector<std::string>{"secretsmanager", "get-secret-value", "--secret-id", id, "--query",
                                    "SecretString", "--output", "text"};
}

Args gcloud_args(const std::string& locator, const IntegrationEnv&) {
    auto [name, version] = split_at(locator, '#', "latest");
    if (auto refused = refuse_option({name, version})) return *refused;
    // The version is an argument of its own, while the name is joined to its option: "db#3" ends
    // as "access", "3", "--secret=db".
    return std::vector<std::string>{"secrets", "versions", "access", version, "--secret=" + name};
}

Args op_args(const std::string& locator, const IntegrationEnv&) {
    // Said without the scheme's own spelling, which the error sanitiser would replace.
    if (!locator.starts_with("op://"))
        return std::unexpected(IntegrationError::msg(
            fmt::format("1Password locator must start with op: and two slashes, got '{}'", locator)));
    // No option check is needed here, because a locator that passed the prefix test cannot begin
    // with "-".
    return std::vector<std::string>{"read", locator};
}

Args az_args(const std::string& locator, const IntegrationEnv& env) {
    std::string vault;
    std::string name;
    // "prod/db" means vault "prod" and secret "db". Without a slash the whole locator is the
    // secret's name and the vault comes from the environment.
    if (const std::size_t at = locator.find('/'); at != std::string::npos) {
        vault = locator.substr(0, at);
        name = locator.substr(at + 1);
    } else {
        auto configured = env.text("QVX_AZURE_KEYVAULT");
        if (!configured) return std::unexpected(IntegrationError::msg("set QVX_AZURE_KEYVAULT or use locator '<vault>/<name>'"));
        vault = std::move(*configured);
        name = locator;
    }
    // Placed after both branches so that a vault name from the environment is checked like a typed
    // one.
    if (auto refused = refuse_option({vault, name})) return *refused;
    // The tool reads an argument beginning "@" from the file it names.
    for (std::string_view part : {std::string_view(vault), std::string_view(name)})
        if (part.starts_with('@')) return not_allowed(part);
    return std::vector<std::string>{"keyvault", "secret", "show", "--vault-name", vault, "--name", name,
                                    "--query", "value", "-o", "tsv"};
}

Args vault_args(const std::string& locator, const IntegrationEnv& env) {
    // "secret/app#password" asks for the field "password" at "secret/app"; without "#" the field
    // is "value".
    auto [path, field] = split_at(locator, '#', "value");
    if (auto refused = refuse_option({path, field})) return *refused;
    if (!env.get("VAULT_ADDR")) return std::unexpected(IntegrationError::missing_credential("VAULT_ADDR env var is not set"));
    return std::vector<std::string>{"kv", "get", "-field=" + field, path};
}

Args bw_args(const std::string& item, const IntegrationEnv& env) {
    if (auto refused = refuse_option({item})) return *refused;
    if (!env.get("BW_SESSION"))
        return std::unexpected(IntegrationError::missing_credential(
            "Bitwarden CLI is installed but BW_SESSION env var is not set. Run `bw unlock` and export the BW_SESSION "
            "value before launching QVX."));
    return std::vector<std::string>{"get", "password", item};
}

// The row order is the order of secrets_family and so of the flags from secrets_family_checks. A
// sign must appear in the error output exactly, upper and lower case included.
constexpr Tool kTools[] = {
    {"1password", "1Password CLI", "op", "1Password locator is empty", {"You are not currently signed in"},
     "1Password CLI is installed but not signed in. Run `op signin` in a terminal.", op_args},
    {"bitwarden", "Bitwarden CLI", "bw", "Bitwarden item name is empty", {"Vault is locked", "session key"},
     "Bitwarden vault is locked. Run `bw unlock` and export BW_SESSION.", bw_args},
    {"hashicorp_vault", "HashiCorp Vault", "vault", "Vault path is empty", {}, "", vault_args},
    {"aws_secrets", "AWS Secrets Manager", "aws", "AWS secret id is empty", {"Unable to locate credentials"},
     "AWS CLI cannot find credentials. Run `aws configure` or set AWS_PROFILE.", aws_args},
    {"gcp_secrets", "Google Cloud Secret Manager", "gcloud", "GCP secret name is empty",
     {"not authenticated", "Reauthentication required"}, "gcloud is not authenticated. Run `gcloud auth login`.",
     gcloud_args},
    {"azure_keyvault", "Azure Key Vault", "az", "Azure secret locator is empty",
     {"not logged in", "Please run 'az login'"}, "Azure CLI is not signed in. Run `az login`.", az_args},
};

bool ascii_blank(std::string_view text) { return text.find_first_not_of(" \t\n\f\r") == std::string_view::npos; }

class ToolSecretsProvider final : public SecretsProvider {
public:
    ToolSecretsProvider(const Tool& tool, SecretsContext context) : tool_(tool), c_(std::move(context)) {}
    std::string_view id() const override { return tool_.id; }
    std::string_view label() const override { return tool_.label; }

    bool check() const override {
        auto out = run({"--version"}, c_.check_limit);
        return out && !out->timed_out && out->success();
    }

    // False means the tool ran but printed a blank secret, or failed without a known sign-in
    // phrase. A missing locator or credential, a tool that cannot be run and a timeout come back
    // as errors instead.
    IntegrationResult<bool> pull(std::string locator) const override {
        const std::string trimmed(utf8::trim_white_space(locator));
        if (trimmed.empty()) return std::unexpected(IntegrationError::missing_credential(std::string(tool_.empty_sentence)));
        auto args = tool_.arguments(trimmed, *c_.env);
        if (!args) return std::unexpected(std::move(args.error()));
        auto out = run(std::move(*args), c_.pull_limit);
        const std::string program(tool_.program);
        if (!out) {
            // Only a failure to start with ENOENT means the tool is not installed; other failures
            // get the general message below.
            if (out.error().stage == process::Error::Stage::Start && out.error().code == ENOENT)
                return std::unexpected(IntegrationError::cli_not_installed(program));
            return std::unexpected(IntegrationError::msg(
                fmt::format("{} spawn failed: {}", program, process::error_kind_text(out.error().code))));
        }
        // The message gives the limit in whole seconds, rounded down: 1500 ms reads as 1 s.
        if (out->timed_out)
            return std::unexpected(IntegrationError::msg(
                fmt::format("{} did not answer within {} s", program,
                            std::chrono::duration_cast<std::chrono::seconds>(c_.pull_limit).count())));
        if (out->success()) {
            // Must be worked out before forget() empties the output, or every pull would answer
            // false.
            const bool resolved = !ascii_blank(out->out);
            forget(*out);
            return resolved;
        }
        const std::string err = utf8::lossy(out->err);
        forget(*out);
        // Rows with fewer than two signs leave empty views in the array. A search for an empty
        // string succeeds at position 0, so without the empty test every failure of such a tool
        // would be reported as a missing sign-in.
        for (std::string_view sign : tool_.sign_in_signs)
            if (!sign.empty() && err.find(sign) != std::string::npos)
                return std::unexpected(IntegrationError::missing_credential(std::string(tool_.sign_in_sentence)));
        return false;
    }

private:
    // The tool gets no input and no terminal (its own session), so it can never sit waiting on
    // a prompt, and the program's environment as it stands.
    std::expected<process::Output, process::Error> run(std::vector<std::string> args,
                                                       std::chrono::milliseconds limit) const {
        process::Command command;
        command.program = std::string(tool_.program);
        command.args = std::move(args);
        command.input = std::string();
        command.timeout = limit;
        command.end_group_with_child = true;
        c_.env->give_to(command);
        return process::run(command);
    }

    // The captured secret is not kept past the answer.
    static void forget(process::Output& out) {
        // The zeros go in before clear(), which by itself only resets the length and need not
        // touch the old characters.
        std::fill(out.out.begin(), out.out.end(), '\0');
        out.out.clear();
        out.out.shrink_to_fit();
    }

    // Refers to a row of kTools, which lives as long as the program, so a provider may outlive the
    // call that made it.
    const Tool& tool_;
    SecretsContext c_;
};

}  // namespace

std::vector<std::unique_ptr<SecretsProvider>> secrets_family(SecretsContext context) {
    std::vector<std::unique_ptr<SecretsProvider>> family;
    for (const Tool& tool : kTools) family.push_back(std::make_unique<ToolSecretsProvider>(tool, context));
    return family;
}

// Ids are compared exactly, and an unknown one gives null, which the caller must test for. The
// context can be moved inside the loop because the function returns in the same statement.
std::unique_ptr<SecretsProvider> secrets_provider_by_id(std::string_view id, SecretsContext context) {
    for (const Tool& tool : kTools)
        if (tool.id == id) return std::make_unique<ToolSecretsProvider>(tool, std::move(context));
    return nullptr;
}

std::vector<bool> secrets_family_checks(const std::vector<std::unique_ptr<SecretsProvider>>& family) {
    // launch::async gives each probe its own thread; the default policy could put the work off
    // until get() and run the tools one after another. Six tools that hang thus cost about one
    // check_limit, 10 s by default, rather than 60 s.
    std::vector<std::future<bool>> probes;
    for (const auto& provider : family)
        probes.push_back(std::async(std::launch::async, [&provider] { return provider->check(); }));
    std::vector<bool> installed;
    // Results are collected in launch order, so a flag lands at its provider's index whichever
    // tool answers first.
    for (auto& probe : probes) installed.push_back(probe.get());
    return installed;
}

}  // namespace qm::integrations
