#pragma once
// The environment the integration providers read their settings from (QVX_LOGSEQ_GRAPH,
// QVX_SENTRY_ORG, VAULT_ADDR, ...) and hand to the vendor tools they start. The program's own
// environment in the running program; a fixed set of variables where a caller (a test) gives
// one, so that nothing ever has to change the process environment while threads read it.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/process.hpp"

namespace qm::integrations {

class IntegrationEnv {
public:
    virtual ~IntegrationEnv() = default;
    // The variable's bytes; nothing when it is absent.
    virtual std::optional<std::string> get(std::string_view name) const = 0;
    // Makes `command` start with exactly this environment.
    virtual void give_to(process::Command& command) const = 0;

    // The value when present and valid UTF-8 ("set", as the providers say); nothing otherwise.
    std::optional<std::string> text(std::string_view name) const;
};

// The program's own environment, read afresh on every call.
class ProcessEnv final : public IntegrationEnv {
public:
    std::optional<std::string> get(std::string_view name) const override;
    void give_to(process::Command& command) const override;
};

// These variables and no others.
class FixedEnv final : public IntegrationEnv {
public:
    FixedEnv() = default;
    explicit FixedEnv(const std::map<std::string, std::string>& vars) : vars_(vars.begin(), vars.end()) {}
    FixedEnv& set(std::string name, std::string value) {
        vars_[std::move(name)] = std::move(value);
        return *this;
    }
    FixedEnv& unset(const std::string& name) {
        vars_.erase(name);
        return *this;
    }
    std::optional<std::string> get(std::string_view name) const override;
    void give_to(process::Command& command) const override;

private:
    std::map<std::string, std::string, std::less<>> vars_;
};

// The environment the integration commands hand their providers: the program's own unless
// use_integration_env() gave another.
std::shared_ptr<const IntegrationEnv> integration_env();
// Replaces it for the rest of the process (nothing: back to the program's own). For tests, which
// drive the commands in one process with the variables of their choosing.
void use_integration_env(std::shared_ptr<const IntegrationEnv> env);

}  // namespace qm::integrations
