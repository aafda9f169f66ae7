#include "features/addons/catalog/trust_root.hpp"

namespace qm::addons::trust_root {

// The labels stand in for the maker's own texts of the same lengths, which replace them together
// with the production keys; a catalog signed for another label set never verifies here.
std::string_view package_signature_label() { return "QVX-PACKAGE-SIG-V1-0"; }
std::string_view trust_identity_label() { return "QVX-CATALOG-TRUST-IDENTITY-V01"; }
std::string_view catalog_identity_label() { return "QVX-EXTENSION-CATALOG-IDENTITY-V1"; }
std::string_view trust_rotation_label() { return "QVX-EXTENSION-CATALOG-TRUST-ROTATION-V1"; }

#ifdef QM_TEST_TRUST_ROOT

const std::map<std::string, std::string>& pinned_catalog_key_texts() {
    static const std::map<std::string, std::string> keys{
        {"qvx-test-catalog-2026", "wVX3he1ibhJBoIk+qpDVXi4wnR89fqSwStj+yxEYWgw="}};
    return keys;
}

const std::map<std::string, std::string>& pinned_package_key_texts() {
    static const std::map<std::string, std::string> keys{
        {"qvx-test-package-2026", "lNpr0qylLMQAEr1QA2KEnh7lzogzjDOBC8sFqzfT+yY="}};
    return keys;
}

bool is_test_variant() { return true; }

#else

// No production key is pinned yet: no signed catalog or package verifies, while unsigned
// developer packages still install under developer mode.
const std::map<std::string, std::string>& pinned_catalog_key_texts() {
    static const std::map<std::string, std::string> keys;
    return keys;
}

const std::map<std::string, std::string>& pinned_package_key_texts() {
    static const std::map<std::string, std::string> keys;
    return keys;
}

bool is_test_variant() { return false; }

#endif

std::optional<std::string> catalog_rotation_authorization() { return std::nullopt; }

}  // namespace qm::addons::trust_root
