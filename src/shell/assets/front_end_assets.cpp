/*
 * Looks up embedded front-end files through a prebuilt hash table and expands their Brotli data on
 * request. Keys are first given a leading slash, so "index.html" and "/index.html" reach the same
 * row; find itself expects the slash. Expanded bytes are not kept, so each asset_bytes call
 * decodes again.
 */
#include "shell/assets/front_end_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "core/error/app_error.hpp"

namespace qm::assets {
namespace {

std::string rooted(std::string_view key) {
    std::string out;
    if (key.empty() || key.front() != '/') out.push_back('/');
    out.append(key);
    return out;
}

struct DecoderFree {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// One complete stream, nothing after it; anything else means the table is broken.
std::vector<std::uint8_t> expand(std::string_view key, std::span<const std::uint8_t> stored) {
    std::unique_ptr<BrotliDecoderState, DecoderFree> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) throw AppError::other("cannot create a Brotli decoder");

    // A first guess at the expanded size, doubled whenever it fills: 1000 stored bytes start at
    // 4000, then 8000; 100 start at the minimum, 1024.
    std::vector<std::uint8_t> out(std::max<std::size_t>(stored.size() * 4, 1024));
    std::size_t avail_in = stored.size();
    const std::uint8_t* next_in = stored.data();
    std::size_t produced = 0;
    for (;;) {
        std::size_t avail_out = out.size() - produced;
        // Computed anew on each pass because resize may move the buffer.
        std::uint8_t* next_out = out.data() + produced;
        const BrotliDecoderResult r =
            BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        produced = out.size() - avail_out;
        if (r == BROTLI_DECODER_RESULT_SUCCESS) break;
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        // NEEDS_MORE_INPUT with all input given, or ERROR.
        throw AppError::other("the embedded front-end file " + std::string(key) + " does not expand");
    }
    if (avail_in != 0)
        throw AppError::other("the embedded front-end file " + std::string(key) + " has bytes after its stream");
    out.resize(produced);
    return out;
}

}  // namespace

const AssetRow* FrontEndAssets::find(std::string_view key) const {
    const auto& slots = data_.slots;
    if (slots.empty()) return nullptr;
    // The mask acts as a remainder only when the slot count is a power of two. A slot holds the
    // row index plus one, 0 meaning empty: with 8 slots, hash 21 gives slot 5, and a 3 there means
    // rows[2]. Just one slot is tried, so two keys must not share one.
    const std::uint32_t index = slots[key_hash(key, data_.seed) & (slots.size() - 1)];
    if (index == 0) return nullptr;
    const AssetRow& row = data_.rows[index - 1];
    // An unknown key can land on a used slot, so the key itself must be compared.
    return row.key == key ? &row : nullptr;
}

std::optional<std::vector<std::uint8_t>> FrontEndAssets::asset_bytes(std::string_view key) const {
    const std::string full = rooted(key);
    const AssetRow* row = find(full);
    if (!row) return std::nullopt;
    return expand(row->key, row->stored);
}

// The bytes are still compressed, and the views point at the table's data rather than copying it.
std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> FrontEndAssets::asset_entries() const {
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
    out.reserve(data_.rows.size());
    for (const AssetRow& row : data_.rows) out.emplace_back(row.key, row.stored);
    return out;
}

std::vector<PolicyHash> FrontEndAssets::page_policy_hashes(std::string_view page_key) const {
    const std::string full = rooted(page_key);
    std::vector<PolicyHash> out;
    for (const auto& [page, sources] : data_.page_script_hashes) {
        if (page != full) continue;
        for (std::string_view source : sources) out.push_back({HashKind::Script, source});
        break;
    }
    // Added whatever the page, so one without an entry of its own still gets these.
    for (std::string_view source : data_.script_hashes) out.push_back({HashKind::Script, source});
    return out;
}

}  // namespace qm::assets
