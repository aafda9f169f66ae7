#pragma once
// The request of cutting a release: the version to tag, its notes, and whether to push the tag
// and go on to the hosted release.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::autocommit {

// autocommit_release_cut; version with or without a leading "v"
struct CutReleaseReq {
    std::string repo;
    std::string version;
    std::optional<std::string> notes;
    bool push = false;

    bool operator==(const CutReleaseReq&) const = default;
};

constexpr auto record_fields(const CutReleaseReq*) {
    using namespace records;
    using R = CutReleaseReq;
    return record<R>("CutReleaseReq", req("repo", &R::repo),
                                      req("version", &R::version),
                                      opt("notes", &R::notes),
                                      def("push", &R::push))
        .settings_rules();
}
}  // namespace qm::autocommit
