#include "git/identity.hpp"

#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include "git/libgit2.hpp"
#include "git/runner.hpp"

namespace qm::git {
namespace {

std::optional<std::string> setting(git_repository* repo, const char* key) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    git_buf value = GIT_BUF_INIT;
    if (git_config_get_string_buf(&value, config.get(), key) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    std::string text(value.ptr, value.size);
    git_buf_dispose(&value);
    return text;
}

// The host's name with a domain, as git makes up an address from it: the name itself where it
// holds a dot, else the resolver's canonical name where that does, else the name and ".(none)".
std::string host_with_domain() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return "(none)";
    std::string name = host;
    if (name.find('.') != std::string::npos) return name;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0) {
        const std::string canonical = found->ai_canonname ? found->ai_canonname : "";
        freeaddrinfo(found);
        if (canonical.find('.') != std::string::npos) return canonical;
    }
    return name + ".(none)";
}

// What git names where nothing is set: the account's full name (its first field, `&` standing
// for the login capitalised) or its login, and login@host.
std::pair<std::string, std::string> account_identity() {
    const passwd* pw = getpwuid(getuid());
    if (!pw) return {"unknown", "unknown@" + host_with_domain()};
    const std::string login = pw->pw_name ? pw->pw_name : "";
    std::string name;
    for (const char* c = pw->pw_gecos ? pw->pw_gecos : ""; *c && *c != ','; ++c) {
        if (*c != '&') {
            name += *c;
        } else if (!login.empty()) {
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(login[0])));
            name += login.substr(1);
        }
    }
    if (name.empty()) name = login;
    return {name, login + "@" + host_with_domain()};
}

}  // namespace

void log_refs_as_git_would(git_repository* repo) {
    const char* workdir = git_repository_workdir(repo);
    std::string name, email;
    // git's own reading, where it can name a committer: its environment, settings and includes.
    const GitOutput said = run_git(workdir ? workdir : git_repository_path(repo), {"var", "GIT_COMMITTER_IDENT"});
    const std::string& line = said.stdout;
    const std::size_t open = line.find(" <"), close = line.rfind("> ");
    if (said.exit_code == 0 && open != std::string::npos && close != std::string::npos && close > open) {
        name = line.substr(0, open);
        email = line.substr(open + 2, close - open - 2);
    } else {
        // Where git will not name one for a commit (no address it trusts), it still signs its
        // reflog entries, with what it finds.
        auto [account_name, account_email] = account_identity();
        const char* env_name = std::getenv("GIT_COMMITTER_NAME");
        const char* env_email = std::getenv("GIT_COMMITTER_EMAIL");
        const char* env_address = std::getenv("EMAIL");
        std::optional<std::string> set_name = setting(repo, "committer.name");
        if (!set_name) set_name = setting(repo, "user.name");
        std::optional<std::string> set_email = setting(repo, "committer.email");
        if (!set_email) set_email = setting(repo, "user.email");
        name = env_name ? env_name : set_name ? *set_name : account_name;
        email = env_email ? env_email : set_email ? *set_email : env_address ? env_address : account_email;
    }
    if (git_repository_set_ident(repo, name.c_str(), email.c_str()) != 0) git_error_clear();
}

std::map<std::string, std::string> stash_identity_fallback(git_repository* repo) {
    std::map<std::string, std::string> env;
    for (const char* role : {"author", "committer"}) {
        for (const auto& [field, fallback] : {std::pair<std::string, const char*>{"name", "git stash"}, {"email", "git@stash"}}) {
            std::string variable = std::string("GIT_") + role + "_" + field;
            for (char& c : variable) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (std::getenv(variable.c_str())) continue;
            if (setting(repo, (std::string(role) + "." + field).c_str()) || setting(repo, ("user." + field).c_str())) continue;
            env[variable] = fallback;
        }
    }
    return env;
}

}  // namespace qm::git
