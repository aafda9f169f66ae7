#pragma once
// A stored version as text. Includes git/libgit2.hpp: include from .cpp files only.
#include <string>
#include <string_view>

#include "git/libgit2.hpp"

namespace qm::git {

struct BlobText {
    std::string text;     // invalid UTF-8 replaced by U+FFFD
    bool binary = false;  // the bytes hold a NUL byte
};

// The blob named by a hexadecimal id in `repo`. Throws AppError Git when the text is no id, or
// names no object of the repository, or an object that is not a blob.
BlobText blob_text_by_oid(git_repository* repo, std::string_view oid);

}  // namespace qm::git
