#pragma once
// The front end's files, compiled into the program as Brotli streams, and the answer to one
// request of the web view.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::assets {

enum class HashKind { Script, Style };

// A content-security-policy hash source ("'sha256-…'") and the directive it belongs in.
struct PolicyHash {
    HashKind kind;
    std::string_view source;
};

// One stored file: its "/"-rooted key and its Brotli stream.
struct AssetRow {
    std::string_view key;
    std::span<const std::uint8_t> stored;
};

// The generated table: a perfect hash over the keys (one hash, one comparison), the script
// hashes and the per-page hashes. Immutable; any thread may read it.
struct AssetTableData {
    std::span<const AssetRow> rows;
    // slot -> row index + 1 (0: empty slot); size is a power of two
    std::span<const std::uint32_t> slots;
    std::uint64_t seed;
    std::span<const std::string_view> script_hashes;
    std::span<const std::pair<std::string_view, std::span<const std::string_view>>> page_script_hashes;
};

class FrontEndAssets {
public:
    explicit FrontEndAssets(const AssetTableData& data) : data_(data) {}

    // The start hook: nothing to do.
    void start() const {}
    // The expanded bytes under key ("/" added where missing); expanded afresh on every call.
    std::optional<std::vector<std::uint8_t>> asset_bytes(std::string_view key) const;
    // Every row with its stored (not expanded) bytes.
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_entries() const;
    // The page's own hashes followed by every script hash.
    std::vector<PolicyHash> page_policy_hashes(std::string_view page_key) const;

    const AssetTableData& data() const { return data_; }

private:
    const AssetRow* find(std::string_view key) const;
    const AssetTableData& data_;
};

// The table compiled from frontend/dist.
const FrontEndAssets& embedded_front_end();

// The hash the generated table uses for its slots.
std::uint64_t key_hash(std::string_view key, std::uint64_t seed);

struct AssetResponse {
    std::vector<std::uint8_t> body;
    std::string served_name;              // the name the file was found under
    std::optional<std::string> policy;    // Content-Security-Policy, for HTML pages only
    std::string content_type;
};

// Answers one request of the web view. `path` is the request URL with the scheme and host
// already removed (query and fragment may still be on it); `configured_policy` is the
// configuration's policy text.
AssetResponse answer_request(const FrontEndAssets& assets, std::string_view path, std::string_view configured_policy);

// The configured policy with the given sources appended to script-src / style-src.
std::string policy_with_hashes(std::string_view configured_policy, const std::vector<PolicyHash>& hashes);

}  // namespace qm::assets
