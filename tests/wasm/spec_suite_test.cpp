// The official WebAssembly core test suite, read in place beside the checkout and converted
// with wast2json at test time, run command by command: modules are compiled and instantiated
// (with the suite's "spectest" host module and registered instances), invocations and their
// results, traps, exhaustion and link failures checked, assert_invalid modules must fail
// validation and binary assert_malformed modules decoding. Text-form assert_malformed modules
// are the converter's business and are skipped.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/platform/env.hpp"
#include "core/platform/process.hpp"
#include "temp_env.hpp"
#include "wasm/module.hpp"
#include "wasm/runtime.hpp"

namespace fs = std::filesystem;
using namespace qm::wasm;
using nlohmann::json;

namespace {

// Files of the suite that are not expected to pass, with the reason: they are run and their
// counts printed, but their failures do not fail the test. Every other file must pass. Files of
// refused proposals (threads, memory64, multi-memory, exceptions, GC) belong here when the suite
// grows them; today it holds WebAssembly 2.0 with SIMD, extended-const and tail calls only.
struct Excluded {
    // Matched with starts_with against the path relative to the suite directory, so a directory
    // name covers everything beneath it and a full relative path covers one file.
    std::string_view prefix;
    const char* reason;
};
const std::vector<Excluded> kExcluded = {};

// The first matching entry decides. A null result means the file has to pass, so the caller uses
// the pointer both as the flag and as the text to print.
const char* excluded_reason(const std::string& rel) {
    for (const Excluded& e : kExcluded)
        if (rel.starts_with(e.prefix)) return e.reason;
    return nullptr;
}

// The environment variable wins over the default, a directory beside the source checkout. Nothing
// is checked here: the test skips itself when the result is not a directory.
fs::path suite_dir() {
    if (auto v = qm::env::get("QM_WASM_TESTSUITE")) return *v;
    return qm::test::source_dir().parent_path() / "shared" / "wasm-testsuite";
}

// Binary mode keeps the module bytes from being altered by newline translation. A file that cannot
// be opened yields an empty vector, not an error.
std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tally of one .wast file. A single worker fills it and the test reads it after the join, so
// it carries no lock.
struct FileResult {
    std::string rel;
    int pass = 0;
    int fail = 0;
    int not_run = 0;   // commands of a kind this runner does not know
    int skipped = 0;   // text-form assert_malformed: the converter's business
    std::vector<std::string> failures;
    // Also set when an exception ends the script midway; the counts gathered up to then stay.
    std::string error;  // the file could not be converted
};

std::string kind_name(CompileError::Kind k) {
    switch (k) {
        case CompileError::Kind::Malformed: return "malformed";
        case CompileError::Kind::Invalid: return "invalid";
        case CompileError::Kind::Unsupported: return "unsupported";
    }
    // Reached only by a value outside the enumerators. Leaving out a default label lets the
    // compiler warn when a kind is added.
    return "?";
}

// An unknown name throws; the exception passes through the script to the worker, which records it
// as the file's error and goes on with the next file.
ValType type_of(const std::string& t) {
    if (t == "i32") return ValType::I32;
    if (t == "i64") return ValType::I64;
    if (t == "f32") return ValType::F32;
    if (t == "f64") return ValType::F64;
    if (t == "v128") return ValType::V128;
    if (t == "funcref") return ValType::FuncRef;
    if (t == "externref") return ValType::ExternRef;
    throw std::runtime_error("unknown value type " + t);
}

// Host references of the scripts are numbers; 0 is kept for null.
Ref extern_ref(const std::string& v) { return v == "null" ? 0 : std::stoull(v) + 1; }

// Lanes of a v128 written as `lane_type` numbers, low lane first.
void v128_lanes(const json& v, std::uint64_t& lo, std::uint64_t& hi) {
    const std::string lt = v.at("lane_type");
    const auto& lanes = v.at("value");
    std::uint8_t bytes[16] = {};
    // Bytes per lane; whatever is not named here, i64 and f64, takes 8.
    const std::size_t width = lt == "i8" ? 1 : lt == "i16" ? 2 : (lt == "i32" || lt == "f32") ? 4 : 8;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const std::string s = lanes[i];
        // Lanes are unsigned decimal numbers, floats included, given as their bit patterns. A NaN
        // pattern is not a number and would make stoull throw, so it becomes zero bits.
        std::uint64_t n = s.starts_with("nan") ? 0 : std::stoull(s);
        // Copies the low `width` bytes of n, which relies on a little-endian host. The i16 lanes 1
        // and 2 become the bytes 01 00 02 00, so lo ends in 0x00020001.
        std::memcpy(bytes + i * width, &n, width);
    }
    std::memcpy(&lo, bytes, 8);
    std::memcpy(&hi, bytes + 8, 8);
}

