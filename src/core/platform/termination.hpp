#pragma once
// How the program ends when it is told to (SIGTERM, SIGINT, SIGHUP): the children it started
// are ended and waited for, then every lock file it holds is taken away, and the process dies of
// the signal it got, as its parent expects. Without this a killed run would leave the lock files
// it held (a repository's index.lock among them) behind for every later git to refuse on, and
// a git child writing such a lock could put it back after the program took it away.
//
// The signals are caught by a handler that only writes the signal's number to a pipe; a thread
// of its own reads it and does the work with ordinary calls: it may wait for children, walk
// /proc and take the lock that orders lock files against their owners, none of which a signal
// handler may do, and the handler works whichever thread the signal lands on, with no signal
// mask to keep on every thread the libraries start.
//
// A lock file is listed as it is made and taken off as it is let go, both in one step with the
// file's own creation and removal or rename (HeldLockFile), so the ending removes exactly the
// lock files this process made and still holds, never one another process made after this one
// let its own go. A temporary sibling written to be renamed into place (a new shared index, a
// file replaced whole, a plan handed to git) is listed the same way, and its rename is the step
// that lets it go: the ending takes away one that has not landed, never the file that has. Once the ending has begun no lock file is made, let go, renamed or written by
// its name any more: a thread of this process writing one (the library putting a new index in
// place of index.lock) goes through the same step, and waits for the end instead. So does an
// exit() once a signal came (a command answering after the ending killed its hook), so that the
// process still dies of the signal with its lock files gone.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/files.hpp"

namespace qm::termination {

// How long children get to end of SIGTERM before they are killed, and the bound on the whole wait.
inline constexpr std::chrono::milliseconds kChildGrace = std::chrono::seconds(1);
inline constexpr std::chrono::milliseconds kChildBound = std::chrono::seconds(5);

// Catches SIGTERM, SIGINT and SIGHUP for the ending described above, in this process only (a
// forked copy ignores them until it sets its own). A signal this process inherited as ignored
// (nohup's SIGHUP, the SIGINT of a shell's background job) stays ignored, as whoever started it
// asked. The first child started (ahead of the child reaper) and the first lock file made call
// it, so that a run that does neither starts no thread for it; a process that lives long calls it
// early in main. Later calls do nothing.
void end_cleanly_on_signals();

// Called just before the process exits on purpose (exit() calls it too, once signals are caught
// for the ending): where a signal came, it waits for the ending instead, which ends the process.
// A thread that goes on once the ending has ended its child (a command answering after its hook
// was killed) would otherwise exit with its own status, 0 as often as not, before the ending has
// taken the lock files away and died of the signal: the parent would read a run it told to end
// as one that finished, and the lock files would stay. Nothing where no signal came.
void wait_out_an_ending();

// A lock file (or a temporary to be renamed into place) this process made and holds, listed for
// the ending. Moves, never copies; dropping
// it takes it off the list and leaves the file as it is (call release() to remove or rename it).
class HeldLockFile {
public:
    HeldLockFile() = default;
    HeldLockFile(HeldLockFile&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    HeldLockFile& operator=(HeldLockFile&& other) noexcept;
    HeldLockFile(const HeldLockFile&) = delete;
    HeldLockFile& operator=(const HeldLockFile&) = delete;
    ~HeldLockFile();

    // Makes the file `name` in the folder `dir` exclusively (open flags `flags` with O_CREAT and
    // O_EXCL added, mode `mode`) and lists it in the same step. `dir` is AT_FDCWD for a name
    // taken from the current folder (an absolute one), else a folder descriptor the list keeps a
    // copy of. `companions` are names in the same folder that only the file's holder (or a child
    // the holder handed it to) makes, such as the lock of the lock file: the ending removes those
    // too. The descriptor of the new file, or the errno of the open (EEXIST: held by
    // another).
    static std::expected<files::UniqueFd, int> make(HeldLockFile& held, int dir, const std::string& name, int flags,
                                                    mode_t mode, std::vector<std::string> companions = {});

    bool listed() const { return id_ != 0; }

    // Runs `step` (which removes or renames the file) and takes the file off the list, in one step
    // as far as the ending is concerned; nothing where the file is not listed (any more). Once the
    // ending has begun this waits for the end instead.
    template <class Step>
    void release(Step&& step) {
        if (id_ == 0) return;
        Turn turn;
        step();
        unlist_locked();
    }

    // Runs `step`, which changes the names of the file or its companions (a child's index put in
    // place of the lock file), as one step as far as the ending is concerned; the file stays listed.
    template <class Step>
    decltype(auto) change(Step&& step) {
        return by_name(std::forward<Step>(step));
    }

    // Runs `step`, which writes a listed file or a companion of it by its name (opens it to write,
    // makes it anew or renames a file over it, as a library writing the lock file does), or makes
    // and lets go within itself a lock file of its own (a library's write of a reference or of a
    // configuration, through "<name>.lock"), as one step as far as the ending is concerned: once the ending has begun this waits for the end
    // instead, so that no thread puts back a file the ending took away in the moment before the
    // process dies. Every such write in this process goes through here or change(); a child
    // handed the file is ended before the file goes. `step` must not wait on anything but the
    // file system (no child, no other thread): the ending waits for it.
    template <class Step>
    static decltype(auto) by_name(Step&& step) {
        Turn turn;
        return step();
    }

private:
    // The list's lock, held for a step: the ending takes it and never lets it go.
    struct Turn {
        Turn();
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
    };
    void unlist_locked() noexcept;
    std::uint64_t id_ = 0;
};

}  // namespace qm::termination
