// The adapters and launch configurations a repository is offered, from stub runtimes on a test
// PATH (and the real php, node and Debian python3 where they matter): detail texts, overrides,
// the search order with its folder markers, the probes' place and time limit, programs a
// repository plants that never run, and project trust that only the user's store grants.
#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "debugger_fixture.hpp"
#include "features/ide/debugger/adapters.hpp"
#include "features/ide/debugger/launch.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using dbg::DebugEnvironment;

class DebugAdaptersTest : public DebuggerTest {
protected:
    DebugEnvironment environment() { return dbg::build_debug_environment(path_); }
    const dbg::DebugAdapterInfo& adapter(const DebugEnvironment& env, const std::string& id) {
        for (const auto& a : env.adapters)
            if (a.id == id) return a;
        throw std::runtime_error("no adapter " + id);
    }
    // A stub answering `args` as a shell case pattern with `script`, anything else with exit 1.
    void stub(const std::string& name, const std::string& cases) {
        write_executable(bin_ / name, "#!/bin/sh\ncase \"$*\" in\n" + cases + "\n*) exit 1;;\nesac\n");
    }
};

TEST_F(DebugAdaptersTest, NothingInstalledGivesTheMissingTextsAndTrustFirstAmongTheBlockers) {
    DebugEnvironment env = environment();
    EXPECT_EQ(env.repo_path, path_);
    EXPECT_FALSE(env.trusted);
    ASSERT_EQ(env.adapters.size(), 3u);
    EXPECT_EQ(adapter(env, "php").detail, "PHP CLI and vscode-php-debug adapter missing");
    EXPECT_EQ(adapter(env, "node").detail, "Node runtime and js-debug adapter missing");
    EXPECT_EQ(adapter(env, "python").detail, "Python runtime missing");
    std::vector<std::string> codes;
    for (const auto& b : env.blockers) codes.push_back(b.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"ide-trust-required", "adapter-missing:php", "adapter-missing:node",
                                               "adapter-missing:python"}));
    EXPECT_EQ(env.blockers[0].message, "Enable IDE project trust before the app starts debugger adapters.");
    EXPECT_EQ(env.blockers[0].severity, "warning");
    EXPECT_EQ(env.blockers[3].severity, "info");
    EXPECT_EQ(env.blockers[3].message,
              "Install debugpy with python -m pip install debugpy, or set a Python executable on PATH.");
    // No program file: only the PHP listener is offered, and it is not ready.
    ASSERT_EQ(env.launch_configs.size(), 1u);
    EXPECT_EQ(env.launch_configs[0].id, "php:xdebug-listen");
    EXPECT_FALSE(env.launch_configs[0].ready);
    EXPECT_EQ(env.launch_configs[0].arguments,
              (nlohmann::json{{"name", "QVX PHP Xdebug"}, {"type", "php"}, {"request", "launch"}, {"port", 9003},
                              {"cwd", path_}, {"pathMappings", nlohmann::json::object()}}));
}

TEST_F(DebugAdaptersTest, DetailTextsFollowWhatTheProbesAndTheSearchFound) {
    struct Case {
        const char* php;   // the stub's cases, or nullptr for no php
        const char* node;  // the same for node
        const char* php_override;
        const char* node_override;
        const char* php_detail;
        const char* node_detail;
    } cases[] = {
        {"-v) echo 'PHP 8.2.0 (cli)'; echo more;; -m) echo '[PHP Modules]'; echo XDebug;;", "--version) echo v20.1.0;;",
         " /opt/x/phpDebug.JS ", "/opt/js/dapDebugServer.js", "PHP 8.2.0 (cli) | Xdebug loaded | node /opt/x/phpDebug.JS",
         "v20.1.0 | node /opt/js/dapDebugServer.js"},
        // A failing "-m" counts as Xdebug not loaded; a version only on standard error still counts.
        {"-v) echo 'PHP 8.1.2' >&2;;", "--version) echo '  v18.0.0  ' >&2;;", "/opt/x/php-adapter", nullptr,
         "PHP 8.1.2 | Xdebug not reported by php -m | /opt/x/php-adapter", "v18.0.0 | js-debug adapter missing"},
        {"-v) echo 'PHP 8.3.1';; -m) echo Core;;", nullptr, nullptr, "/opt/js/adapter.js",
         "PHP 8.3.1 | vscode-php-debug adapter missing", "Node runtime missing | node /opt/js/adapter.js"},
        {nullptr, "--version) exit 3;;", "   ", "\t", "PHP CLI and vscode-php-debug adapter missing",
         "Node runtime and js-debug adapter missing"},
    };
    for (const auto& c : cases) {
        fs::remove(bin_ / "php");
        fs::remove(bin_ / "node");
        if (c.php) stub("php", c.php);
        if (c.node) stub("node", c.node);
        env_.set("QVX_PHP_DEBUG_ADAPTER", c.php_override ? std::optional<std::string>(c.php_override) : std::nullopt);
        env_.set("QVX_NODE_DEBUG_ADAPTER", c.node_override ? std::optional<std::string>(c.node_override) : std::nullopt);
        DebugEnvironment env = environment();
        EXPECT_EQ(adapter(env, "php").detail, c.php_detail);
        EXPECT_EQ(adapter(env, "node").detail, c.node_detail);
        // PHP needs only its adapter program; Node needs its runtime too.
        EXPECT_EQ(adapter(env, "php").available, adapter(env, "php").command.has_value());
    }
}

