#pragma once
// The name of the folder a repository path ends in, as the providers put it into file and
// package names.
#include <optional>
#include <string>
#include <string_view>

namespace qm::integrations {

// The path's last component when it is a plain UTF-8 name (trailing "/" and "/." steps
// ignored); nothing for an empty path, a root, "." or "..", or a name that is not UTF-8.
std::optional<std::string> repo_folder_name(std::string_view repo_path);

}  // namespace qm::integrations
