#include "features/integrations/tracker_records.hpp"

namespace qm::integrations {

std::vector<std::string> label_names(const nlohmann::json& labels) {
    std::vector<std::string> out;
    if (!labels.is_array()) return out;
    for (const auto& label : labels) {
        if (!label.is_object()) continue;
        auto name = label.find("name");
        if (name != label.end() && name->is_string()) out.push_back(name->get<std::string>());
    }
    return out;
}

}  // namespace qm::integrations
