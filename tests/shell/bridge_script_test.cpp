// The bridge script runs in node with a stand-in window and message handler: what it asks the
// native side and what the page's calls get back.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "core/platform/process.hpp"
#include "shell/bridge_script.hpp"
#include "temp_env.hpp"

namespace {

namespace fs = std::filesystem;

// Each scenario gets a fresh document: the bridge is evaluated, the page takes its line with the
// hello and sends its calls one after the other. The stand-in handler answers "<command>#<n>",
// n counting what the native side was asked, and refuses the command named by `refuse` once.
constexpr const char* kHarness = R"JS(
import { readFileSync } from 'node:fs';
const source = readFileSync(process.argv[2], 'utf8');
const scenarios = JSON.parse(readFileSync(process.argv[3], 'utf8'));
globalThis.MouseEvent = class extends Event {
  constructor(type, init) { super(type); this.relatedTarget = init?.relatedTarget ?? null; }
};
for (const { calls, refuse, late } of scenarios) {
  const asked = [];
  let refused = false;
  const win = new EventTarget();
  win.top = win;
  win.webkit = { messageHandlers: { qvx: { postMessage(text) {
    const m = JSON.parse(text);
    asked.push(Object.keys(m.args ?? {}).length ? `${m.cmd}${JSON.stringify(m.args)}` : m.cmd);
    const answer = (m.cmd === refuse && !refused) ? ((refused = true), Promise.reject(new Error('refused')))
      : Promise.resolve(JSON.stringify({ ok: true, value: `${m.cmd}#${asked.length}` }));
    return late ? new Promise((done) => setTimeout(() => done(answer), 5)) : answer;
  } } } };
  globalThis.window = win;
  globalThis.location = { protocol: 'quillmoor:', host: 'localhost' };
  globalThis.document = { createElement: () => new EventTarget() };
  new Function(source)();
  let line = null;
  const take = (ev) => { line = ev.relatedTarget; };
  win.addEventListener('qvx-line', take);
  win.dispatchEvent(new Event('qvx-hello'));
  win.removeEventListener('qvx-line', take);
  const replies = [];
  const events = [];
  // Answers and events heard while the script that was running when they came still runs (its
  // microtasks included): each must come in a task of its own. Only an early answer that is
  // already here comes "at once", during the page's own call.
  let early = 0;
  const microtasks = async () => { for (let i = 0; i < 20; ++i) await null; };
  if (line) {
    line.addEventListener('event', (ev) => events.push(ev.detail));
    win.__qvxBridge.event('qvx://progress', { done: 1, of: 2 });
    await microtasks();
    early += events.length;
    let id = 0;
    for (const [cmd, args] of calls) {
      let heard = null;
      const hear = (ev) => { line.removeEventListener('reply', hear); heard = ev.detail; };
      line.addEventListener('reply', hear);
      line.dispatchEvent(new CustomEvent('invoke', { detail: `${++id} ${JSON.stringify({ cmd, args })}` }));
      const atOnce = heard !== null;
      await microtasks();
      if (!atOnce && heard !== null) ++early;
      const reply = await new Promise((done) => { const wait = () => (heard !== null ? done(heard) : setTimeout(wait, 0)); wait(); });
      const space = reply.indexOf(' ');
      const answer = JSON.parse(reply.slice(space + 1));
      replies.push(`${reply.slice(0, space)}:${answer.ok ? answer.value : `error: ${answer.error}`}${atOnce ? ' at once' : ''}`);
    }
  }
  console.log(JSON.stringify({ line: !!line, asked, replies, events, early }));
}
)JS";

// One row is one fresh document in the harness. Only calls, refuse and late go to node; name
// labels a failure, and want is compared as a whole line of text, so the key order and spacing of
// JSON.stringify are part of the expectation.
struct Scenario {
    const char* name;
    // Pasted unchanged into the scenario file, so it must be valid JSON itself.
    const char* calls;   // [[command, args], ...] as the page sends them
    const char* refuse;  // the command the native side refuses once, or ""
    bool late;           // the native side answers only after a while
    // The number after "#" is how many commands had been asked by then, which shows whether the
    // page got an early answer or a new one.
    const char* want;    // what the native side was asked and what the page got
};

