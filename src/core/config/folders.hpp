#pragma once
// Folder creation with the program's error texts, shared by the data-folder helpers.
#include <filesystem>

namespace qm::state {

// Creates the folder and every missing parent, each private to its owner (0700, as the program's
// settings, caches and logs must be, and as the XDG folders are to be made); an existing folder
// is fine and left as it is. Throws AppError Io with the system error text (ENOTDIR when a file
// stands where a folder belongs).
void create_folder_all(const std::filesystem::path& path);

// Creates the folder (as create_folder_all) only when the path's metadata cannot be read (links
// followed), that is when nothing stands there; an existing entry of any kind is left as it is.
void create_folder_if_absent(const std::filesystem::path& path);

}  // namespace qm::state
