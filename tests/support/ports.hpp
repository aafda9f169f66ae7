#pragma once
// Ports for servers a test starts on 127.0.0.1.

namespace qm::test {

// A free TCP port on 127.0.0.1 (bound and released at once); throws when nothing can be bound.
int free_port();

}  // namespace qm::test