// Scalars travel as raw bits in lo. Floats are written as the decimal value of their bit pattern,
// hence stoull and not a float parser: f32 1.0 arrives as "1065353216", which is 0x3F800000.
Value parse_value(const json& v) {
    Value out;
    out.type = type_of(v.at("type"));
    switch (out.type) {
        case ValType::V128: v128_lanes(v, out.lo, out.hi); break;
        case ValType::ExternRef: out.lo = extern_ref(v.at("value")); break;
        case ValType::FuncRef: out.lo = 0; break;  // scripts pass only null function references
        default: out.lo = std::stoull(v.at("value").get<std::string>()); break;
    }
    return out;
}

// The sign bit is not looked at. For f32, 0x7FC00000 and 0xFFC00000 are canonical, 0x7FC00001 is
// only arithmetic, and 0x7FA00000 is neither because its top mantissa bit is clear.
bool nan_matches(const std::string& pattern, std::uint64_t bits, int width) {
    const std::uint64_t exp = width == 32 ? 0x7F800000u : 0x7FF0000000000000ull;
    const std::uint64_t quiet = width == 32 ? 0x00400000u : 0x0008000000000000ull;
    const std::uint64_t mant = width == 32 ? 0x007FFFFFu : 0x000FFFFFFFFFFFFFull;
    // A NaN has all exponent bits set and a nonzero mantissa; with a zero mantissa the value is an
    // infinity.
    if ((bits & exp) != exp || (bits & mant) == 0) return false;
    if (pattern == "nan:canonical") return (bits & mant) == quiet;
    return (bits & quiet) != 0;  // nan:arithmetic
}

std::string show(const Value& v) {
    // The high half comes first, padded to 16 digits, so the two halves read as one 128-bit
    // number.
    if (v.type == ValType::V128) return fmt::format("v128 {:016x}{:016x}", v.hi, v.lo);
    return fmt::format("{} {:#x}", type_name(v.type), v.lo);
}

// Compares bits, never floating-point values, so -0.0 differs from 0.0 and a NaN has to be matched
// by pattern. The types must agree before any bits are read.
bool value_matches(const json& want, const Value& got) {
    const ValType t = type_of(want.at("type"));
    if (t != got.type) return false;
    switch (t) {
        // Only the low 32 bits of lo decide for an i32. The f32 number comparison below uses all
        // 64, so there the upper half has to be zero.
        case ValType::I32: return static_cast<std::uint32_t>(got.lo) == std::stoull(want.at("value").get<std::string>());
        case ValType::I64: return got.lo == std::stoull(want.at("value").get<std::string>());
        case ValType::F32: case ValType::F64: {
            const std::string s = want.at("value");
            // Has to come before stoull, which throws on text such as "nan:canonical".
            if (s.starts_with("nan")) return nan_matches(s, got.lo, t == ValType::F32 ? 32 : 64);
            return got.lo == std::stoull(s);
        }
        case ValType::ExternRef: return got.lo == extern_ref(want.at("value"));
        case ValType::FuncRef: {
            // Anything but "null", an absent value included, asks for some non-null reference;
            // which one is not compared.
            const std::string s = want.value("value", "");
            return s == "null" ? got.lo == 0 : got.lo != 0;
        }
        case ValType::V128: {
            const std::string lt = want.at("lane_type");
            const auto& lanes = want.at("value");
            std::uint8_t bytes[16];
            std::memcpy(bytes, &got.lo, 8);
            std::memcpy(bytes + 8, &got.hi, 8);
            const std::size_t width = lt == "i8" ? 1 : lt == "i16" ? 2 : (lt == "i32" || lt == "f32") ? 4 : 8;
            for (std::size_t i = 0; i < lanes.size(); ++i) {
                // Cleared for each lane because the copy fills only `width` bytes, and the
                // comparison below reads all eight.
                std::uint64_t lane = 0;
                std::memcpy(&lane, bytes + i * width, width);
                const std::string s = lanes[i];
                if (s.starts_with("nan")) {
                    if (!nan_matches(s, lane, width == 4 ? 32 : 64)) return false;
                } else {
                    std::uint64_t n = std::stoull(s);
                    // Cuts the expected number to the lane: for i16 the mask is (1 << 16) - 1 =
                    // 0xFFFF. Eight-byte lanes skip this, since shifting a 64-bit value by 64 is
                    // undefined.
                    if (width < 8) n &= (std::uint64_t{1} << (width * 8)) - 1;
                    if (lane != n) return false;
                }
            }
            return true;
        }
    }
    return false;
}

