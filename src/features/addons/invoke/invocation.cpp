/*
 * Runs one add-on command from admission to booked outcome. invoke_addon_command gathers the
 * declared input, checks the command and takes a slot under the lifecycle lock, opens a runtime
 * session, then releases the lock and has run_admitted drive the WebAssembly component through
 * activate, invoke, health and deactivate. Failures in that run travel as a thrown Failed whose
 * kind decides what follows: Plain is just reported, Crash is also recorded and counted,
 * Quarantine is recorded as a quarantine. The active table and the crash counts are shared between
 * invocations and are touched here under invocation_mutex.
 */
#include "features/addons/invoke/invocation.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/uuid.hpp"
#include "features/addons/contribution_validation.hpp"
#include "features/addons/host/fleet_preparation.hpp"
#include "features/addons/host/lifecycle.hpp"
#include "features/addons/host/source_preparation.hpp"
#include "features/addons/registry/approvals.hpp"
#include "features/addons/registry/diagnostics.hpp"
#include "features/addons/registry/lifecycle.hpp"
#include "features/addons/registry/runtime_journal.hpp"
#include "features/addons/runtime/world.hpp"
#include "features/addons/sources/result_locations.hpp"
#include "wasm/wasi/host.hpp"

namespace qm::addons {

namespace fs = std::filesystem;
namespace wc = wasm::component;
using K = wc::CType::Kind;

namespace {

// The reservation of one admitted invocation: its table entry goes when it goes.
class Reservation {
public:
    // The constructor inserts nothing: the caller puts the table entry under id first. The flag is
    // shared with that entry, so a cancel set through the table reaches the running invocation.
    Reservation(ExtensionRuntime& runtime, std::string addon_id, InvocationId id, std::shared_ptr<std::atomic<bool>> flag)
        : runtime_(runtime), addon_id_(std::move(addon_id)), id_(id), cancel_flag_(std::move(flag)) {}
    // Takes invocation_mutex itself, so a reservation should end only after its owner has released
    // that lock.
    ~Reservation() {
        std::lock_guard lock(runtime_.invocation_mutex);
        runtime_.invocations.active.erase(id_);
    }
    // A copy would erase the table entry when it ended, freeing the slot while the invocation
    // might still be running.
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

    const std::string& addon_id() const { return addon_id_; }
    const std::shared_ptr<std::atomic<bool>>& cancel_flag() const { return cancel_flag_; }

private:
    ExtensionRuntime& runtime_;
    std::string addon_id_;
    InvocationId id_;
    std::shared_ptr<std::atomic<bool>> cancel_flag_;
};

// Carries a failure out of the nested helpers and lambdas to the one catch in
// invoke_addon_command.
struct Failed {
    RuntimeFailure failure;
};

// Takes the code before the message, while RuntimeFailure is filled message first. Both are
// strings, so swapping them would still compile.
[[noreturn]] void fail(std::string code, std::string message, FailureKind kind) {
    throw Failed{RuntimeFailure{std::move(message), std::move(code), kind}};
}

// Values between the host's records and the component's field values (the same six kinds in
// the same order).
wc::Value text_value(std::string s) { return wc::Value{.kind = K::Prim, .text = std::move(s)}; }
// Signed integers pass as their 64-bit pattern: -1 comes in as 18446744073709551615, and
// from_component casts it back to -1.
wc::Value number(std::uint64_t n) { return wc::Value{.kind = K::Prim, .bits = n}; }

// The variant index becomes the case number, so integer 5 turns into case 1 with one item whose
// bits are 5. Empty matches no branch below and leaves case 5 with no items. Reordering the
// alternatives of FieldValue would therefore change what the component receives.
wc::Value to_component(const FieldValue& v) {
    wc::Value out{.kind = K::Variant, .bits = v.content.index()};
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, std::string>) out.items.push_back(text_value(c));
            else if constexpr (std::is_same_v<T, std::int64_t>) out.items.push_back(number(static_cast<std::uint64_t>(c)));
            else if constexpr (std::is_same_v<T, double>) out.items.push_back(wc::Value{.kind = K::Prim, .f = c});
            else if constexpr (std::is_same_v<T, bool>) out.items.push_back(number(c ? 1 : 0));
            else if constexpr (std::is_same_v<T, std::vector<SourceLocation>>) {
                // Record items carry no names, so their order is the contract: from_component
                // reads the same seven by position, from repository at 0 to explanation at 6.
                wc::Value list{.kind = K::List};
                for (const auto& l : c)
                    list.items.push_back(wc::Value{.kind = K::Record,
                                                   .items = {text_value(l.repository), text_value(l.path), number(l.line),
                                                             number(l.column),
                                                             wc::Value{.kind = K::Enum, .bits = static_cast<std::uint64_t>(l.severity)},
                                                             text_value(l.label), text_value(l.explanation)}});
                out.items.push_back(std::move(list));
            }
        },
        v.content);
    return out;
}

