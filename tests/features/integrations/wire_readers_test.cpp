// The answers of the deploy services and package registries read into their records: unknown
// keys skipped, repeated and missing ones refused, types checked, the position of a failure.
#include <functional>

#include <gtest/gtest.h>

#include "features/integrations/deploy/deploy_wire_records.hpp"
#include "features/integrations/providers/integration_http.hpp"
#include "features/integrations/registry/registry_wire_records.hpp"
#include "features/integrations/registry_reply_records.hpp"

namespace qm::integrations {
namespace {

using Reader = std::function<std::string(std::string_view)>;

// "ok" or the reader's message.
template <class T>
Reader reads() {
    // The lambda captures nothing: T is fixed when the template is instantiated, so one Reader
    // type can hold decoders for unrelated records. The decoded value is dropped, so a row can
    // show that a body is accepted but not what was read from it.
    return [](std::string_view body) {
        auto r = decode_answer<T>(body);
        return r ? std::string("ok") : r.error().message;
    };
}

struct Row {
    std::string name;
    Reader read;
    std::string body;
    std::string want;  // "ok", the message's start, or empty for any failure
};

void check(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        // Many rows share a name, so the body is added to the trace to tell which one failed.
        SCOPED_TRACE(r.name + ": " + r.body);
        const std::string got = r.read(r.body);
        // The empty case has to come before the prefix test: every string starts with the empty
        // string, so an empty want reaching the last branch would accept "ok" as well.
        if (r.want == "ok") EXPECT_EQ(got, "ok");
        else if (r.want.empty()) EXPECT_NE(got, "ok");  // a syntax error, in the reader's words
        else EXPECT_TRUE(got.starts_with(r.want)) << got;
    }
}

// Three rules show in the less obvious rows. A key counts as seen even when its value was null, so
// null followed by "x" for `url` is a duplicate. The value of an unknown key must still be valid
// JSON: the broken array under `x` fails. And `createdAt` has to be a whole number within i64: 1e3
// is refused although it equals 1000, and 9223372036854775808 is one more than the largest i64.
TEST(DeployReaders, RestAnswers) {
    check({
        {"CfWrap", reads<CfWrap>(), R"({"result":[]})", "ok"},
        {"CfWrap", reads<CfWrap>(), "{}", "missing field `result` at line 1 column 2"},
        {"CfDeploy", reads<CfDeploy>(), R"({"id":"a"})", "ok"},
        {"CfDeploy", reads<CfDeploy>(), R"({"id":"a","aliases":null})", "ok"},
        {"CfDeploy", reads<CfDeploy>(), R"({"id":"a","id":"b"})", "duplicate field `id`"},
        {"CfDeploy", reads<CfDeploy>(), R"({"id":"a","url":null,"url":"x"})", "duplicate field `url`"},
        {"CfDeploy", reads<CfDeploy>(), R"({"id":"a","x":{"y":[1,[2]],"z":{}}})", "ok"},
        {"CfDeploy", reads<CfDeploy>(), R"({"id":"a","x":{"y":[1,}})", ""},
        {"CfDeploy", reads<CfDeploy>(), R"("a")", "invalid type: string \"a\", expected struct CfDeploy"},
        {"Render", reads<std::vector<RenderEntry>>(), R"([{"deploy":{"id":"d"},"cursor":"c"}])", "ok"},
        {"Render", reads<std::vector<RenderEntry>>(), "[{}]", "missing field `deploy`"},
        {"Render", reads<std::vector<RenderEntry>>(), "{}", "invalid type: map, expected a sequence"},
        {"Vercel", reads<VercelDeployment>(), R"({"uid":"u","createdAt":1700000000000})", "ok"},
        {"Vercel", reads<VercelDeployment>(), R"({"uid":"u","createdAt":null})", "ok"},
        {"Vercel", reads<VercelDeployment>(), R"({"uid":"u","createdAt":1.5})", "invalid type: floating point `1.5`, expected i64"},
        {"Vercel", reads<VercelDeployment>(), R"({"uid":"u","createdAt":1e3})", "invalid type: floating point"},
        {"Vercel", reads<VercelDeployment>(), R"({"uid":"u","createdAt":9223372036854775808})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"Netlify", reads<NetlifyDeploy>(), "{}", "ok"},
        {"Netlify", reads<NetlifyDeploy>(), R"("x")", "invalid type: string \"x\", expected struct NetlifyDeploy"},
        {"trailing", reads<NetlifyDeploy>(), "{} x", "trailing characters"},
        {"empty", reads<NetlifyDeploy>(), "", "EOF while parsing a value at line 1 column 0"},
    });
}

// Null is accepted for `data`, `app` and `meta`, but an object that is present must carry its
// required keys, so an empty `releases` fails on `nodes`. An answer with `errors` and null data
// reads as "ok" too: a successful read doesn't mean that the query succeeded.
TEST(DeployReaders, GraphQlAnswers) {
    check({
        {"fly", reads<fly::GqlResp>(), R"({"data":{"app":{"releases":{"nodes":[{"version":3}]}}}})", "ok"},
        {"fly", reads<fly::GqlResp>(), R"({"data":{"app":{"releases":{"nodes":[{"status":"x"}]}}}})",
         "missing field `version`"},
        {"fly", reads<fly::GqlResp>(), R"({"data":{"app":{"releases":{}}}})", "missing field `nodes`"},
        {"fly", reads<fly::GqlResp>(), R"({"errors":[{"message":"no"}],"data":null})", "ok"},
        {"fly", reads<fly::GqlResp>(), R"({"data":{"app":null}})", "ok"},
        {"railway", reads<railway::GqlResp>(), R"({"data":{"deployments":{"edges":[{"node":{"id":"n","meta":null}}]}}})",
         "ok"},
        {"railway", reads<railway::GqlResp>(), R"({"data":{"deployments":{"edges":[{"node":{}}]}}})", "missing field `id`"},
        {"railway", reads<railway::GqlResp>(), R"({"data":{"deployments":{"edges":[{}]}}})", "missing field `node`"},
    });
}

// Numbers aren't turned into strings, so an npm version of 2 is refused where "2.2.0" is read.
// Duplicates are also caught inside the elements of a list, as in the second hub row, and null
// stands for an absent list in `tags`.
TEST(RegistryReaders, Answers) {
    check({
        {"npm", reads<NpmLatest>(), R"({"version":"2.2.0","dist":{}})", "ok"},
        {"npm", reads<NpmLatest>(), R"({"version":2})", "invalid type: integer `2`, expected a string"},
        {"pypi", reads<PypiResp>(), R"({"info":{"name":"w","version":"1"}})", "ok"},
        {"pypi", reads<PypiResp>(), "{}", "missing field `info`"},
        {"crates", reads<CratesResp>(), R"({"crate":{"name":"w","newest_version":"1"}})", "ok"},
        {"maven", reads<maven::Resp>(), R"({"response":{"docs":[]}})", "ok"},
        {"hub", reads<HubResp>(), R"({"results":[{"name":"1.27"}]})", "ok"},
        {"hub", reads<HubResp>(), R"({"results":[{"name":"a","name":"b"}]})", "duplicate field `name`"},
        {"tags", reads<TagsResp>(), R"({"name":"o/i","tags":null})", "ok"},
        {"token", reads<TokenResp>(), "{}", "missing field `token`"},
        {"formula", reads<Formula>(), R"({"name":"w","versions":{"stable":"1"}})", "ok"},
    });
}

}  // namespace
}  // namespace qm::integrations
