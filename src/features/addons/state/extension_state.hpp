#pragma once
// What the host keeps for an add-on between invocations: small named text stores, one folder per
// add-on under "extension-state" in the host root and one "<store>.txt" file per store, each at
// most 256 KiB. The files are the user's private data: folders 0700, files 0600, each write a
// whole replacement through a temporary sibling. One lock per add-on folder serialises every
// read-change-write of its stores (`with_extension_state_lock`), so two concurrent saves cannot
// lose each other's change.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qm::addons {

inline constexpr std::size_t kExtensionStateBytes = 262144;

// 1 to 128 bytes of "a"-"z", "0"-"9", "-" and ".", starting with a letter, without "..".
bool is_plain_lowercase_identifier(std::string_view name);

// state_dir/addon/store.txt; AppError Invalid "extension state names must be plain lowercase
// identifiers" when either name is not plain.
std::filesystem::path extension_state_file_path(const std::filesystem::path& state_dir, std::string_view addon_id,
                                                std::string_view store);

// The store's text; empty when it was never written. Invalid "stored extension state is larger
// than the extension state limit"; Other "extension state could not be read: {}".
std::string read_extension_state(const std::filesystem::path& state_dir, std::string_view addon_id,
                                 std::string_view store);

// Replaces the store's text; the bytes written. Invalid "This analysis returned more history than
// an extension may store."; Other "extension state directory failed: {}" or "extension state
// write failed: {}".
std::uint64_t write_extension_state(const std::filesystem::path& state_dir, std::string_view addon_id,
                                    std::string_view store, std::string_view text);

// Runs `work` holding the add-on's state lock (taken per add-on, in this process and across
// processes); the naming rule applies to the id.
void with_extension_state_lock(const std::filesystem::path& state_dir, std::string_view addon_id,
                               const std::function<void()>& work);

// Deletes the add-on's folder and everything in it (a link in its place is removed, not
// followed); never fails.
void remove_extension_state_dir(const std::filesystem::path& state_dir, std::string_view addon_id);

}  // namespace qm::addons
