// The toolbox's runs of outside programs, against stubs that record how they were started and
// against the real tools (podman behind a docker shim, Ansible, kubectl): the argument list and
// folder of every command, what each answers (outputs, exit status, a signal, a missing or
// unstartable program), input never waited for, the time limit taking the program's children
// with it, the output cap, the arguments that would read as options, and nothing at all started
// in a repository the user has not trusted.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "core/platform/process.hpp"
#include "error_text.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/trust.hpp"
#include "features/toolbox/code/refactor.hpp"
#include "features/toolbox/infra/ci.hpp"
#include "features/toolbox/infra/containers.hpp"
#include "features/toolbox/infra/iac.hpp"
#include "core/platform/tool_run.hpp"
#include "ports.hpp"
#include "temp_env.hpp"

namespace qm::toolbox {
namespace {
namespace fs = std::filesystem;
using V = std::vector<std::string>;

// What every run answers, whichever record carries it.
struct Ran {
    // The text captured from each stream, kept apart so that a test can tell which one a message
    // went to.
    std::string out, err;
    // Empty when there is no status to give, as when a signal or the time limit ended the program.
    // That differs from any number, zero included.
    std::optional<int> exit_code;
};

// Each test gets its own programs, log and trusted repository. A test puts a stub in bin/, calls
// the toolbox, then reads from the log how the stub was started.
class Runs : public ::testing::Test {
protected:
    void SetUp() override {
        bin_ = env_.root() / "bin";
        log_ = env_.root() / "log";
        repo_ = env_.root() / "repo";
        for (const auto& d : {bin_, log_, repo_}) fs::create_directories(d);
        // Passed on to the stubs through the environment, which is how a script finds the folder
        // to record in.
        env_.set("STUB_LOG", log_.string());
        // The stubs' folder comes first so that they hide real tools of the same name. The system
        // folders stay because the stubs' bodies use programs such as cat, head and sleep.
        env_.set("PATH", bin_.string() + ":/usr/bin:/bin");
        // Trust is given to the resolved root of the folder, so the folder must exist by now.
        // Without this the commands that ask for trust would refuse before starting anything.
        ide::set_ide_trust(ide::ide_resolve_repo_root(repo_.string()), true);
    }
    // A program in bin/ that records its folder and arguments, then runs `body`.
    void stub(const std::string& name, const std::string& body, fs::perms mode = fs::perms(0755)) {
        // The folder and each argument take one line, so "a b" stays a single entry and an empty
        // argument leaves an empty line. The record is written before the body runs, so it
        // survives a body that kills itself, and a second start overwrites the first.
        test::write_file(bin_ / name, "#!/bin/bash\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$STUB_LOG/" + name + "\"\n" + body + "\n");
        // A mode such as 0644 gives a file that is found on PATH but cannot be started.
        fs::permissions(bin_ / name, mode);
    }
    // The folder and arguments the stub was started with; empty when it never ran.
    V started(const std::string& name) {
        // A stub that ran always leaves at least its folder, so an empty result can only mean that
        // it was not started.
        if (!fs::exists(log_ / name)) return {};
        V lines;
        std::istringstream in(test::read_file(log_ / name));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    test::TempEnv env_;
    fs::path bin_, log_, repo_;
};

// The four records carry the same three fields under the same names; these overloads bring them
// into one shape so that a single table can compare them all.
Ran of(const CodemodRunResult& r) { return {r.stdout_text, r.stderr_text, r.exit_code}; }
Ran of(const IacRunResult& r) { return {r.stdout_text, r.stderr_text, r.exit_code}; }
Ran of(const ImageScanResult& r) { return {r.stdout_text, r.stderr_text, r.exit_code}; }
Ran of(const ContainerBuildResult& r) { return {r.stdout_text, r.stderr_text, r.exit_code}; }

TEST_F(Runs, EachCommandStartsItsProgramWithItsArgumentsInItsFolder) {
    const std::string repo = repo_.string();
    // The image scan takes no repository, so its program is expected to start in the folder of
    // this test process.
    const std::string here = fs::current_path().string();
    const struct {
        const char* name;
        const char* program;
        std::string body;
        // Kept as a function so that the command starts only when the loop has emptied the log and
        // put the stub in place.
        std::function<Ran()> run;
        V argv;  // the folder, then the arguments
        Ran answer;
    } cases[] = {
        {"codemod", "comby", "echo out; echo err >&2", [&] { return of(codemod_run("comby", repo, {"-x", "a b"})); },
         {repo, "-x", "a b"}, {"out\n", "err\n", 0}},
        {"github job", "act", "exit 1", [&] { return of(ci_run_local("github-actions", repo, "build")); },
         {repo, "-j", "build"}, {"", "", 1}},
        {"gitlab job", "gitlab-runner", "echo ran", [&] { return of(ci_run_local("gitlab-ci", repo, "")); },
         {repo, "exec", "shell", ""}, {"ran\n", "", 0}},
        {"plan ignores a path", "terraform", "echo plan", [&] { return of(iac_run(repo, "terraform-plan", "x")); },
         {repo, "plan"}, {"plan\n", "", 0}},
        {"preview exits 2", "pulumi", "echo bad >&2; exit 2", [&] { return of(iac_run(repo, "pulumi-preview", {})); },
         {repo, "preview"}, {"", "bad\n", 2}},
        {"playbook by default", "ansible-playbook", "", [&] { return of(iac_run(repo, "ansible-run", {})); },
         {repo, "playbook.yml"}, {"", "", 0}},
        {"apply by default", "kubectl", "", [&] { return of(iac_run(repo, "k8s-apply", {})); },
         {repo, "apply", "-f", "."}, {"", "", 0}},
        {"apply a path", "kubectl", "", [&] { return of(iac_run(repo, "k8s-apply", "k8s/")); },
         {repo, "apply", "-f", "k8s/"}, {"", "", 0}},
        {"a build with its file", "docker", "echo built",
         [&] { return of(container_build(repo, "app:1", "Dockerfile.dev")); },
         {repo, "build", "-t", "app:1", "-f", "Dockerfile.dev", "."}, {"built\n", "", 0}},
        {"a build", "docker", "", [&] { return of(container_build(repo, "app:1", std::nullopt)); },
         {repo, "build", "-t", "app:1", "."}, {"", "", 0}},
        {"a scan in this program's folder", "trivy", "echo '{}'", [&] { return of(image_vuln_scan("alpine:3")); },
         {here, "image", "--format", "json", "alpine:3"}, {"{}\n", "", 0}},
        {"a signal", "pulumi", "kill -KILL $$", [&] { return of(iac_run(repo, "pulumi-preview", {})); },
         {repo, "preview"}, {"", "", std::nullopt}},
        {"input is never waited for", "comby", "cat; echo done", [&] { return of(codemod_run("comby", repo, {})); },
         {repo}, {"done\n", "", 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share a program, kubectl and docker among them, so a record left from an
        // earlier case could pass for a start that did not happen.
        fs::remove_all(log_);
        fs::create_directories(log_);
        stub(c.program, c.body);
        const Ran ran = c.run();
        EXPECT_EQ(started(c.program), c.argv);
        EXPECT_EQ(ran.out, c.answer.out);
        EXPECT_EQ(ran.err, c.answer.err);
        // For the stub that kills itself both sides must be empty; an exit status of zero would
        // not match. The stub that runs cat ends with zero only because its input is at its end
        // from the start.
        EXPECT_EQ(ran.exit_code, c.answer.exit_code);
        // Leaves bin/ empty for the next case, so each command finds only the stub made for it.
        fs::remove(bin_ / c.program);
    }
}

// Scanners are tried in the order trivy, grype, docker. One that cannot be started is passed over,
// but one that runs settles the answer.
TEST_F(Runs, ScannersPassOnUntilOneRuns) {
    stub("trivy", "echo never", fs::perms(0644));  // on PATH but cannot be started
    stub("grype", "echo grype; exit 1");
    stub("docker", "echo scout");
    ImageScanResult r = image_vuln_scan("alpine:3");
    EXPECT_EQ(r.scanner, "grype");
    EXPECT_EQ(started("grype"), (V{fs::current_path().string(), "alpine:3", "-o", "json"}));
    EXPECT_EQ(r.exit_code, 1) << "a scanner that ran answers, whatever its status";
    // Trivy is still there and still cannot be started, so with grype gone the turn passes to
    // docker, which gets the arguments of its scout command.
    fs::remove(bin_ / "grype");
    r = image_vuln_scan("alpine:3");
    EXPECT_EQ(r.scanner, "docker");
    EXPECT_EQ(started("docker"), (V{fs::current_path().string(), "scout", "cves", "alpine:3"}));
    fs::remove(bin_ / "docker");
    // Leaves out the system folders, where a real scanner might be installed. The trivy file
    // remains in bin/, so one that cannot be started counts as not installed here.
    env_.set("PATH", bin_.string());
    r = image_vuln_scan("alpine:3");
    EXPECT_EQ(r, (ImageScanResult{"alpine:3", "none", "", "no scanner installed (trivy, grype, docker scout)", std::nullopt}));
}

// A runner that is not found gives an ordinary record, with a message, no exit status and the
// command line that would have run. A runner that is found but cannot be started raises an error,
// and for a container build a missing docker does so as well.
TEST_F(Runs, AMissingRunnerIsAnswerNotFailure) {
    env_.set("PATH", bin_.string());
    EXPECT_EQ(ci_run_local("github-actions", repo_.string(), "build"),
              (IacRunResult{"github-actions", "", "`act` is not installed; install it to run local CI", std::nullopt,
                            {"act", "-j", "build"}}));
    EXPECT_EQ(iac_run(repo_.string(), "k8s-apply", {}),
              (IacRunResult{"k8s-apply", "", "`kubectl` is not installed", std::nullopt, {"kubectl", "apply", "-f", "."}}));
    // The name is now on PATH without permission to run, which turns the answer above into an
    // error.
    stub("act", "", fs::perms(0644));
    EXPECT_TRUE(test::error_of([&] { ci_run_local("github-actions", repo_.string(), "b"); }).starts_with("ci spawn: "));
    EXPECT_TRUE(test::error_of([&] { container_build(repo_.string(), "t", {}); }).starts_with("docker spawn: "));
}

TEST_F(Runs, RefusalsStartNothing) {
    // The programs are made available so that an empty log at the end shows a refusal, not merely
    // a missing tool.
    for (const char* p : {"act", "gitlab-runner", "terraform", "kubectl", "ansible-playbook", "docker", "trivy"}) stub(p, "");
    // Exists but has never been given trust, which must count the same as trust refused.
    const fs::path untrusted = env_.root() / "untrusted";
    fs::create_directories(untrusted);
    const std::string u = untrusted.string(), repo = repo_.string();
    const std::string not_trusted = "invalid argument: this repository is not trusted; trust it before running its own definitions";
    const struct {
        std::function<void()> run;
        std::string error;
    } cases[] = {
        {[&] { ci_run_local("circleci", repo, "b"); }, "invalid argument: unknown CI kind circleci"},
        {[&] { iac_run(repo, "terraform-apply", {}); }, "invalid argument: unknown iac kind terraform-apply"},
        {[&] { ci_run_local("github-actions", repo, "--privileged"); }, "invalid argument: job must not start with '-'"},
        {[&] { iac_run(repo, "k8s-apply", "-k"); }, "invalid argument: path must not start with '-'"},
        {[&] { iac_run(repo, "ansible-run", "--help"); }, "invalid argument: path must not start with '-'"},
        {[&] { container_build(repo, "-q", {}); }, "invalid argument: tag must not start with '-'"},
        {[&] { container_build(repo, "t", "--file=x"); }, "invalid argument: dockerfile must not start with '-'"},
        {[&] { image_vuln_scan("--help"); }, "invalid argument: image must not start with '-'"},
        {[&] { ci_run_local("github-actions", u, "build"); }, not_trusted},
        {[&] { ci_run_local("gitlab-ci", u, "build"); }, not_trusted},
        {[&] { iac_run(u, "terraform-plan", {}); }, not_trusted},
        {[&] { iac_run(u, "k8s-apply", {}); }, not_trusted},
        {[&] { container_build(u, "t", {}); }, not_trusted},
        {[&] { container_build((env_.root() / "gone").string(), "t", {}); }, not_trusted},
    };
    for (const auto& c : cases) EXPECT_EQ(test::error_of(c.run), c.error);
    // A stub writes its record before anything else, so an empty folder shows that no stub was
    // started by any of the cases.
    EXPECT_TRUE(fs::is_empty(log_)) << "nothing was started";
    // Trust given for one folder does not reach another spelled alike.
    ide::set_ide_trust(ide::ide_resolve_repo_root(u), false);
    // Trust set to false is refused with the same text as trust never given.
    EXPECT_EQ(test::error_of([&] { iac_run(u, "terraform-plan", {}); }), not_trusted);
}

TEST_F(Runs, TheTimeLimitAndTheEndOfTheProgramTakeItsChildrenAlong) {
    // A random six-digit number that becomes part of the sleep times, so the search finds only
    // this run's children. With 123456 the first child is "sleep 3123456", over a month long, so
    // one that survived would still be there when looked for.
    const std::string marker = std::to_string(std::random_device{}() % 900000 + 100000);
    auto running = [&](const std::string& what) {
        // With -f the whole command line is matched, which is needed because the marker stands in
        // the argument of sleep, not in its name. An exit status of 0 means that a process
        // matched.
        process::Command pgrep{.program = "pgrep", .args = {"-f", what}};
        auto found = process::run(pgrep);
        return found && found->exit_code == 0;
    };
    env_.set("QVX_TEST_TOOL_LIMIT_MS", "1500");
    // The child runs in the background while the shell waits for it, so the limit is what ends the
    // run. What was printed before that must still be in the answer.
    stub("comby", "echo started; sleep 3" + marker + " & wait");
    CodemodRunResult r = codemod_run("comby", repo_.string(), {});
    EXPECT_EQ(r.stdout_text, "started\n");
    EXPECT_EQ(r.stderr_text, "[stopped after 60 minutes]");
    EXPECT_EQ(r.exit_code, std::nullopt);
    EXPECT_FALSE(running("sleep 3" + marker));

    // Raised well above what the next stub needs, so that the program's own end, not the limit, is
    // what removes the children.
    env_.set("QVX_TEST_TOOL_LIMIT_MS", "60000");
    // The inner parentheses start each child from a subshell that ends at once, so neither is a
    // direct child of the program any more. The first drops its output; the second keeps the
    // output streams open, so a run that waited for them to close would not end with the program.
    stub("comby", "(sleep 4" + marker + " >/dev/null 2>&1 &); (sleep 5" + marker + " &); echo quick");
    r = codemod_run("comby", repo_.string(), {});
    EXPECT_EQ(r.stdout_text, "quick\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(running("sleep 4" + marker));
    EXPECT_FALSE(running("sleep 5" + marker));
}

TEST_F(Runs, EachOutputKeepsItsFirstSixteenMebibytes) {
    // 17,000,000 bytes are 222,784 more than 16 MiB, which is 16,777,216. The line on the error
    // stream is written only after that flood, so it also shows that the program could go on once
    // the limit was passed.
    stub("comby", "head -c 17000000 /dev/zero | tr '\\0' a; echo tail >&2");
    const CodemodRunResult r = codemod_run("comby", repo_.string(), {});
    ASSERT_EQ(r.stdout_text.size(), process::kToolOutputKept + std::string("\n[... output cut ...]\n").size());
    // The first character that is not an "a" is the newline opening the notice, so it must stand
    // exactly at the limit: nothing of the kept part is lost or replaced.
    EXPECT_EQ(r.stdout_text.find_first_not_of('a'), process::kToolOutputKept);
    // The limit applies to each stream by itself, so a full standard output takes nothing from the
    // error text.
    EXPECT_EQ(r.stderr_text, "tail\n");
}

TEST_F(Runs, PodmanBuildsBehindADockerShim) {
    const fs::path storage = env_.root() / "podman";
    // The shim keeps podman's storage under the temporary folder, away from the user's own images.
    // With exec podman replaces the shell, so its exit status is the one reported, and "$@" hands
    // over the arguments unchanged.
    test::write_file(bin_ / "docker",
                     "#!/bin/sh\nexec podman --root \"" + (storage / "root").string() + "\" --runroot \"" +
                         (storage / "run").string() + "\" --tmpdir \"" + (storage / "tmp").string() +
                         "\" --storage-driver vfs --events-backend none --cgroup-manager cgroupfs \"$@\"\n");
    fs::permissions(bin_ / "docker", fs::perms(0755));
    // Building from scratch needs no base image, so nothing has to be downloaded.
    test::write_file(repo_ / "Dockerfile", "FROM scratch\nCOPY hello.txt /hello.txt\n");
    test::write_file(repo_ / "hello.txt", "hello\n");
    ContainerBuildResult built = container_build(repo_.string(), "localhost/qm-toolbox-test:1", std::nullopt);
    EXPECT_EQ(built.exit_code, 0) << built.stderr_text;
    // Both streams are searched together, so the check does not depend on which one the build's
    // progress goes to.
    EXPECT_NE((built.stdout_text + built.stderr_text).find("COMMIT"), std::string::npos) << built.stdout_text;

    test::write_file(repo_ / "Missing.Dockerfile", "FROM scratch\nCOPY absent.txt /absent.txt\n");
    built = container_build(repo_.string(), "localhost/qm-toolbox-test:2", "Missing.Dockerfile");
    // A build that fails is still an answer: the status is handed on as the tool gave it, and the
    // error text names the file that could not be copied.
    EXPECT_EQ(built.exit_code, 125);
    EXPECT_NE(built.stderr_text.find("absent.txt"), std::string::npos) << built.stderr_text;
}

TEST_F(Runs, AnsibleRunsALocalPlaybookAndKubectlAnswersWithoutACluster) {
    // Drops bin/ from the search, so the real Ansible and kubectl are the ones found.
    env_.set("PATH", "/usr/bin:/bin");
    // Ansible refuses to start under a locale that is not UTF-8, so the test does not rely on the
    // one it inherits.
    env_.set("LC_ALL", "C.UTF-8");
    // Named as the default playbook, since the run below gives no path. The local connection needs
    // no SSH, and the file is written beside the playbook, where the test can read it back.
    test::write_file(repo_ / "playbook.yml",
                     "- hosts: localhost\n  connection: local\n  gather_facts: false\n  tasks:\n"
                     "    - name: write a file\n      ansible.builtin.copy:\n"
                     "        dest: \"{{ playbook_dir }}/written.txt\"\n        content: \"from ansible\\n\"\n");
    IacRunResult played = iac_run(repo_.string(), "ansible-run", {});
    EXPECT_EQ(played.exit_code, 0) << played.stdout_text << played.stderr_text;
    EXPECT_EQ(test::read_file(repo_ / "written.txt"), "from ansible\n");

    // A cluster address where nothing listens.
    const test::RefusingPort refusing;
    const std::string config = (env_.root() / "kubeconfig").string();
    test::write_file(config, "apiVersion: v1\nkind: Config\nclusters:\n- cluster:\n    server: https://127.0.0.1:" +
                                 std::to_string(refusing.port()) +
                                 "\n  name: local\ncontexts:\n- context:\n    cluster: local\n    user: u\n  name: local\n"
                                 "current-context: local\nusers:\n- name: u\n  user:\n    token: t\n");
    // Points kubectl at this file, so that it cannot reach a cluster from the user's own
    // configuration.
    env_.set("KUBECONFIG", config);
    test::write_file(repo_ / "k8s/cm.yaml", "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: x\ndata:\n  a: b\n");
    IacRunResult applied = iac_run(repo_.string(), "k8s-apply", "k8s");
    EXPECT_EQ(applied.command, (V{"kubectl", "apply", "-f", "k8s"}));
    EXPECT_NE(applied.exit_code, 0);
    // Needed beside the check above, because an empty status also differs from zero. Together they
    // show that kubectl ran to its own end and reported a failure.
    EXPECT_NE(applied.exit_code, std::nullopt);
    EXPECT_NE(applied.stderr_text.find("connection refused"), std::string::npos) << applied.stderr_text;
}

}  // namespace
}  // namespace qm::toolbox