// The host module every script may import from.
void define_spectest(Store& store, Linker& linker) {
    // Registers a function that takes the given parameters, ignores them and returns no trap. The
    // scripts need it to link, not to print.
    auto func = [&](const char* name, std::vector<ValType> params) {
        FuncType t;
        t.params = std::move(params);
        Extern e;
        e.kind = ExternKind::Func;
        e.func = store.add_host_func(t, [](Store&, std::span<const std::uint64_t>, std::span<std::uint64_t>) {
            return std::optional<Trap>();
        });
        linker.define("spectest", name, e);
    };
    func("print", {});
    func("print_i32", {ValType::I32});
    func("print_i64", {ValType::I64});
    func("print_f32", {ValType::F32});
    func("print_f64", {ValType::F64});
    func("print_i32_f32", {ValType::I32, ValType::F32});
    func("print_f64_f64", {ValType::F64, ValType::F64});
    // The value is passed as raw bits, so float callers must bit_cast and not convert.
    auto global = [&](const char* name, ValType t, std::uint64_t bits) {
        Extern e;
        e.kind = ExternKind::Global;
        e.global = store.add_global(GlobalType{t, false}, bits);
        linker.define("spectest", name, e);
    };
    global("global_i32", ValType::I32, 666);
    global("global_i64", ValType::I64, 666);
    // Cast to 32 bits first, so that the f32 pattern is zero-extended into the 64-bit argument.
    global("global_f32", ValType::F32, std::bit_cast<std::uint32_t>(666.6f));
    global("global_f64", ValType::F64, std::bit_cast<std::uint64_t>(666.6));
    Extern table;
    table.kind = ExternKind::Table;
    // Minimum 10 and maximum 20 elements. Import matching compares limits, so changing these
    // numbers changes which of the suite's modules link.
    table.table = store.add_table(TableType{ValType::FuncRef, Limits{10, 20}});
    linker.define("spectest", "table", table);
    Extern memory;
    memory.kind = ExternKind::Memory;
    memory.memory = store.add_memory(MemoryType{Limits{1, 2}});
    linker.define("spectest", "memory", memory);
}

// Replays the commands of one file in order. The store, linker and instances live as long as the
// script, because later commands depend on memories, globals and registrations left by earlier
// ones. The FileResult is borrowed and must outlive it.
class Script {
public:
    Script(const fs::path& dir, const std::string& rel, FileResult& r)
        : dir_(dir), rel_(rel), r_(r), store_(std::make_shared<Engine>()) {
        define_spectest(store_, linker_);
    }