wc::Value to_component(const std::vector<NamedValue>& values) {
    wc::Value list{.kind = K::List};
    for (const auto& nv : values) list.items.push_back(wc::Value{.kind = K::Record, .items = {text_value(nv.name), to_component(nv.value)}});
    return list;
}

// The reverse of to_component: bits chooses the kind and the first item is the payload. An empty
// value has no items, which is why the pointer can be null, and its case does not use it.
FieldValue from_component(const wc::Value& v) {
    const wc::Value* p = v.items.empty() ? nullptr : &v.items[0];
    switch (v.bits) {
        case 0: return FieldValue::text(p->text);
        case 1: return FieldValue::integer(static_cast<std::int64_t>(p->bits));
        case 2: return FieldValue::decimal(p->f);
        case 3: return FieldValue::boolean(p->bits != 0);
        case 4: {
            std::vector<SourceLocation> out;
            for (const auto& l : p->items)
                out.push_back(SourceLocation{l.items[0].text, l.items[1].text, static_cast<std::uint32_t>(l.items[2].bits),
                                             static_cast<std::uint32_t>(l.items[3].bits),
                                             static_cast<LocationSeverity>(l.items[4].bits), l.items[5].text, l.items[6].text});
            return FieldValue::locations(std::move(out));
        }
        default: return FieldValue::empty();
    }
}

// Each entry is a record with the name at 0 and the value at 1. Order and repeated names are kept.
std::vector<NamedValue> from_component_list(const wc::Value& list) {
    std::vector<NamedValue> out;
    for (const auto& nv : list.items) out.push_back(NamedValue{nv.items[0].text, from_component(nv.items[1])});
    return out;
}

// Case 0 is an absent text; otherwise the text is the first item, and it may be an empty string.
std::optional<std::string> option_text(const wc::Value& v) {
    if (v.bits == 0) return std::nullopt;
    return v.items[0].text;
}

// "code: message", or a fixed sentence when the two are too long to show.
std::string addon_error_text(const wc::Value& error, std::uint64_t limit) {
    // The error record holds its code at 0 and its message at 1.
    const std::string& code = error.items[0].text;
    const std::string& message = error.items[1].text;
    if (code.size() + message.size() > limit) return "The add-on returned an oversized error.";
    return code + ": " + message;
}

// The limit applies to the report's optional message, and a message of exactly the limit still
// passes.
void check_health_report(const wc::Value& report, std::uint64_t limit) {
    const auto message = option_text(report.items[1]);
    // This test comes before the size check, so an unhealthy report with an oversized message
    // fails as a crash with the fixed sentence and not as an output limit quarantine.
    if (report.items[0].bits == 2)
        fail("addon_unhealthy", message && message->size() <= limit ? *message : "The add-on reported an unhealthy state.",
             FailureKind::Crash);
    if (message && message->size() > limit)
        fail("runtime_output_limit", "The add-on health output exceeds the runtime output limit.", FailureKind::Quarantine);
}

// Compares whole path elements, so /a/pkg holds /a/pkg/x.wasm but not /a/pkg2/x.wasm, which a
// plain string prefix would accept. Links and dot-dot elements are not resolved here, so both
// paths must be canonical already.
bool inside(const fs::path& dir, const fs::path& p) {
    auto d = dir.begin(), q = p.begin();
    for (; d != dir.end(); ++d, ++q)
        if (q == p.end() || *d != *q) return false;
    return true;
}

