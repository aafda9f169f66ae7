#pragma once
// Which Git credential helper holds the user's secrets: only one that keeps them in the
// desktop's encrypted keyring (the libsecret helper, or the gh tool's helper), chosen afresh
// from the user's Git configuration on every call. Git's helper folder (`git --exec-path`) is
// asked for once in a process for each git and exec path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::credentials {

// The sentence appended to credential errors that the user can only mend by setting a helper up.
inline constexpr std::string_view CREDENTIAL_SETUP_HINT =
    "Configure Git Credential Manager on Windows, osxkeychain on macOS, or libsecret on Linux, then "
    "retry. Local repository browsing remains available.";

// The copy of our libsecret helper installed with the program.
inline constexpr std::string_view INSTALLED_CREDENTIAL_HELPER = "/usr/libexec/quillmoor/git-credential-libsecret";
// Its file name, also looked for beside the running program (a build folder holds both).
inline constexpr std::string_view CREDENTIAL_HELPER_FILE = "git-credential-libsecret";

// Said after the setup hint when the libsecret helper is found nowhere: how to mend it on Linux.
inline constexpr std::string_view LINUX_HELPER_HINT =
    "On Linux: put Git's libsecret helper (git-credential-libsecret) on PATH, or the copy built with "
    "Quillmoor at /usr/libexec/quillmoor/git-credential-libsecret (scripts/run.sh installs it there) or "
    "beside the quillmoor program.";

struct CredentialBackend {
    // `git <subcommand> OP`.
    struct GitSubcommand {
        std::string subcommand;
        bool operator==(const GitSubcommand&) const = default;
    };
    // `<path> OP`.
    struct HelperPath {
        std::string path;
        bool operator==(const HelperPath&) const = default;
    };
    // `<program> <args...> OP`.
    struct HelperCommand {
        std::string program;
        std::vector<std::string> args;
        bool operator==(const HelperCommand&) const = default;
    };

    // The helper value as accepted (quotes removed; the whole "!..." value for a HelperCommand).
    std::string label;
    std::variant<GitSubcommand, HelperPath, HelperCommand> launch;

    bool operator==(const CredentialBackend&) const = default;
};

// The helper for a key URL (or remote URL), read from `git config --get-urlmatch` in
// `working_dir` (when it exists) and checked to exist on this machine. Throws AppError Other.
CredentialBackend resolve_credential_backend(std::string_view key_url,
                                             const std::optional<std::filesystem::path>& working_dir);

// Vets one configured `credential.helper` value: the backend it names, or nothing when it is not
// a keyring helper (plaintext store, memory cache, shell command, another system's helper).
// Pure text work.
std::optional<CredentialBackend> vet_credential_helper(std::string_view value);

// The helper's short name: "libsecret" for libsecret, git-credential-libsecret and
// /usr/lib/git-core/git-credential-libsecret; "gh" for the gh form. Letter case is kept.
std::string credential_helper_name(const CredentialBackend& backend);

namespace detail {
// resolve_credential_backend with the copies that stand in for a missing libsecret helper given,
// in the order they are tried (the installed one, then the one beside the program; tests point
// them elsewhere).
CredentialBackend resolve_credential_backend(std::string_view key_url,
                                             const std::optional<std::filesystem::path>& working_dir,
                                             const std::vector<std::filesystem::path>& stand_ins);
}  // namespace detail

}  // namespace qm::credentials