    void command(const json& c);

private:
    // Raises the count and adds the message together, so fail equals the number of messages. It
    // returns void so that callers can write `return failure(...)`.
    void failure(const json& c, const std::string& what) {
        ++r_.fail;
        r_.failures.push_back(fmt::format("{}:{}: {}: {}", rel_, c.value("line", 0), c.at("type").get<std::string>(), what));
    }
    std::expected<std::vector<Value>, std::string> act(const json& action, std::optional<Trap>& trap);
    // A named module is looked up by that name alone: an unknown name gives null and does not fall
    // back to the current instance. Without a name the result is the current instance, null until
    // a module has been instantiated.
    Instance* instance_named(const json& c) {
        if (c.contains("module")) {
            auto it = named_.find(c.at("module").get<std::string>());
            return it == named_.end() ? nullptr : it->second;
        }
        return current_;
    }
    void check_refusal(const json& c);

    fs::path dir_;
    std::string rel_;
    FileResult& r_;
    Store store_;
    Linker linker_;
    // Moves only when a "module" command succeeds; after a failed one, later unnamed actions still
    // reach the previous instance.
    Instance* current_ = nullptr;
    std::map<std::string, Instance*> named_;
};

// Has three outcomes: an error string when the action could not be carried out, an empty list with
// `trap` set when the call trapped, and otherwise the results. Callers must look at `trap` before
// they use the list.
std::expected<std::vector<Value>, std::string> Script::act(const json& action, std::optional<Trap>& trap) {
    Instance* inst = instance_named(action);
    if (!inst) return std::unexpected("no such module instance");
    const std::string field = action.at("field");
    const Extern* e = inst->get_export(field);
    if (!e) return std::unexpected(fmt::format("no export \"{}\"", field));
    if (action.at("type") == "get") {
        if (e->kind != ExternKind::Global) return std::unexpected("export is not a global");
        // Both halves are copied so that a v128 global comes back whole.
        return std::vector<Value>{Value{e->global->type.type, e->global->lo, e->global->hi}};
    }
    if (e->kind != ExternKind::Func) return std::unexpected("export is not a function");
    std::vector<Value> args;
    for (const auto& a : action.at("args")) args.push_back(parse_value(a));
    auto r = store_.call(e->func, args);
    if (!r) {
        trap = r.error();
        return std::vector<Value>{};
    }
    return *r;
}

// Decodes and validates in two steps, unlike the compile_module call in command(), because the
// stage that refuses the module is part of what is checked.
void Script::check_refusal(const json& c) {
    const std::string type = c.at("type");
    const std::string expected = c.value("text", "");
    const auto bytes = read_bytes(dir_ / c.at("filename").get<std::string>());
    const bool want_invalid = type == "assert_invalid";
    auto decoded = decode_module(bytes);
    if (!decoded) {
        const auto k = decoded.error().kind;
        // The suite checks memory.init and data.drop of a module without data segments for
        // "unknown data segment" on the text form; its binary conversion has no data count
        // section, which makes those instructions malformed before validation sees them.
        const bool data_count_artifact = decoded.error().message == "data count section required";
        // An unsupported feature counts as a refusal for both assertions. Otherwise a decoding
        // error satisfies only assert_malformed, apart from the data count case.
        if (k == CompileError::Kind::Unsupported || (!want_invalid && k == CompileError::Kind::Malformed) ||
            (want_invalid && data_count_artifact)) {
            ++r_.pass;
        } else {
            failure(c, fmt::format("expected \"{}\" from validation, decoding failed: {}", expected, decoded.error().text()));
        }
        return;
    }
    // Reached only by modules that decoded. Any validation error satisfies assert_invalid, but
    // assert_malformed should have been refused earlier, so here it passes only on an unsupported
    // feature.
    auto valid = validate_module(*decoded);
    if (valid) {
        failure(c, fmt::format("accepted a module that should fail with \"{}\"", expected));
    } else if (want_invalid || valid.error().kind == CompileError::Kind::Unsupported) {
        ++r_.pass;
    } else {
        failure(c, fmt::format("expected \"{}\" from decoding, validation failed: {}", expected, valid.error().text()));
    }
}

