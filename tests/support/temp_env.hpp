#pragma once
// Each test gets its own temporary HOME and XDG folders; the real ones are never touched.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace qm::test {

// A fresh private folder, removed with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "qm-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME at a fresh
// folder (home/, home/.config, ...) and restores every variable it changed on destruction.
class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path home() const { return dir_.path() / "home"; }
    std::filesystem::path config_home() const { return home() / ".config"; }
    std::filesystem::path data_home() const { return home() / ".local/share"; }
    // The program's own folders in them.
    std::filesystem::path program_config_dir() const { return config_home() / "quillmoor"; }
    std::filesystem::path program_data_dir() const { return data_home() / "zorvharbor" / "quillmoor"; }

    // Sets (or, with nullopt, unsets) a variable until the object goes.
    void set(const std::string& name, const std::optional<std::string>& value);

private:
    TempDir dir_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// The source and build folders, from the environment CTest gives every test.
std::filesystem::path source_dir();
std::filesystem::path build_dir();

}  // namespace qm::test
