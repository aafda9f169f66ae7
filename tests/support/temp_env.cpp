/*
 * Gives a test a throwaway folder and points the process environment into it. The TempEnv
 * constructor builds the folder tree first and then calls set for each variable; set records the
 * earlier value before overwriting it. The destructor plays the recorded values back, and the
 * folder itself is deleted after that, when the member that owns it goes. The environment belongs
 * to the whole process, so overlapping objects must end in the reverse order of their creation.
 */
#include "temp_env.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qm::test {
namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
    std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X characters in place, so it needs a writable buffer
    // that ends in a null byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Folders a test made read-only must not keep the tree alive.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The rights are added before the iterator steps into the folder. Symlinks are left out
        // because the change would follow them to a target outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

TempEnv::TempEnv() : dir_("qm-env") {
    fs::create_directories(home() / ".config");
    fs::create_directories(home() / ".local/share");
    fs::create_directories(home() / ".cache");
    fs::create_directories(home() / ".local/state");
    set("HOME", home().string());
    set("XDG_CONFIG_HOME", config_home().string());
    set("XDG_DATA_HOME", data_home().string());
    set("XDG_CACHE_HOME", (home() / ".cache").string());
    set("XDG_STATE_HOME", (home() / ".local/state").string());
    set("GIT_CONFIG_NOSYSTEM", "1");
}

TempEnv::~TempEnv() {
    for (auto& [name, value] : saved_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

void TempEnv::set(const std::string& name, const std::optional<std::string>& value) {
    // Just the first change of a name is recorded: setting it to "1" and then "2" still restores
    // what was there before "1". A stored nullopt means the variable did not exist.
    if (!saved_.contains(name)) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& path, const std::string& content) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

fs::path source_dir() {
    const char* v = std::getenv("QM_SOURCE_DIR");
    return v ? fs::path(v) : fs::path(QM_DEFAULT_SOURCE_DIR);
}

fs::path build_dir() {
    const char* v = std::getenv("QM_BUILD_DIR");
    return v ? fs::path(v) : fs::path(QM_DEFAULT_BUILD_DIR);
}

}  // namespace qm::test
