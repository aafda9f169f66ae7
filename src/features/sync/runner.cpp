#include "features/sync/runner.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "features/sync/destination_kinds.hpp"
#include "features/sync/manifest_log.hpp"
#include "features/sync/sync_config.hpp"

namespace qm::sync {
namespace {

constexpr std::string_view kEngineFailedKey = "(engine failed)";
constexpr std::string_view kSelfDrivingKey = "(self-driving engine)";
constexpr std::string_view kDryRunKey = "(dry-run, no upload)";
// Nothing was stored there, whatever the run made, so the line names no object.
constexpr std::string_view kDisabledKey = "(destination switched off)";

// A manifest that cannot be appended to must not turn a stored backup into a failed run.
void append_quietly(const ManifestEntry& entry) {
    try {
        append_manifest_entry(entry);
    } catch (...) {
    }
}

// The outcome at a destination, named as the window shows it; the caller fills in the rest.
DestinationOutcome outcome_at(const DestinationConfig& dest) {
    DestinationOutcome out;
    out.destination_id = dest.id;
    out.destination_kind = std::string(kind_wire_name(dest.kind));
    out.destination_display = dest.display_name;
    return out;
}

DestinationOutcome failed_outcome(const DestinationConfig& dest, std::string key, std::string error) {
    DestinationOutcome out = outcome_at(dest);
    out.ok = false;
    out.key = std::move(key);
    out.when = time_text::unix_now_ms();
    out.error = std::move(error);
    return out;
}

DestinationOutcome stored_outcome(const DestinationConfig& dest, const StoredObject& receipt) {
    DestinationOutcome out = outcome_at(dest);
    out.destination_id = receipt.destination_id;
    out.ok = true;
    out.bytes = receipt.bytes;
    out.key = receipt.key;
    out.sha256_hex = receipt.sha256_hex;
    out.when = receipt.ts;
    return out;
}

// Records a failure in the manifest and answers its outcome.
DestinationOutcome fail(const std::string& repo_path, EngineKind engine, const DestinationConfig& dest,
                        std::string_view key, std::string error) {
    append_quietly(new_failed_manifest_entry(repo_path, dest.id, engine, std::string(key), error));
    return failed_outcome(dest, std::string(key), std::move(error));
}

void report(const RunProgressSink& progress, const std::string& repo_path, std::string stage,
            const DestinationOutcome* outcome, std::size_t done, std::size_t total) {
    if (!progress) return;
    SyncRunProgress p;
    p.repo_path = repo_path;
    p.stage = std::move(stage);
    if (outcome) {
        p.destination_id = outcome->destination_id;
        p.ok = outcome->ok;
    }
    p.done = static_cast<std::uint32_t>(done);
    p.total = static_cast<std::uint32_t>(total);
    try {
        progress(p);
    } catch (...) {
    }
}

bool any_enabled(const std::vector<DestinationConfig>& destinations) {
    for (const DestinationConfig& d : destinations)
        if (d.enabled) return true;
    return false;
}

}  // namespace

std::string disabled_destination_text(const DestinationConfig& dest) {
    return fmt::format("{} is switched off. Switch it on under Settings > Backups to write to it.",
                       dest.display_name);
}

std::vector<DestinationOutcome> run_blob_engine(const std::string& repo_path, EngineKind engine,
                                                const std::vector<DestinationConfig>& destinations,
                                                const BlobProducer& producer, const RunProgressSink& progress) {
    std::vector<DestinationOutcome> outcomes;
    const std::size_t total = destinations.size();
    // Nothing is produced for a run that may write nowhere.
    if (!any_enabled(destinations)) {
        for (const DestinationConfig& dest : destinations) {
            outcomes.push_back(fail(repo_path, engine, dest, kDisabledKey, disabled_destination_text(dest)));
            report(progress, repo_path, "destination", &outcomes.back(), outcomes.size(), total);
        }
        return outcomes;
    }
    ProducedBlob blob;
    try {
        blob = producer(repo_path);
    } catch (const AppError& e) {
        for (const DestinationConfig& dest : destinations) {
            outcomes.push_back(fail(repo_path, engine, dest, kEngineFailedKey, e.text()));
            report(progress, repo_path, "destination", &outcomes.back(), outcomes.size(), total);
        }
        return outcomes;
    }
    report(progress, repo_path, "engine", nullptr, 0, total);
    for (const DestinationConfig& dest : destinations) {
        if (!dest.enabled) {
            outcomes.push_back(fail(repo_path, engine, dest, kDisabledKey, disabled_destination_text(dest)));
        } else {
            try {
                auto transport = open_destination_transport(dest);
                StoredObject receipt = transport->put(blob.key, blob.bytes);
                DestinationConfig shown = transport->config();
                transport.reset();
                append_quietly(new_manifest_entry(repo_path, engine, receipt));
                outcomes.push_back(stored_outcome(shown, receipt));
            } catch (const AppError& e) {
                outcomes.push_back(fail(repo_path, engine, dest, blob.key, e.text()));
            }
        }
        report(progress, repo_path, "destination", &outcomes.back(), outcomes.size(), total);
    }
    return outcomes;
}

std::vector<DestinationOutcome> run_self_driving_engine(const std::string& repo_path, EngineKind engine,
                                                        const std::vector<DestinationConfig>& destinations,
                                                        const SelfDrivingEngine& run,
                                                        const RunProgressSink& progress) {
    std::vector<DestinationOutcome> outcomes;
    for (const DestinationConfig& dest : destinations) {
        if (!dest.enabled) {
            outcomes.push_back(fail(repo_path, engine, dest, kDisabledKey, disabled_destination_text(dest)));
        } else {
            try {
                StoredObject receipt = run(repo_path, dest);
                append_quietly(new_manifest_entry(repo_path, engine, receipt));
                outcomes.push_back(stored_outcome(dest, receipt));
            } catch (const AppError& e) {
                outcomes.push_back(fail(repo_path, engine, dest, kSelfDrivingKey, e.text()));
            }
        }
        report(progress, repo_path, "destination", &outcomes.back(), outcomes.size(), destinations.size());
    }
    return outcomes;
}

SyncRunReport run_sync_binding(RunRequest request, const RunProgressSink& progress) {
    const SyncConfig config = load_sync_config();
    std::vector<std::string> ids;
    EngineKind engine = EngineKind::bundle;
    if (request.destination_ids && request.engine) {
        ids = std::move(*request.destination_ids);
        engine = *request.engine;
    } else {
        const RepoBinding* binding = nullptr;
        for (const RepoBinding& b : config.repo_bindings) {
            if (b.repo_path == request.repo_path && b.enabled) {
                binding = &b;
                break;
            }
        }
        if (!binding)
            throw AppError::invalid(fmt::format(
                "no enabled sync binding for this repository: configure it under Settings > Sync ({})",
                request.repo_path));
        ids = binding->destination_ids;
        engine = binding->engine.value_or(EngineKind::bundle);
    }
    std::vector<DestinationConfig> destinations = resolve_binding_destinations(config, ids);
    if (destinations.empty())
        throw AppError::invalid(
            fmt::format("no usable destinations for this repository (got {} ids): {}", ids.size(), request.repo_path));

    SyncRunReport report_out;
    report_out.repo_path = request.repo_path;
    report_out.engine = engine;
    if (request.dry_run) {
        for (const DestinationConfig& dest : destinations) {
            if (!dest.enabled) {
                report_out.outcomes.push_back(
                    failed_outcome(dest, std::string(kDisabledKey), disabled_destination_text(dest)));
                continue;
            }
            DestinationOutcome out = outcome_at(dest);
            out.ok = true;
            out.key = std::string(kDryRunKey);
            out.when = time_text::unix_now_ms();
            report_out.outcomes.push_back(std::move(out));
        }
    } else if (auto producer = blob_producer_for(engine)) {
        report_out.outcomes = run_blob_engine(request.repo_path, engine, destinations, *producer, progress);
    } else {
        report_out.outcomes =
            run_self_driving_engine(request.repo_path, engine, destinations, *self_driving_engine_for(engine), progress);
    }
    for (const DestinationOutcome& o : report_out.outcomes) ++(o.ok ? report_out.ok_count : report_out.error_count);
    return report_out;
}

}  // namespace qm::sync