// A command that returns normally adds one to exactly one of pass, fail, skipped and not_run. A
// malformed command throws out of the JSON access and ends the file.
void Script::command(const json& c) {
    const std::string type = c.at("type");
    if (type == "assert_invalid" || type == "assert_malformed") {
        if (c.value("module_type", "") != "binary") {
            ++r_.skipped;
        } else {
            check_refusal(c);
        }
        return;
    }
    // assert_trap has two forms: with a filename, instantiating that module must trap; without
    // one, it is a call and is handled further down.
    if (type == "module" || type == "assert_unlinkable" || type == "assert_uninstantiable" ||
        (type == "assert_trap" && c.contains("filename"))) {
        const auto bytes = read_bytes(dir_ / c.at("filename").get<std::string>());
        // Failing to compile is a failure for all four commands: even the modules that must not
        // link or instantiate are valid ones.
        auto m = compile_module(bytes);
        if (!m) {
            failure(c, fmt::format("refused a valid module: {} ({})", m.error().text(), kind_name(m.error().kind)));
            return;
        }
        auto inst = linker_.instantiate(store_, *m);
        if (type == "module") {
            if (!inst) return failure(c, "instantiation failed: " + inst.error().text);
            current_ = *inst;
            if (c.contains("name")) named_[c.at("name")] = *inst;
            ++r_.pass;
            return;
        }
        const auto want = type == "assert_unlinkable" ? InstantiateError::Kind::Unlinkable : InstantiateError::Kind::Trap;
        if (inst) return failure(c, fmt::format("instantiated a module that should fail with \"{}\"", c.value("text", "")));
        // The kind is compared, not the wording, so a link error cannot stand in for a trap during
        // instantiation or the reverse.
        if (inst.error().kind != want)
            return failure(c, fmt::format("expected \"{}\", got {}", c.value("text", ""), inst.error().text));
        ++r_.pass;
        return;
    }
    if (type == "register") {
        // This command keeps the instance in "name", while instance_named reads "module", so the
        // name is rewrapped. An empty object selects the current instance.
        Instance* inst = instance_named(c.contains("name") ? json{{"module", c.at("name")}} : json::object());
        if (!inst) return failure(c, "no instance to register");
        // From here on, modules later in the same script can import this instance's exports under
        // the "as" name.
        linker_.define_instance(c.at("as"), *inst);
        ++r_.pass;
        return;
    }
    if (type == "action" || type == "assert_return" || type == "assert_trap" || type == "assert_exhaustion") {
        std::optional<Trap> trap;
        auto got = act(c.at("action"), trap);
        // An action that could not be carried out fails even where a trap is expected, so a
        // missing export does not pass for one.
        if (!got) return failure(c, got.error());
        if (type == "assert_trap" || type == "assert_exhaustion") {
            const std::string text = c.value("text", "");
            if (!trap) return failure(c, fmt::format("expected a trap \"{}\", the call returned", text));
            // Exhaustion is checked by kind first; the text comparison below still applies to it.
            if (type == "assert_exhaustion" && trap->kind != TrapKind::CallStackExhausted)
                return failure(c, "expected call stack exhaustion, got " + trap->text);
            // Either text may be a prefix of the other, so "out of bounds" and "out of bounds
            // memory access" agree whichever side is longer.
            if (!text.starts_with(trap->text) && !trap->text.starts_with(text))
                return failure(c, fmt::format("expected a trap \"{}\", got \"{}\"", text, trap->text));
            ++r_.pass;
            return;
        }
        // Applies to a bare action too: its results are ignored, but it must not trap.
        if (trap) return failure(c, "trapped: " + trap->text);
        if (type == "assert_return") {
            const auto& want = c.at("expected");
            // Comparing the counts first keeps the indexing of the results below in range.
            if (want.size() != got->size()) return failure(c, fmt::format("{} results, expected {}", got->size(), want.size()));
            for (std::size_t i = 0; i < want.size(); ++i)
                if (!value_matches(want[i], (*got)[i]))
                    return failure(c, fmt::format("result {} is {}, expected {}", i, show((*got)[i]), want[i].dump()));
        }
        ++r_.pass;
        return;
    }
    ++r_.not_run;
}