// The component of the installed add-on, compiled or reused from the cache while its bytes are
// the same; every failure quarantines.
std::shared_ptr<const CompiledComponent> load_component(ExtensionRuntime& runtime, const AddonRegistryEntry& entry) {
    std::error_code ec;
    // Resolving the manifest first makes the package directory a canonical path, which the
    // containment check below relies on.
    const fs::path manifest = fs::canonical(entry.manifest_path, ec);
    if (ec) fail("manifest_unavailable", fmt::format("The installed add-on manifest cannot be resolved: {}", ec.message()), FailureKind::Quarantine);
    const fs::path package = manifest.parent_path();
    if (package.empty()) fail("manifest_unavailable", "The installed add-on manifest has no package directory.", FailureKind::Quarantine);
    const fs::path file = fs::canonical(package / entry.manifest.entry_component, ec);
    if (ec)
        fail("component_unavailable", fmt::format("The installed add-on component cannot be resolved: {}", ec.message()),
             FailureKind::Quarantine);
    // The component path was resolved through its links, so a link inside the package that leads
    // elsewhere is refused here, before the file is read.
    if (!inside(package, file))
        fail("component_path_escape", "The installed add-on component resolves outside its package directory.", FailureKind::Quarantine);
    const auto status = fs::status(file, ec);
    if (ec)
        fail("component_unavailable", fmt::format("The installed add-on component cannot be read: {}", ec.message()),
             FailureKind::Quarantine);
    if (!fs::is_regular_file(status)) fail("component_unavailable", "The installed add-on component is not a regular file.", FailureKind::Quarantine);
    const auto size = fs::file_size(file, ec);
    // Refuses a large file before it is loaded into memory. A failed size query does not stop the
    // load, because the bytes read are measured again below.
    if (!ec && size > runtime.limits().component_bytes)
        fail("component_size_limit", fmt::format("The add-on component exceeds the {} byte runtime limit.", runtime.limits().component_bytes),
             FailureKind::Quarantine);
    auto bytes = files::read_file(file);
    if (!bytes)
        fail("component_unavailable",
             fmt::format("The installed add-on component cannot be read: {}", std::error_code(bytes.error(), std::generic_category()).message()),
             FailureKind::Quarantine);
    // Repeated on the bytes in hand, since the file may have grown after the size query.
    if (bytes->size() > runtime.limits().component_bytes)
        fail("component_size_limit", fmt::format("The add-on component exceeds the {} byte runtime limit.", runtime.limits().component_bytes),
             FailureKind::Quarantine);
    const std::string digest_text = digest::sha256(*bytes);
    std::array<std::uint8_t, 32> digest{};
    std::copy_n(digest_text.begin(), std::min<std::size_t>(32, digest_text.size()), digest.begin());
    {
        std::lock_guard lock(runtime.component_cache_mutex);
        // The path alone is no hit: a component replaced on disk under the same path gives a
        // different digest and is compiled again.
        if (auto it = runtime.component_cache.find(file); it != runtime.component_cache.end() && it->second.digest == digest)
            return it->second.component;
    }
    auto compiled = compile_component(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!compiled)
        fail("invalid_component", fmt::format("The installed add-on component is invalid: {}", compiled.error()), FailureKind::Quarantine);
    // The lock is not held while compiling, so two invocations may compile the same file at once.
    // The later store replaces the earlier entry for that path, and each caller keeps its own
    // component alive through the shared pointer.
    std::lock_guard lock(runtime.component_cache_mutex);
    runtime.component_cache[file] = ComponentCacheEntry{digest, *compiled};
    return *compiled;
}

