#pragma once
// A superproject with one submodule cloned from a local repository, and a reader of
// `git submodule status` to check the engine against.
#include <filesystem>
#include <map>
#include <string>

#include "git_env.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {

// Git refuses to clone a submodule over the file transport unless the user allows it.
inline void allow_file_protocol() {
    const std::filesystem::path config = ProcessEnv::env().root() / "gitconfig";
    std::string text = read_file(config);
    if (text.find("[protocol \"file\"]") != std::string::npos) return;
    write_file(config, text + "[protocol \"file\"]\n\tallow = always\n");
}

inline std::string trim_line(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// lib (one commit) and super (a commit, then lib added at deps/lib and committed).
struct SubmoduleRepos {
    bool file_protocol_allowed = (allow_file_protocol(), true);
    TempDir dir{"qm-submodule"};
    GitRepo lib{dir.path() / "lib"};
    GitRepo super{dir.path() / "super"};
    std::string lib_first;

    SubmoduleRepos() {
        lib_first = lib.commit_file("a.txt", "one\n", "lib one");
        super.commit_file("README", "readme\n", "init");
        super.git({"submodule", "add", "-q", lib.path().string(), "deps/lib"});
        super.git({"commit", "-q", "-m", "add lib"});
    }
    std::filesystem::path sub_dir() const { return super.path() / "deps/lib"; }
    // Runs git inside the superproject's submodule checkout.
    std::string sub_git(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"git", "-C", sub_dir().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = run_command(argv);
        if (r.exit_code != 0) throw std::runtime_error("git in submodule failed: " + r.err);
        return r.out;
    }
    // A clone of super whose submodule is left uninitialised.
    GitRepo clone_super(const std::string& name) const {
        auto r = run_command({"git", "clone", "-q", super.path().string(), (dir.path() / name).string()});
        if (r.exit_code != 0) throw std::runtime_error("clone failed: " + r.err);
        GitRepo clone(dir.path() / name);  // git init on an existing repository only sets the identity
        return clone;
    }
};

// One line of `git submodule status`: its state character and the commit it shows, by path.
struct GitSubmoduleLine {
    char state = '?';  // ' ' checked out as recorded, '-' not initialised, '+' another commit, 'U' conflict
    std::string oid;
};

inline std::map<std::string, GitSubmoduleLine> git_submodule_status(const GitRepo& repo) {
    std::map<std::string, GitSubmoduleLine> lines;
    std::string out = repo.git({"submodule", "status"});
    size_t start = 0;
    while (start < out.size()) {
        size_t nl = out.find('\n', start);
        std::string line = out.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? out.size() : nl + 1;
        if (line.size() < 43) continue;
        std::string rest = line.substr(42);
        std::string path = rest.substr(0, rest.find(' '));
        lines[path] = GitSubmoduleLine{line[0], line.substr(1, 40)};
    }
    return lines;
}

}  // namespace qm::test
