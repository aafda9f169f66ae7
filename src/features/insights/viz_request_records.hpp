#pragma once
// The requests of the chart and visual Git workbench commands: pull-request aging, notebook and
// CSV comparison, applying a rebase plan and tagging a commit by dragging.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::insights {

// viz_pr_aging; times in Unix seconds
struct PrAgingReq {
    std::int64_t now_ts = 0;
    std::vector<std::int64_t> opened_timestamps;

    bool operator==(const PrAgingReq&) const = default;
};

constexpr auto record_fields(const PrAgingReq*) {
    using namespace records;
    using R = PrAgingReq;
    return record<R>("PrAgingReq", req("now_ts", &R::now_ts),
                                   req("opened_timestamps", &R::opened_timestamps))
        .settings_rules();
}

// viz_notebook_diff: two notebook documents as JSON text
struct NotebookDiffReq {
    std::string a;
    std::string b;

    bool operator==(const NotebookDiffReq&) const = default;
};

constexpr auto record_fields(const NotebookDiffReq*) {
    using namespace records;
    using R = NotebookDiffReq;
    return record<R>("NotebookDiffReq", req("a", &R::a),
                                        req("b", &R::b))
        .settings_rules();
}

// viz_csv_diff; no delimiter (or an empty one) means ",", no has_header means true
struct CsvDiffReq {
    std::string a;
    std::string b;
    std::optional<std::string> delimiter;
    std::optional<bool> has_header;

    bool operator==(const CsvDiffReq&) const = default;
};

constexpr auto record_fields(const CsvDiffReq*) {
    using namespace records;
    using R = CsvDiffReq;
    return record<R>("CsvDiffReq", req("a", &R::a),
                                   req("b", &R::b),
                                   opt("delimiter", &R::delimiter),
                                   opt("has_header", &R::has_header))
        .settings_rules();
}

// one line of a rebase plan; action "pick", "reword", "edit", "squash", "fixup" or "drop"
struct RebaseApplyEntry {
    std::string action;
    std::string oid;

    bool operator==(const RebaseApplyEntry&) const = default;
};

constexpr auto record_fields(const RebaseApplyEntry*) {
    using namespace records;
    using R = RebaseApplyEntry;
    return record<R>("RebaseApplyEntry", req("action", &R::action),
                                         req("oid", &R::oid))
        .settings_rules();
}

// viz_rebase_apply: the plan in the order git carries it out
struct RebaseApplyReq {
    std::string path;
    std::string base;
    std::vector<RebaseApplyEntry> entries;

    bool operator==(const RebaseApplyReq&) const = default;
};

constexpr auto record_fields(const RebaseApplyReq*) {
    using namespace records;
    using R = RebaseApplyReq;
    return record<R>("RebaseApplyReq", req("path", &R::path),
                                       req("base", &R::base),
                                       req("entries", &R::entries))
        .settings_rules();
}

// viz_tag_oid; only true makes an annotated tag or replaces one
struct DragTagReq {
    std::string path;
    std::string oid;
    std::string name;
    std::optional<std::string> message;
    std::optional<bool> annotated;
    std::optional<bool> force;

    bool operator==(const DragTagReq&) const = default;
};

constexpr auto record_fields(const DragTagReq*) {
    using namespace records;
    using R = DragTagReq;
    return record<R>("DragTagReq", req("path", &R::path),
                                   req("oid", &R::oid),
                                   req("name", &R::name),
                                   opt("message", &R::message),
                                   opt("annotated", &R::annotated),
                                   opt("force", &R::force))
        .settings_rules();
}
}  // namespace qm::insights
