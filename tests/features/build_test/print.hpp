#pragma once
// Failures print the records as the window reads them.
#include <ostream>

#include "core/records/record.hpp"
#include "features/build_test/run_report_records.hpp"
#include "features/build_test/task_records.hpp"

namespace qm::build_test {

inline void PrintTo(const LintFinding& f, std::ostream* os) { *os << records::to_json(f); }
inline void PrintTo(const TestCaseResult& c, std::ostream* os) { *os << records::to_json(c); }
inline void PrintTo(const RepoTask& t, std::ostream* os) { *os << records::to_json(t); }

}  // namespace qm::build_test
