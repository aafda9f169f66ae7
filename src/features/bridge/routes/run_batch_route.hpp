#pragma once
// The bridge's "/run_batch": one batch operation over several repositories for an outside tool,
// answered at once with every repository's outcome. The repositories run one after another, each
// through the batch runner's run_batch_op (features/repo/batch/batch_runner.hpp) while holding
// one worker-pool permit; no events, no stop, no time-out. `paths` name tracked repositories
// (the frame confined them and the run takes their canonical paths); with no `paths` the
// repositories discovery finds under the configured roots and extra paths are used.
#include "features/bridge/routes/route_frame.hpp"
#include "features/repo/batch/batch_records.hpp"

namespace qm::bridge {

// The route's body after the guard admitted the request and read `body`. Rate-limited as
// "run_batch" (HTTP 429); configuration or discovery failure: HTTP 500; no repository: HTTP 400
// "no paths to run batch op against". Otherwise HTTP 200 {"ok": true, "op": label, "results":
// [...], "succeeded": n, "total": n}, one entry per repository (git's output with `ok` true only
// for exit code 0, or the sanitised `error`); every outcome is written to the operation log and
// the audit ring under the operation's label. Outputs and errors lose URL credentials.
BridgeReply run_batch_route(RouteCall& call, repo_batch::RunBatchBody& body);

}  // namespace qm::bridge
