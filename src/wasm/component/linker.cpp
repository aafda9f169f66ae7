#include "wasm/component/linker.hpp"

#include <fmt/format.h>

#include <charconv>

namespace qm::wasm::component {

namespace {

struct SplitName {
    std::string_view base;     // "wasi:cli/environment"
    std::string_view version;  // "0.2.12", empty when unversioned
};

SplitName split(std::string_view name) {
    const auto at = name.rfind('@');
    if (at == std::string_view::npos) return {name, {}};
    return {name.substr(0, at), name.substr(at + 1)};
}

// The part of a version that must agree for two versions to be compatible: the major number,
// or for 0.x the major and minor ("0.2"), or the whole version when it is a pre-release or
// 0.0.x. Empty when the text is not a version.
std::string compatibility_key(std::string_view v) {
    unsigned parts[3] = {0, 0, 0};
    const char* p = v.data();
    const char* end = v.data() + v.size();
    for (int i = 0; i < 3; ++i) {
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc() || next == p) return {};
        p = next;
        if (i < 2) {
            if (p == end || *p != '.') return {};
            ++p;
        }
    }
    if (p != end) return std::string(v);  // pre-release or build metadata: only an exact match
    if (parts[0] > 0) return fmt::format("{}", parts[0]);
    if (parts[1] > 0) return fmt::format("0.{}", parts[1]);
    return std::string(v);
}

}  // namespace

void Linker::define_instance(std::string name, CTypePtr type, std::map<std::string, HostFunction, std::less<>> functions) {
    define(HostInterface{std::move(name), std::move(type), std::move(functions), {}});
}

void Linker::define(HostInterface host) {
    for (auto& i : interfaces_)
        if (i.name == host.name) {
            i = std::move(host);
            return;
        }
    interfaces_.push_back(std::move(host));
}

const HostInterface* Linker::find(std::string_view import_name) const {
    for (const auto& i : interfaces_)
        if (i.name == import_name) return &i;
    const SplitName want = split(import_name);
    if (want.version.empty()) return nullptr;
    const std::string key = compatibility_key(want.version);
    if (key.empty()) return nullptr;
    for (const auto& i : interfaces_) {
        const SplitName have = split(i.name);
        if (have.base == want.base && !have.version.empty() && compatibility_key(have.version) == key) return &i;
    }
    return nullptr;
}

std::expected<std::vector<const HostInterface*>, std::string> Linker::resolve(const CType& component) const {
    std::vector<const HostInterface*> out;
    ResourceBindings bindings;
    for (const auto& [name, want] : component.imports) {
        const HostInterface* host = want.kind == ExternType::Kind::Instance ? find(name) : nullptr;
        if (!host) return std::unexpected(fmt::format("import `{}` is not provided by the host", name));
        if (auto r = check_subtype(CExtern{ExternType::Kind::Instance, host->type}, want, bindings); !r)
            return std::unexpected(fmt::format("import `{}` has the wrong type: {}", name, r.error()));
        out.push_back(host);
    }
    return out;
}

}  // namespace qm::wasm::component