// Steps run after admission: a command result, or a RuntimeFailure thrown as Failed.
CommandResult run_admitted(ExtensionHost& host, const AddonRegistryEntry& entry, const Reservation& reservation,
                           std::string_view command_id, const std::vector<NamedValue>& arguments,
                           const LocationScope& scope) {
    ExtensionRuntime& runtime = host.runtime();
    const RuntimeLimits& limits = runtime.limits();
    // The reservation's slot was counted against one add-on, so it must not be used to run
    // another.
    if (reservation.addon_id() != entry.id)
        fail("runtime_reservation_mismatch", "The invocation reservation does not belong to this add-on runtime request.", FailureKind::Plain);

    // Serialized only to prove that the input can be written and to measure it; the component
    // receives the arguments as component values further down.
    std::string input;
    try {
        input = serialize_addon_input(AddonCommandInput{std::string(command_id), arguments});
    } catch (const std::exception& e) {
        fail("invalid_runtime_input", fmt::format("Command input cannot cross the extension boundary: {}", e.what()), FailureKind::Plain);
    }
    if (input.size() > limits.input_bytes)
        fail("runtime_input_limit", fmt::format("Command input exceeds the {} byte runtime limit.", limits.input_bytes), FailureKind::Plain);

    const auto component = load_component(runtime, entry);

    // The clock starts after the component is loaded, so compiling does not use up the invocation
    // timeout.
    const auto started = std::chrono::steady_clock::now();
    wasm::StoreLimits store_limits;
    store_limits.memory_bytes = limits.memory_bytes;
    store_limits.table_elements = limits.table_elements;
    store_limits.instances = limits.instances;
    store_limits.memories = limits.memories;
    store_limits.tables = limits.tables;
    wasm::Store store(runtime.engine(), store_limits);
    // Fuel bounds the work the component may execute, while the epoch callback below bounds
    // elapsed time and carries cancellation.
    store.set_fuel(limits.fuel);
    const auto cancel = reservation.cancel_flag();
    store.set_epoch_deadline(1);
    // Captures the flag's shared pointer and the times by value, so the callback does not depend
    // on the lifetime of this function's locals.
    store.set_epoch_callback([cancel, started, timeout = limits.invocation_timeout](wasm::Store&) -> std::expected<std::uint64_t, wasm::Trap> {
        if (cancel->load(std::memory_order_relaxed))
            return std::unexpected(wasm::Trap{wasm::TrapKind::Interrupted, "extension invocation cancelled"});
        // Within the timeout, grants one more epoch and so comes back to these checks at the next
        // one. With a 30 second timeout, a check at 29.9 seconds goes on and one at 30 seconds
        // traps.
        if (std::chrono::steady_clock::now() - started < timeout) return 1;
        return std::unexpected(wasm::Trap{wasm::TrapKind::Interrupted, "extension invocation timed out"});
    });
    wc::Linker linker;
    try {
        wasm::wasi::link(linker, std::make_shared<wasm::wasi::Context>());
    } catch (const std::exception& e) {
        fail("runtime_wasi_configuration", fmt::format("Failed to configure the restricted WASI host: {}", e.what()), FailureKind::Crash);
    }

    // Traps from instantiation and from calls both end here. The cancel flag and the start time go
    // along with the trap, so the failure can be described by what led to it.
    auto call_failed = [&](const wasm::Trap& t) {
        throw Failed{runtime_failure_text(t, cancel->load(), started, limits.invocation_timeout)};
    };
    auto world = instantiate_addon_world(store, *component, linker);
    if (!world) call_failed(world.error());
    // Runs one exported function and turns a trap into Failed, so the steps below read as a plain
    // sequence. A function without a result yields a default Value.
    auto call = [&](const wc::Func* f, std::vector<wc::Value> args) -> wc::Value {
        auto r = world->instance->call(*f, args);
        if (!r) call_failed(r.error());
        return r->value_or(wc::Value{});
    };

    // The add-on is told the capabilities approved for it as a whole, not just those this command
    // requires.
    wc::Value caps{.kind = K::List};
    for (auto c : entry.approved_capabilities) caps.items.push_back(text_value(std::string(capability_text(c))));
    const wc::Value activated = call(world->activate, {wc::Value{.kind = K::Record, .items = {text_value("1.0.0"), text_value(entry.id), caps}}});
    // Case 1 is the error side of the result. A refused activation counts as a crash, and the
    // command is never invoked.
    if (activated.bits == 1) fail("addon_activation_failed", addon_error_text(activated.items[0], limits.output_bytes), FailureKind::Crash);
    check_health_report(activated.items[0], limits.output_bytes);

    // The outcome is kept unread until health and deactivation have run, so the add-on is shut
    // down even when its command returned an error. A trap, an unhealthy report or a failed
    // deactivation therefore takes precedence over the command's own error.
    const wc::Value outcome = call(world->invoke, {wc::Value{.kind = K::Record, .items = {text_value(std::string(command_id)), to_component(arguments)}}});
    check_health_report(call(world->health, {}), limits.output_bytes);
    const wc::Value deactivated = call(world->deactivate, {});
    if (deactivated.bits == 1)
        fail("addon_deactivation_failed", addon_error_text(deactivated.items[0], limits.output_bytes), FailureKind::Crash);
    // An error the command returns is an ordinary answer, hence Plain: it is neither recorded as a
    // crash nor counted towards the limit.
    if (outcome.bits == 1) fail("addon_command_failed", addon_error_text(outcome.items[0], limits.output_bytes), FailureKind::Plain);

    // Locations come from the add-on, so they are checked against the repositories this invocation
    // could read before the result goes any further.
    auto checked = validate_result_locations(
        CommandResult{from_component_list(outcome.items[0].items[0]), option_text(outcome.items[0].items[1])}, scope);
    if (!checked) fail(checked.error().code, checked.error().message, FailureKind::Plain);
    CommandResult result = std::move(*checked);
    // As with the input, the text serves to check and measure; the typed result is what is
    // returned.
    std::string output;
    try {
        output = serialize_addon_output(result);
    } catch (const std::exception& e) {
        fail("runtime_output_invalid", fmt::format("Add-on output cannot cross the extension boundary: {}", e.what()), FailureKind::Quarantine);
    }
    if (output.size() > limits.output_bytes)
        fail("runtime_output_limit", fmt::format("Add-on output exceeds the {} byte runtime limit.", limits.output_bytes), FailureKind::Quarantine);
    {
        // Reached only when every step succeeded, so the count covers crashes since the last full
        // success. A Plain failure in between does not reset it.
        std::lock_guard lock(runtime.invocation_mutex);
        if (auto it = runtime.invocations.crash_counts.find(entry.id); it != runtime.invocations.crash_counts.end())
            runtime.invocations.crash_counts.erase(it);
    }
    return result;
}

}  // namespace

