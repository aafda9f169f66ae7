#pragma once
// The HTTP environments of an add-on, kept in its "http-environments" state store, and the values
// of the secret names each declares, kept only in the OS vault. The environment commands need an
// HTTP source and approved evidence storage, the secret commands an HTTP source and the approved
// "http-contract" secret scope. A secret name an environment stops declaring, or an environment
// deleted, has its value erased, after the new store was written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/addons/host/host.hpp"
#include "features/addons/workbench_records.hpp"

namespace qm::addons {

std::vector<addons::HttpEnvironmentSummary> host_http_environment_list(ExtensionHost& host, std::string_view addon_id,
                                                                           std::string_view command_id);
addons::HttpEnvironmentSummary host_http_environment_save(ExtensionHost& host, std::string_view addon_id,
                                                              std::string_view command_id,
                                                              addons::HttpEnvironmentInput input);
void host_http_environment_delete(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                  std::string_view environment_name);
void host_http_secret_set(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                          std::string_view environment_name, std::string_view secret_name, std::string_view value);
void host_http_secret_remove(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                             std::string_view environment_name, std::string_view secret_name);

// What a workbench run reads, without a gate of its own (the run asks its gates): the stored
// environment of that name (AppError Invalid "HTTP environment was not found."), and the value
// of one of its secrets (nothing when none is stored; a vault failure throws).
addons::HttpEnvironmentInput find_http_environment(ExtensionHost& host, std::string_view addon_id,
                                                       std::string_view environment_name);
std::optional<std::string> read_http_secret(std::string_view addon_id, std::string_view environment_name,
                                            std::string_view secret_name);

}  // namespace qm::addons
