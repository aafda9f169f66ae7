#pragma once
// Requests of the multi-forge lists and templates: the options of the unified issue, pull-request
// and release lists, and writing a template file into a project folder. Both are read from a
// command argument and from the bridge's body alike.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::records {
template <class T>
struct Codec;
}  // namespace qm::records

namespace qm::forge {

// A member that the front end may send as null for "not chosen": null keeps the member's
// default, as an absent key does; any other value is read as the member's type.
template <class M>
struct NullIsDefault {
    template <class Src>
    static void read(Src& src, M& out) {
        if (src.take_null()) return;
        records::Codec<M>::read(src, out);
    }
    template <class W>
    static void write(W& w, const M& v) {
        records::Codec<M>::write(w, v);
    }
};

struct UnifiedListOptions {
    std::vector<std::string> account_ids;  // empty: every account
    std::string state = "open";
    std::optional<std::string> query;      // filter on the row's title
    std::uint32_t limit_per_account = 50;  // clamped to 1..200 by the lists

    bool operator==(const UnifiedListOptions&) const = default;
};

constexpr auto record_fields(const UnifiedListOptions*) {
    using namespace records;
    using R = UnifiedListOptions;
    return record<R>("UnifiedListOptions",
                     def("account_ids", &R::account_ids),
                     def("state", &R::state).codec<NullIsDefault<std::string>>(),
                     opt("query", &R::query),
                     def("limit_per_account", &R::limit_per_account).codec<NullIsDefault<std::uint32_t>>())
        .settings_rules();
}

struct TemplateWriteReq {
    std::string repo_path;
    std::string filename;
    std::string body;
    bool overwrite = false;

    bool operator==(const TemplateWriteReq&) const = default;
};

constexpr auto record_fields(const TemplateWriteReq*) {
    using namespace records;
    using R = TemplateWriteReq;
    return record<R>("TemplateWriteReq",
                     req("repo_path", &R::repo_path),
                     req("filename", &R::filename),
                     req("body", &R::body),
                     def("overwrite", &R::overwrite))
        .settings_rules();
}

}  // namespace qm::forge
