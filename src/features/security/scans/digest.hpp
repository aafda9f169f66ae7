#pragma once
// SHA-256 over bytes fed in pieces, and over a file read in 64 KiB chunks.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qm::security {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::string_view bytes);
    // 64 lower-case hex digits; ends the computation.
    std::string hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of the file's bytes; the errno of a failed open or read.
std::expected<std::string, int> file_sha256(const std::filesystem::path& path);

}  // namespace qm::security
