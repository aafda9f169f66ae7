#pragma once
// Ports for servers a test starts on 127.0.0.1.

namespace qm::test {

// A free TCP port on 127.0.0.1 (bound and released at once); throws when nothing can be bound.
// No other test process gets it from here while this one lives, and it lies below the ports the
// kernel picks by itself, so no process's outgoing connection takes it meanwhile.
int free_port();

// Whether a live process holds `port` through free_port(): a process asking of its own sees it
// held too.
bool port_claimed_elsewhere(int port);

// A port on 127.0.0.1 that refuses every connection for as long as this lives: bound and never
// listening, so no server another test starts meanwhile can take it (a port merely found free
// can be, and then answers where a test expects a refusal).
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace qm::test
