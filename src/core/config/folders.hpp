#pragma once
// Folder creation with the program's error texts, shared by the data-folder helpers.
#include <filesystem>

namespace qm::state {

// Creates the folder and every missing parent (0777 before the umask); an existing folder is
// fine. Throws AppError Io with the system error text.
void create_folder_all(const std::filesystem::path& path);

// Creates the folder (as create_folder_all) only when the path's metadata cannot be read (links
// followed), that is when nothing stands there; an existing entry of any kind is left as it is.
void create_folder_if_absent(const std::filesystem::path& path);

}  // namespace qm::state
