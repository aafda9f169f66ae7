#pragma once
// The knowledge-export family: four providers that write a Markdown note about a repository
// into a note-taking tool's folder (a Logseq page, an Obsidian note, a Standard Notes import
// file), looked up by id. Each reads the folder from one environment variable and reaches no
// network; Apple Notes is not available on this platform.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "features/integrations/provider_exchange_records.hpp"
#include "features/integrations/providers/integration_env.hpp"
#include "features/integrations/providers/integration_error.hpp"

namespace qm::integrations {

using KnowledgeExportReceipt = KnowledgeExportResult;

class KnowledgeProvider {
public:
    virtual ~KnowledgeProvider() = default;
    virtual std::string_view id() const = 0;
    virtual std::string_view label() const = 0;
    virtual IntegrationResult<KnowledgeExportReceipt> export_note(std::string repo_path, std::string title,
                                                                  std::string body_md) const = 0;
};

// What the providers read: the environment, and the clock (Unix seconds) that stamps a
// Standard Notes file name.
struct KnowledgeContext {
    std::shared_ptr<const IntegrationEnv> env = integration_env();
    std::function<std::int64_t()> now;  // empty: the system clock
};

// obsidian, logseq, apple_notes, standard_notes: in this order.
std::vector<std::unique_ptr<KnowledgeProvider>> knowledge_family(KnowledgeContext context = {});
std::unique_ptr<KnowledgeProvider> knowledge_provider_by_id(std::string_view id, KnowledgeContext context = {});

// The last component of the repository path when it is a plain UTF-8 name; "unknown" otherwise.
std::string knowledge_folder_label(std::string_view repo_path);

// The title as a file name, in each provider's form (see knowledge_family.cpp).
enum class TitleForm { logseq, standard_notes, obsidian };
std::string knowledge_file_name_form(std::string_view title, TitleForm form);

}  // namespace qm::integrations
