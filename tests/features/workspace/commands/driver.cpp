/*
 * Sends commands as JSON lines to a driver process started with --serve and turns its answer lines
 * into Reply values. The call helpers go through run_serve, so each helper call starts a fresh
 * process, and state passes from one to the next through the store file. Failed expectations are
 * recorded without stopping the helper.
 */
#include "driver.hpp"

#include <chrono>
#include <map>
#include <sstream>

#include "invoke.hpp"

namespace qm::test {
namespace {

std::vector<Reply> run_serve(const std::vector<Request>& requests, bool with_ids) {
    std::string input;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Json line = {{"cmd", requests[i].cmd}, {"args", requests[i].args}};
        if (with_ids) line["id"] = i;
        input += line.dump() + "\n";
    }
    auto r = run_invoke({"--serve"}, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Sized before any answer is read, so a request left unanswered keeps ok false with an empty
    // error, and call() can take front() even when nothing came back.
    std::vector<Reply> replies(requests.size());
    std::istringstream out(r.out);
    std::string text;
    std::size_t next = 0;
    while (std::getline(out, text)) {
        Json line = Json::parse(text);
        // Ids are request indexes, so an answer finds its slot in any order; without ids the
        // arrival order decides.
        std::size_t at = with_ids ? line["id"].get<std::size_t>() : next++;
        if (at >= replies.size()) {
            ADD_FAILURE() << "unexpected answer " << text;
            continue;
        }
        replies[at].ok = line["ok"];
        if (replies[at].ok) replies[at].value = line["value"];
        else replies[at].error = line["error"];
    }
    EXPECT_EQ(with_ids ? requests.size() : next, requests.size()) << r.out;
    return replies;
}

}  // namespace

std::vector<Reply> WorkspaceDriver::serve(const std::vector<Request>& requests) { return run_serve(requests, false); }

std::vector<Reply> WorkspaceDriver::serve_concurrently(const std::vector<Request>& requests) {
    return run_serve(requests, true);
}

Reply WorkspaceDriver::call(const std::string& cmd, const Json& args) { return serve({{cmd, args}}).front(); }

Json WorkspaceDriver::value(const std::string& cmd, const Json& args) {
    Reply r = call(cmd, args);
    EXPECT_TRUE(r.ok) << cmd << " " << args.dump() << ": " << r.error;
    return r.value;
}

std::string WorkspaceDriver::error(const std::string& cmd, const Json& args) {
    Reply r = call(cmd, args);
    EXPECT_FALSE(r.ok) << cmd << " " << args.dump() << " answered " << r.value.dump();
    return r.error;
}

Json WorkspaceDriver::stored() const { return Json::parse(read_file(store_file())); }

void WorkspaceDriver::write_store(const Json& store) const { write_file(store_file(), store.dump(2)); }

bool is_item_id(const std::string& id, const std::string& kind) {
    // The length check comes first because it keeps the fixed indexes below in range: for "filt"
    // the id must have 4 + 33 = 37 characters.
    if (id.size() != kind.size() + 33 || id.compare(0, kind.size() + 1, kind + "-") != 0) return false;
    std::string digits = id.substr(kind.size() + 1);
    for (char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    // Digit 12 holds the UUID version and digit 16 its variant, whose top two bits 10 leave 8, 9,
    // a or b.
    return digits[12] == '4' && std::string("89ab").find(digits[16]) != std::string::npos;
}

}  // namespace qm::test
