#include "app/run.hpp"

#include <cstdlib>

namespace qm::app {

void run(int, char**) { std::exit(0); }

}  // namespace qm::app