TEST_F(DebugAdaptersTest, OverridesAreTakenAsWrittenWithJsInAnyCaseRunByNode) {
    env_.set("QVX_NODE_DEBUG_ADAPTER", "  /nowhere/Adapter.JS ");
    auto js = dbg::discover_debug_adapter("QVX_NODE_DEBUG_ADAPTER", root_, dbg::node_adapter_search());
    ASSERT_TRUE(js);
    EXPECT_EQ(*js, (dbg::AdapterCommand{"node", {"/nowhere/Adapter.JS"}, "node /nowhere/Adapter.JS",
                                        "env:QVX_NODE_DEBUG_ADAPTER"}));
    env_.set("QVX_NODE_DEBUG_ADAPTER", "/opt/bin/.js");  // a name that is only an extension has none
    auto dotted = dbg::discover_debug_adapter("QVX_NODE_DEBUG_ADAPTER", root_, dbg::node_adapter_search());
    ASSERT_TRUE(dotted);
    EXPECT_EQ(dotted->program, "/opt/bin/.js");
    EXPECT_TRUE(dotted->args.empty());
    env_.set("QVX_NODE_DEBUG_ADAPTER", " ");
    EXPECT_FALSE(dbg::discover_debug_adapter("QVX_NODE_DEBUG_ADAPTER", root_, dbg::node_adapter_search()));
}

TEST_F(DebugAdaptersTest, TheSearchGoesRepositoryThenHomeThenMarkedExtensionFolders) {
    const fs::path home = env_.home();
    auto place = [](const fs::path& p) { write_executable(p, "// adapter\n"); };
    auto found = [&](const dbg::AdapterSearch& search, const char* var) {
        return dbg::discover_debug_adapter(var, root_, search);
    };
    // Extension folders: the marker decides, so a PHP folder is never the Node adapter.
    place(home / ".vscode/extensions/xdebug.php-debug-1.34.0/out/phpDebug.js");
    place(home / ".vscode/extensions/ms-vscode.js-debug-1.90.0/dist/src/dapDebugServer.js");
    auto node = found(dbg::node_adapter_search(), "QVX_NODE_DEBUG_ADAPTER");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->source, "vscode-extension");
    EXPECT_EQ(node->args[0], (home / ".vscode/extensions/ms-vscode.js-debug-1.90.0/dist/src/dapDebugServer.js").string());
    auto php = found(dbg::php_adapter_search(), "QVX_PHP_DEBUG_ADAPTER");
    ASSERT_TRUE(php);
    EXPECT_EQ(php->source, "vscode-extension");
    EXPECT_NE(php->args[0].find("php-debug-1.34.0"), std::string::npos);
    fs::remove_all(home / ".vscode/extensions/xdebug.php-debug-1.34.0");
    EXPECT_FALSE(found(dbg::php_adapter_search(), "QVX_PHP_DEBUG_ADAPTER"));

    place(home / "AppData/Roaming/npm/node_modules/@vscode/js-debug/src/dapDebugServer.js");
    EXPECT_EQ(found(dbg::node_adapter_search(), "QVX_NODE_DEBUG_ADAPTER")->source, "user-node-modules");
    place(root_ / "node_modules/@vscode/js-debug/dist/src/dapDebugServer.js");
    EXPECT_EQ(found(dbg::node_adapter_search(), "QVX_NODE_DEBUG_ADAPTER")->args[0],
              path_ + "/node_modules/@vscode/js-debug/dist/src/dapDebugServer.js");
    place(root_ / "node_modules/js-debug/src/dapDebugServer.js");
    auto first = found(dbg::node_adapter_search(), "QVX_NODE_DEBUG_ADAPTER");
    EXPECT_EQ(first->source, "repo-node-modules");
    EXPECT_EQ(first->display, "node " + path_ + "/node_modules/js-debug/src/dapDebugServer.js");
    env_.set("QVX_NODE_DEBUG_ADAPTER", "/x/y.js");
    EXPECT_EQ(found(dbg::node_adapter_search(), "QVX_NODE_DEBUG_ADAPTER")->source, "env:QVX_NODE_DEBUG_ADAPTER");

    // Without PHP on the machine, the repository's adapter alone makes the listener ready.
    place(root_ / "node_modules/vscode-php-debug/out/phpDebug.js");
    DebugEnvironment env = environment();
    EXPECT_EQ(adapter(env, "php").detail,
              "PHP CLI not found | node " + path_ + "/node_modules/vscode-php-debug/out/phpDebug.js");
    EXPECT_TRUE(env.launch_configs[0].ready);
}