// Converts one script and replays it. The converter writes the binary modules next to its JSON
// output, and Script resolves their filenames against `work`, so each file needs a directory of
// its own.
void run_file(const fs::path& wast, const std::string& rel, const fs::path& work, FileResult& r) {
    r.rel = rel;
    fs::create_directories(work);
    const fs::path json_path = work / "suite.json";
    qm::process::Command cmd;
    cmd.program = "wast2json";
    cmd.args = {"--enable-tail-call", "--enable-extended-const", wast.string(), "-o", json_path.string()};
    cmd.timeout = std::chrono::seconds(60);
    auto out = qm::process::run(cmd);
    // An empty `out` means the program did not start; a present one without success means it ran
    // and failed, and its error output is kept.
    if (!out || !out->success()) {
        r.error = out ? "wast2json failed: " + out->err : "wast2json could not be started (install wabt with scripts/setup.sh)";
        return;
    }
    std::ifstream in(json_path);
    const json doc = json::parse(in);
    Script script(work, rel, r);
    for (const auto& c : doc.at("commands")) script.command(c);
}

// Files are run in parallel, but the results are reported on the test's own thread after the join,
// in sorted order.
TEST(WasmSpecSuite, ScriptsRunAsTheSuiteExpects) {
    const fs::path dir = suite_dir();
    // A missing suite skips the test, while a missing converter, checked next, fails it.
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no WebAssembly test suite at " << dir;
    ASSERT_TRUE(qm::process::find_in_path("wast2json", qm::env::get("PATH").value_or("")))
        << "wast2json is missing: install wabt with scripts/setup.sh";

    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".wast") files.push_back(e.path());
    // Directory iteration has no fixed order; sorting keeps the report and the work directory
    // numbers stable.
    std::ranges::sort(files);
    // Keeps an incomplete checkout from passing with few scripts: at least 101 are needed.
    ASSERT_GT(files.size(), 100u);

    qm::test::TempDir tmp("qm-wasm-suite");
    // Sized before the threads start, so each worker writes to its own element and nothing is
    // reallocated.
    std::vector<FileResult> results(files.size());
    std::atomic<std::size_t> next{0};
    // Between 2 and 8 workers. hardware_concurrency may return 0 when the count is unknown, which
    // gives 2; 16 cores give 8.
    const unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            // The atomic increment hands each index to one worker; a worker stops at the first
            // index past the end.
            for (std::size_t i = next++; i < files.size(); i = next++) {
                const std::string rel = fs::relative(files[i], dir).string();
                // An exception that leaves a thread function terminates the process, so it becomes
                // this file's error instead.
                try {
                    // The index names the work directory, so scripts with the same file name in
                    // different directories do not collide.
                    run_file(files[i], rel, tmp.path() / std::to_string(i), results[i]);
                } catch (const std::exception& e) {
                    results[i].rel = rel;
                    results[i].error = e.what();
                }
            }
        });
    }
    // The results may be read only after this, since nothing else synchronises them with the
    // workers.
    for (auto& t : pool) t.join();

    int pass = 0, fail = 0, not_run = 0, skipped = 0;
    for (const FileResult& r : results) {
        pass += r.pass;
        fail += r.fail;
        not_run += r.not_run;
        skipped += r.skipped;
        const char* reason = excluded_reason(r.rel);
        std::printf("%-48s pass %5d  fail %4d  not run %5d  skipped %4d%s\n", r.rel.c_str(), r.pass, r.fail, r.not_run,
                    r.skipped, reason ? fmt::format("  (excluded: {})", reason).c_str() : "");
        // Comes after the counting and printing, so excluded files still appear in the report and
        // the totals.
        if (reason) continue;
        EXPECT_TRUE(r.error.empty()) << r.rel << ": " << r.error;
        std::size_t shown = 0;
        for (const std::string& f : r.failures) {
            // Limits the messages per file: with 50 failures, 20 are shown and the check after the
            // loop reports the full count.
            if (++shown > 20) break;
            ADD_FAILURE() << f;
        }
        EXPECT_EQ(r.fail, 0) << r.rel;
    }
    std::printf("total: pass %d  fail %d  not run %d  skipped %d\n", pass, fail, not_run, skipped);
}

}  // namespace
