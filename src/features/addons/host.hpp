#pragma once
// The add-on host: owner of the add-on registry and package store under its root folder.
#include <filesystem>
#include <memory>
#include <mutex>

namespace qm::extensions {

class ExtensionHost {
public:
    explicit ExtensionHost(std::filesystem::path root) : root_(std::move(root)) {}
    const std::filesystem::path& root() const { return root_; }
    // Held by every host operation (the synchronous add-on commands run under it).
    std::mutex& operation_lock() { return operation_lock_; }

private:
    std::filesystem::path root_;
    std::mutex operation_lock_;
};

// "quillmoor/extensions" under APPDATA when that variable is set (even empty), else under the
// user's configuration folder. Throws AppError Other when neither is known.
std::filesystem::path extensions_root_dir();

// Creates the root folder with its parents (AppError Io on failure) and builds a host there.
std::shared_ptr<ExtensionHost> build_extension_runtime(const std::filesystem::path& root);

// Builds the host on the add-on root; when that fails, on a fresh "extensions-recovery" folder
// beside it; when that fails too, on a new folder in the temporary folder. Throws the root's
// AppError when the root cannot be resolved, or the last attempt's AppError.
std::shared_ptr<ExtensionHost> init_extension_host();

}  // namespace qm::extensions
