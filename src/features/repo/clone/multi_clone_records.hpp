#pragma once
// The request of multi_clone (and the bridge's "/multi_clone"): the URLs to clone, the folder
// that receives one sub-folder per URL, and how many clones may run at once.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::repo {

struct MultiCloneReq {
    std::vector<std::string> urls;
    std::string root;
    std::uint32_t parallelism = 3;  // clamped by the clone runner

    bool operator==(const MultiCloneReq&) const = default;
};

constexpr auto record_fields(const MultiCloneReq*) {
    using namespace records;
    return record<MultiCloneReq>("MultiCloneReq",
                                 req("urls", &MultiCloneReq::urls),
                                 req("root", &MultiCloneReq::root),
                                 def("parallelism", &MultiCloneReq::parallelism))
        .settings_rules();
}

}  // namespace qm::repo