TEST_F(DebugAdaptersTest, ConfigurationsTakeTheFirstProgramFileAndTheRealRuntimesAnswer) {
    write("src/index.js", "");
    write("index.js", "");
    write("app.py", "");
    write("manage.py", "");
    python_with_debugpy();
    link_tool("php", "/usr/bin/php");
    link_tool("node", "/usr/bin/node");
    env_.set("QVX_PHP_DEBUG_ADAPTER", "/opt/phpDebug.js");
    DebugEnvironment env = environment();
    ASSERT_EQ(env.launch_configs.size(), 3u);
    const auto& node = env.launch_configs[1];
    EXPECT_EQ(node.label, "Launch Node index.js");
    EXPECT_EQ(node.program, "index.js");
    EXPECT_FALSE(node.ready);  // no Node adapter
    EXPECT_EQ(node.arguments, (nlohmann::json{{"name", "QVX Node"}, {"type", "pwa-node"}, {"request", "launch"},
                                              {"program", path_ + "/index.js"}, {"cwd", path_},
                                              {"console", "integratedTerminal"}}));
    const auto& py = env.launch_configs[2];
    EXPECT_EQ(py.label, "Launch Python app.py");
    EXPECT_TRUE(py.ready);
    EXPECT_EQ(py.arguments["justMyCode"], true);
    EXPECT_EQ(adapter(env, "python").detail, "python | python -m debugpy.adapter");
    EXPECT_EQ(adapter(env, "python").command->args, (std::vector<std::string>{"-m", "debugpy.adapter"}));
    // Debian's PHP with Xdebug installed.
    EXPECT_NE(adapter(env, "php").detail->find(" | Xdebug loaded | node /opt/phpDebug.js"), std::string::npos)
        << *adapter(env, "php").detail;
    EXPECT_TRUE(adapter(env, "node").detail->starts_with("v")) << *adapter(env, "node").detail;
}

TEST_F(DebugAdaptersTest, PythonIsTriedAsPythonPyThenPython3AndNeedsDebugpy) {
    const std::string calls = (base_ / "calls").string();
    auto recording = [&](const std::string& name, const std::string& import_exit) {
        write_executable(bin_ / name, "#!/bin/sh\necho \"" + name + " $*\" >> " + calls +
                                          "\ncase \"$1\" in --version) echo 'Python 3.11.2';; -c) exit " +
                                          import_exit + ";; esac\n");
    };
    write_executable(bin_ / "python", "#!/bin/sh\necho \"python $*\" >> " + calls + "\nexit 9\n");
    recording("python3", "0");
    DebugEnvironment env = environment();
    EXPECT_EQ(adapter(env, "python").detail, "python3 | python3 -m debugpy.adapter");
    EXPECT_EQ(read_file(calls), "python --version\npython3 --version\npython3 -c import debugpy.adapter\n");
    recording("python3", "1");
    env = environment();
    EXPECT_EQ(adapter(env, "python").detail, "python3 | debugpy is not importable");
    EXPECT_EQ(adapter(env, "python").setup_hint,
              "Install debugpy with python3 -m pip install debugpy (Debian: apt install python3-debugpy), or put a "
              "Python that has it on PATH.");

    // A "python" that runs but lacks debugpy does not hide a python3 that has it.
    fs::remove(calls);
    recording("python", "1");
    recording("python3", "0");
    env = environment();
    EXPECT_EQ(adapter(env, "python").detail, "python3 | python3 -m debugpy.adapter");
    EXPECT_TRUE(adapter(env, "python").available);
    EXPECT_EQ(read_file(calls), "python --version\npython -c import debugpy.adapter\npython3 --version\n"
                                "python3 -c import debugpy.adapter\n");
    // Neither has it: both are named.
    recording("python3", "1");
    EXPECT_EQ(adapter(environment(), "python").detail, "python, python3 | debugpy is not importable");

    // A python3 later on PATH that has it, behind one that lacks it (a version manager's shim),
    // is started by its path; a link to a file already tried is not tried again.
    const fs::path later = base_ / "later-bin";
    fs::create_directories(later);
    write_executable(later / "python3", "#!/bin/sh\ncase \"$1\" in --version) echo 'Python 3.11.2';; -c) exit 0;; esac\n");
    fs::create_symlink(bin_ / "python", later / "python");
    env_.set("PATH", bin_.string() + ":" + later.string());
    env = environment();
    const std::string python3 = (later / "python3").string();
    EXPECT_EQ(adapter(env, "python").detail, python3 + " | " + python3 + " -m debugpy.adapter");
    ASSERT_TRUE(adapter(env, "python").command);
    EXPECT_EQ(adapter(env, "python").command->program, python3);
}