// All scenarios run in one node process, which prints one JSON line for each in the order given.
// In all of them load_config and repo_indexer_snapshot are asked before any call of the page and
// so take #1 and #2. Where save_config goes first it becomes #3, and the page's later load_config
// and repo_indexer_snapshot come back as #4 and #5: the answers #1 and #2 never reach the page.
// "early":0 means that nothing was heard while the calling script or its microtasks still ran.
TEST(BridgeScript, CarriesCallsAndEventsEachInATaskOfItsOwnAndHandsOutEarlyAnswersOnlyWhileNothingCouldHaveChangedThem) {
    const Scenario scenarios[] = {
        {"the page's first two calls take the early answers at once; a second call asks afresh",
         R"([["load_config",{}],["repo_indexer_snapshot",{}],["load_config",{}]])", "", false,
         R"({"line":true,"asked":["load_config","repo_indexer_snapshot","load_config"],"replies":["1:load_config#1 at once","2:repo_indexer_snapshot#2 at once","3:load_config#3"],"events":["{\"name\":\"qvx://progress\",\"payload\":{\"done\":1,\"of\":2}}"],"early":0})"},
        {"an early answer not yet here comes in a task of its own",
         R"([["load_config",{}],["save_config",{}]])", "", true,
         R"({"line":true,"asked":["load_config","repo_indexer_snapshot","save_config"],"replies":["1:load_config#1","2:save_config#3"],"events":["{\"name\":\"qvx://progress\",\"payload\":{\"done\":1,\"of\":2}}"],"early":0})"},
        {"another call first drops both early answers",
         R"([["save_config",{"cfg":1}],["load_config",{}],["repo_indexer_snapshot",{}]])", "", false,
         R"({"line":true,"asked":["load_config","repo_indexer_snapshot","save_config{\"cfg\":1}","load_config","repo_indexer_snapshot"],"replies":["1:save_config#3","2:load_config#4","3:repo_indexer_snapshot#5"],"events":["{\"name\":\"qvx://progress\",\"payload\":{\"done\":1,\"of\":2}}"],"early":0})"},
        {"other arguments ask afresh",
         R"([["load_config",{"profile":"x"}],["load_config",{}]])", "", false,
         R"({"line":true,"asked":["load_config","repo_indexer_snapshot","load_config{\"profile\":\"x\"}","load_config"],"replies":["1:load_config#3","2:load_config#4"],"events":["{\"name\":\"qvx://progress\",\"payload\":{\"done\":1,\"of\":2}}"],"early":0})"},
        {"an early call's failure is the page's first call's failure, and is not asked twice",
         R"([["load_config",{}],["load_config",{}]])", "load_config", false,
         R"({"line":true,"asked":["load_config","repo_indexer_snapshot","load_config"],"replies":["1:error: refused at once","2:load_config#3"],"events":["{\"name\":\"qvx://progress\",\"payload\":{\"done\":1,\"of\":2}}"],"early":0})"},
    };
    // Holds the bridge, the scenarios and the harness, and is node's working directory as well, so
    // it has to stay in scope until the run has returned.
    qm::test::TempDir dir("qm-bridge-script");
    std::string list = "[";
    // The comma goes before every element but the first, because JSON.parse refuses a trailing
    // one. The refused command's name is set between quotes without escaping, so it must hold
    // neither quotes nor backslashes.
    for (std::size_t i = 0; i < std::size(scenarios); ++i)
        list += std::string(i ? "," : "") + R"({"calls":)" + scenarios[i].calls + R"(,"refuse":")" + scenarios[i].refuse + R"(","late":)" + (scenarios[i].late ? "true" : "false") + "}";
    list += "]";
    // The harness reads this file as text and evaluates it with new Function once per scenario, so
    // that every scenario starts from a bridge without earlier state. Node never loads it as a
    // module.
    qm::test::write_file(dir.path() / "bridge.js", qm::shell::kBridgeScript);
    qm::test::write_file(dir.path() / "scenarios.json", list);
    // The .mjs ending matters: the harness uses import and a top-level await, which node takes
    // only in an ES module.
    qm::test::write_file(dir.path() / "harness.mjs", kHarness);

    qm::process::Command node;
    node.program = "node";
    // Node counts itself as argv[0] and the harness as argv[1], so the bridge is argv[2] and the
    // scenarios are argv[3], the places the harness reads.
    node.args = {(dir.path() / "harness.mjs").string(), (dir.path() / "bridge.js").string(), (dir.path() / "scenarios.json").string()};
    node.cwd = dir.path();
    // The harness polls until a reply is heard, so a lost reply would keep it going for ever; this
    // limit ends the wait.
    node.timeout = std::chrono::seconds(30);
    auto run = qm::process::run(node);
    // The result is tested before it is read, both in the condition and in the message. Without a
    // successful run there is no output worth comparing, so the test stops here and shows what
    // node wrote to its error stream.
    ASSERT_TRUE(run && run->success()) << (run ? run->err : "node did not start");
    std::istringstream lines(run->out);
    for (const auto& s : scenarios) {
        std::string have;
        // A missing line means the harness printed fewer results than there are scenarios, and the
        // later ones would be missing too, so this ends the test. A line that differs is only
        // recorded, and the following scenarios are still compared.
        ASSERT_TRUE(std::getline(lines, have)) << s.name;
        EXPECT_EQ(have, s.want) << s.name;
    }
}

// Many calls in flight at once (a status per repository): every answer and event reaches the
// page once, in the order the native side gave them, none while the script that made the calls
// still runs, and an answer that comes while earlier ones are being handed over is not lost.
// Those that came together share one task: a task and a timer per answer cost the page dearly
// when thousands are in flight.
constexpr const char* kBurstHarness = R"JS(
import { readFileSync } from 'node:fs';
const source = readFileSync(process.argv[2], 'utf8');
globalThis.MouseEvent = class extends Event {
  constructor(type, init) { super(type); this.relatedTarget = init?.relatedTarget ?? null; }
};
const win = new EventTarget();
win.top = win;
// Answers settle in the reverse order of the calls, a few at a time, each a microtask apart.
let order = [];
win.webkit = { messageHandlers: { qvx: { postMessage(text) {
  const m = JSON.parse(text);
  if (m.cmd !== 'status') return Promise.resolve(JSON.stringify({ ok: true, value: null }));
  return new Promise((done) => order.push(() => done(JSON.stringify({ ok: true, value: m.args.n }))));
} } } };
globalThis.window = win;
globalThis.location = { protocol: 'quillmoor:', host: 'localhost' };
globalThis.document = { createElement: () => new EventTarget() };
new Function(source)();
let line = null;
win.addEventListener('qvx-line', (ev) => { line = ev.relatedTarget; });
win.dispatchEvent(new Event('qvx-hello'));
const heard = [];
let running = true;
// Which task each was heard in: the count goes up at the end of every task that heard one.
let task = 0, counting = false;
const inTask = (what) => {
  if (!counting) { counting = true; queueMicrotask(() => { counting = false; ++task; }); }
  return `${what}/${task}`;
};
line.addEventListener('reply', (ev) => {
  const text = ev.detail;
  const n = JSON.parse(text.slice(text.indexOf(' ') + 1)).value;
  heard.push(running ? `early ${n}` : inTask(n));
  // The answer to the first call asks once more while the others are still being handed over.
  if (n === 0) line.dispatchEvent(new CustomEvent('invoke', { detail: `99 ${JSON.stringify({ cmd: 'status', args: { n: 99 } })}` }));
});
line.addEventListener('event', (ev) => heard.push(inTask(JSON.parse(ev.detail).name)));
for (let n = 0; n < 6; ++n) line.dispatchEvent(new CustomEvent('invoke', { detail: `${n + 1} ${JSON.stringify({ cmd: 'status', args: { n } })}` }));
for (const answer of order.splice(0).reverse()) { answer(); await null; }
win.__qvxBridge.event('qvx://after', null);
for (let i = 0; i < 20; ++i) await null;
running = false;
await new Promise((done) => setTimeout(done, 20));
for (const answer of order.splice(0)) answer();
await new Promise((done) => setTimeout(done, 20));
console.log(JSON.stringify(heard));
)JS";