CommandResult invoke_addon_command(ExtensionHost& host, std::string_view addon_id, std::string_view command_id,
                                   std::vector<NamedValue> arguments, std::optional<std::string> repository_path) {
    ExtensionRuntime& runtime = host.runtime();
    // The lock lifecycle changes hold: no invocation is admitted while one stops the add-on.
    std::unique_lock operation(host.lifecycle_lock());
    // The built-in diagnostics are answered straight from the registry and return while the
    // lifecycle lock is held, before any reservation, session or component is set up.
    if (addon_id == kDiagnosticsAddonId)
        return host.with_registry([&](RegistryCore& core) { return invoke_builtin_diagnostics(core, addon_id, command_id, arguments); });

    // A copy, so the rest of the invocation works from one state of the entry even after the
    // lifecycle lock is released.
    const AddonRegistryEntry entry = host.with_registry([&](RegistryCore& core) { return require_runnable_addon(core, addon_id); });

    // The input the command declares, gathered by the host in this order.
    arguments = prepare_state_source(host, entry, command_id, std::move(arguments));
    FleetPreparation fleet = prepare_fleet_source(host, addon_id, command_id, std::move(arguments));
    arguments = prepare_changed_source(host, entry, command_id, std::move(fleet.arguments), repository_path);
    WorkspacePreparation workspace = prepare_workspace_source(host, entry, command_id, std::move(arguments), repository_path);
    arguments = std::move(workspace.arguments);
    // Collects what the gathering steps read: the fleet repositories and the workspace repository.
    // Result locations are later validated against it.
    const LocationScope scope{std::move(fleet.repositories), workspace.repository, workspace.repository_label};

    const auto& commands = entry.manifest.commands;
    const auto command = std::find_if(commands.begin(), commands.end(), [&](const auto& c) { return c.id == command_id; });
    if (entry.state != AddonState::Enabled || !entry.enabled) throw AppError::invalid("add-on is not enabled");
    if (command == commands.end()) throw AppError::invalid("command is not declared by the add-on");
    // Tested after gathering, so input bound by the host counts as an argument just as the
    // caller's own does.
    if (!command->accepts_input && !arguments.empty()) throw AppError::invalid("this add-on command does not accept arguments");
    // Each required capability has to be among the approved ones; a command that requires none
    // passes.
    for (auto c : command->required_capabilities)
        if (std::find(entry.approved_capabilities.begin(), entry.approved_capabilities.end(), c) == entry.approved_capabilities.end())
            throw AppError::invalid("command capabilities are not approved");

    // Held until the invocation has been closed and booked, so that a lifecycle change waiting
    // for the add-on to stop sees its outcome recorded.
    std::optional<Reservation> reservation;
    {
        // Counting and inserting happen under one lock, so two callers cannot both take the last
        // slot. With a limit of 4, a caller that finds 3 active is admitted and the next one is
        // refused.
        std::lock_guard lock(runtime.invocation_mutex);
        auto& active = runtime.invocations.active;
        const auto mine = std::count_if(active.begin(), active.end(), [&](const auto& a) { return a.second.addon_id == entry.id; });
        if (active.size() >= runtime.limits().max_invocations)
            throw AppError::other("add-on runtime rejected the invocation: runtime_busy: The extension runtime concurrency limit has been reached.");
        if (static_cast<std::uint64_t>(mine) >= runtime.limits().max_invocations_per_addon)
            throw AppError::other("add-on runtime rejected the invocation: addon_runtime_busy: The add-on concurrency limit has been reached.");
        const InvocationId id = uuid::new_v4_bytes();
        auto flag = std::make_shared<std::atomic<bool>>(false);
        active[id] = ActiveInvocation{entry.id, flag};
        reservation.emplace(runtime, entry.id, id, flag);
    }
    // Opened while the lifecycle lock is still held, so no lifecycle change falls between
    // admission and the journal entry. If it throws, the reservation gives the slot back.
    const uuid::Bytes session = host.with_registry([&](RegistryCore& core) { return begin_runtime_session(core, entry.id); });
    // The add-on runs without this lock; otherwise a long command would block lifecycle changes
    // and other invocations until it ended.
    operation.unlock();

    std::optional<RuntimeFailure> failure;
    std::optional<CommandResult> result;
    bool counted = true;
    try {
        result = run_admitted(host, entry, *reservation, command_id, arguments, scope);
    } catch (const Failed& f) {
        failure = f.failure;
        counted = f.failure.code != "runtime_reservation_mismatch" && f.failure.code != "invalid_runtime_input" &&
                  f.failure.code != "runtime_input_limit";
    }

    if (failure && counted && failure->kind == FailureKind::Crash) {
        std::lock_guard lock(runtime.invocation_mutex);
        auto& count = runtime.invocations.crash_counts[entry.id];
        // Stops at the maximum instead of wrapping to 0, which would put the add-on back under the
        // limit.
        if (count < UINT32_MAX) ++count;
        // With a limit of 3, the first two crashes stay Crash and the third becomes Quarantine.
        // The code is left as it was, so the record still names the last cause.
        if (count >= runtime.limits().crash_limit) {
            failure->kind = FailureKind::Quarantine;
            failure->message = fmt::format("{} The add-on reached the {} crash limit.", failure->message, runtime.limits().crash_limit);
        }
    }

    try {
        // The session is closed after success and after a caught failure alike, before the outcome
        // is recorded.
        host.with_registry([&](RegistryCore& core) { remove_runtime_session_file(core, session); });
    } catch (const AppError& e) {
        // A journal that cannot be closed fails the call even if the command succeeded: its result
        // is dropped, and a failure from the run is not recorded.
        host.with_registry([&](RegistryCore& core) {
            record_addon_crash(core, entry.id, "runtime_journal_failure",
                               "Quillmoor could not close the extension runtime recovery journal.", false);
        });
        throw AppError::other(fmt::format("add-on runtime journal failed: {}", e.what()));
    }
    if (failure) {
        if (failure->kind != FailureKind::Plain)
            host.with_registry([&](RegistryCore& core) {
                record_addon_crash(core, entry.id, failure->code, failure->message, failure->kind == FailureKind::Quarantine);
            });
        // Quarantine also drops the fleet reads the host holds for this add-on.
        if (failure->kind == FailureKind::Quarantine)
            drop_addon_fleet_reads(host, entry.id);
        throw AppError::other(fmt::format("add-on runtime failed: {}", failure->display()));
    }

    // State is stored only for a result that passed every check and whose session was closed; a
    // failed run has left by now.
    persist_state_source(host, entry, command_id, *result);
    // The workspace note follows the add-on's message after a space, or stands alone when there is
    // none: "Done." and "Files skipped." become "Done. Files skipped."
    if (workspace.note)
        result->message = result->message ? *result->message + " " + *workspace.note : *workspace.note;
    return std::move(*result);
}

}  // namespace qm::addons