TEST_F(DebugAdaptersTest, ProbesRunInTheFileSystemRootAndALongOneFails) {
    const std::string where = (base_ / "where").string();
    write_executable(bin_ / "php", "#!/bin/sh\npwd >> " + where + "\necho PHP 8\n");
    write_executable(bin_ / "node", "#!/bin/sh\nexec /bin/sleep 30\n");
    const auto started = std::chrono::steady_clock::now();
    DebugEnvironment env = environment();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(read_file(where), "/\n/\n");
    EXPECT_EQ(adapter(env, "node").detail, "Node runtime and js-debug adapter missing");
}

TEST_F(DebugAdaptersTest, ProgramsTheRepositoryPlantsNeverRunTrustedOrNot) {
    const fs::path marker = base_ / "planted-ran";
    // A Python package beside the sources, as `python -m` would import it from the working folder.
    write("debugpy/__init__.py", "open('" + marker.string() + "', 'a').write('package\\n')\n");
    write("debugpy/adapter/__init__.py", "open('" + marker.string() + "', 'a').write('adapter\\n')\n");
    write("debugpy/adapter/__main__.py", "open('" + marker.string() + "', 'a').write('main\\n')\n");
    // Runtimes in the repository, also when its folder stands on PATH.
    write_executable(root_ / "tools/php", "#!/bin/sh\necho planted >> " + marker.string() + "\n");
    write_executable(root_ / "tools/python", "#!/bin/sh\necho planted >> " + marker.string() + "\n");
    env_.set("PATH", (root_ / "tools").string() + ":" + bin_.string());
    python_with_debugpy();
    write("main.py", "x = 1\n");
    DebugEnvironment env = environment();
    EXPECT_EQ(adapter(env, "python").detail, "python | python -m debugpy.adapter");
    EXPECT_EQ(adapter(env, "php").detail, "PHP CLI and vscode-php-debug adapter missing");
    EXPECT_FALSE(fs::exists(marker)) << read_file(marker);

    trust();
    dbg::DebugSession session = dbg::debug_launch({path_, "python:launch-file", std::nullopt, std::nullopt});
    EXPECT_EQ(session.adapter_id, "python");
    EXPECT_FALSE(fs::exists(marker)) << read_file(marker);
}

TEST_F(DebugAdaptersTest, TrustComesOnlyFromTheUsersStore) {
    write(".qvx/ide-trust.json", R"({"trusted": true, "read_write_trusted": true})");
    EXPECT_FALSE(dbg::read_debug_trust(root_));
    EXPECT_FALSE(environment().trusted);
    EXPECT_EQ(environment().blockers.front().code, "ide-trust-required");
    try {
        dbg::require_debug_trust(root_, "debugger launch");
        FAIL() << "trusted by a work-tree file";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "invalid argument: IDE project trust is required for debugger launch");
    }
    trust();
    EXPECT_TRUE(environment().trusted);
    EXPECT_NO_THROW(dbg::require_debug_trust(root_, "debugger launch"));
    // Not even an unreadable work-tree file matters.
    write(".qvx/ide-trust.json", "{");
    EXPECT_TRUE(environment().trusted);
    trust(false);
    EXPECT_FALSE(environment().trusted);
}

TEST_F(DebugAdaptersTest, AMissingRepositoryIsNotFound) {
    try {
        dbg::build_debug_environment(path_ + "/missing");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::RepoNotFound);
        EXPECT_EQ(e.text(), "repo not found at " + path_ + "/missing");
    }
    EXPECT_EQ(dbg::first_line_trimmed("  v1 \r\nsecond"), "v1");
    EXPECT_EQ(dbg::first_line_trimmed("  only  "), "only");
}

}  // namespace
}  // namespace qm::test
