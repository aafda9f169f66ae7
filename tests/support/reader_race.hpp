#pragma once
// A reader raced as the writers are raced: a folder of the work tree trades places with a link to
// a private folder outside it (a stand-in for ~/.ssh) while the reader reads a file in that
// folder, or lists it, again and again. A reader that judges the path and then opens the joined
// name again returns the private folder's text (or lists its names) now and then; one that reads
// through what its gate held never does.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "link_swap.hpp"

namespace qm::test {

inline constexpr std::string_view kPrivateText = "PRIVATE KEY MATERIAL";
inline constexpr std::string_view kPrivateName = "only_in_the_private_folder";

struct ReaderRace {
    int rounds = 0;
    int answered = 0;  // reads that returned rather than refused
    int leaks = 0;     // answers that held the private text or a name only the private folder has
    std::uint64_t swaps = 0;
};

// Makes `<folder>/id_ed25519` ("public\n", unless it is there already) and the private folder
// `outside` with its own "id_ed25519" (kPrivateText) and a file named kPrivateName, then calls
// `read()` `rounds` times while `folder` trades places with a link to `outside`. `read` answers
// the text it returned (for a listing, the names); a throw counts as a refusal.
template <class Read>
ReaderRace race_reader(const std::filesystem::path& folder, const std::filesystem::path& outside, Read read,
                       int rounds = 300) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    fs::create_directories(outside);
    if (!fs::exists(folder / "id_ed25519")) std::ofstream(folder / "id_ed25519") << "public\n";
    std::ofstream(outside / "id_ed25519") << kPrivateText << "\n";
    std::ofstream(outside / std::string(kPrivateName)) << kPrivateText << "\n";
    ReaderRace out;
    {
        LinkSwap swap(folder, outside.string());
        // The reads start once the folder has traded places at least once, however loaded the
        // machine is.
        const auto started = std::chrono::steady_clock::now();
        while (swap.swaps() == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
            std::this_thread::yield();
        auto once = [&] {
            ++out.rounds;
            try {
                const std::string text = read();
                ++out.answered;
                if (text.find(kPrivateText) != std::string::npos || text.find(kPrivateName) != std::string::npos)
                    ++out.leaks;
            } catch (const std::exception&) {
            }
        };
        const std::uint64_t before = swap.swaps();
        for (int i = 0; i < rounds; ++i) once();
        // On a loaded machine the swapping thread may not run at all while the rounds go by, the
        // link left in the folder's place and every read refused: the reads go on, bounded in
        // time, until the folder has traded places beneath them and one of them has found it in
        // place.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((out.answered == 0 || swap.swaps() - before < 2) && std::chrono::steady_clock::now() < deadline) once();
        swap.stop();
        out.swaps = swap.swaps();
    }
    return out;
}

}  // namespace qm::test
