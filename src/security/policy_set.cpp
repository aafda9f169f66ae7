#include "security/policy_set.hpp"

#include <shared_mutex>

#include "records/toml_reader.hpp"
#include "security/policy_toml.hpp"
#include "state/paths.hpp"

namespace qm::security {
namespace {

std::shared_ptr<const PolicySet> read_policy_set() {
    auto set = std::make_shared<PolicySet>();
    try {
        auto doc = detail::read_policy_document(state::config_file_path().parent_path() / "security-policies.toml");
        if (!doc) return set;
        set->idle_lock_minutes = detail::idle_lock_minutes_in(*doc);
        std::string unused;
        set->document = records::from_toml<nlohmann::json>(*doc, records::TomlText(unused));
    } catch (const std::exception&) {
        return std::make_shared<PolicySet>();
    }
    return set;
}

}  // namespace

std::shared_ptr<const PolicySet> load_policy_set() {
    static std::shared_mutex lock;
    static std::shared_ptr<const PolicySet> cached;
    {
        std::shared_lock read(lock);
        if (cached) return cached;
    }
    std::unique_lock write(lock);
    if (!cached) cached = read_policy_set();
    return cached;
}

}  // namespace qm::security