// Calls 0 to 5 are settled from the last to the first, so 5 must be heard first and 0 last,
// followed by the event sent after them. While 0 is being handed over, its listener sends call 99.
// The harness has already emptied its list of pending answers by then, so 99 waits there alone and
// is settled 20 ms later, in a second round.
TEST(BridgeScript, HandsOverManyAnswersInFlightEachOnceInTheOrderTheyCame) {
    qm::test::TempDir dir("qm-bridge-burst");
    qm::test::write_file(dir.path() / "bridge.js", qm::shell::kBridgeScript);
    qm::test::write_file(dir.path() / "harness.mjs", kBurstHarness);
    qm::process::Command node;
    node.program = "node";
    // The burst is written into this harness, so the bridge is its only argument.
    node.args = {(dir.path() / "harness.mjs").string(), (dir.path() / "bridge.js").string()};
    node.cwd = dir.path();
    // This harness waits on fixed 20 ms timers and not on replies: a lost answer shows as a
    // shorter list, not as a hang.
    node.timeout = std::chrono::seconds(30);
    auto run = qm::process::run(node);
    ASSERT_TRUE(run && run->success()) << (run ? run->err : "node did not start");
    // The number after the slash is the task in which the entry was heard: the first seven share
    // task 0 and the late 99 comes in task 1. An answer heard while the calling script still ran
    // would read "early 5" instead of "5/0". The whole output is compared, so the newline that
    // console.log adds belongs to it.
    EXPECT_EQ(run->out, R"(["5/0","4/0","3/0","2/0","1/0","0/0","qvx://after/0","99/1"])" "\n");
}

}  // namespace
