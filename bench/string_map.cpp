// Measures the string and map paths taken every frame: hashing, comparing
// and copying names, finding actors by name (as vekString and as text), and
// filling and emptying a pair set into its pool.
#include "core/containers.h"
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Volatile, so the compiler has to keep every write to it and cannot drop the measured results
// that end up here.
volatile uint64_t sink;

// Calls body with the round number and prints the mean per round, the cost of the loop itself
// included.
template <class F> void measure(const char* what, int rounds, F&& body)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) body(i);
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-34s %8.1f ns\n", what, ns / rounds);
}

}  // namespace

int main()
{
    const int rounds = 2000000;
    std::vector<vekString> names;
    std::vector<std::string> texts;
    for (int i = 0; i < 500; ++i) {
        // The running number keeps all 500 names distinct: i = 10 gives actor10.3.
        texts.push_back("actor" + std::to_string(i) + "." + std::to_string(i % 7));
        names.emplace_back(texts.back().c_str());
    }
    vekString longName(std::string(40, 'n').c_str());

    measure("GetHash (cached)", rounds, [&](int i) { sink = sink + names[i % 500].GetHash(); });
    measure("GetHash (40 characters)", rounds, [&](int) { sink = sink + longName.GetHash(); });
    // The two indexes meet only when i is a multiple of 250, so 2 in 500 comparisons are of equal
    // names.
    measure("operator== (short names)", rounds, [&](int i) { sink = sink + (names[i % 500] == names[(i * 7) % 500]); });
    measure("copy construction", rounds, [&](int i) {
        vekString copy(names[i % 500]);
        sink = sink + copy.GetLength();
    });

    GlMap<vekString, int, GlStringHash> actors;
    for (int i = 0; i < 500; ++i) actors.Add(names[i], i);
    // 13 shares no factor with 500, so the lookups jump about yet reach every name; all are in the
    // map, so each result can be dereferenced.
    measure("Find by vekString", rounds, [&](int i) { sink = sink + *actors.Find(names[(i * 13) % 500]); });
    measure("Find by text", rounds, [&](int i) { sink = sink + *actors.Find(texts[(i * 13) % 500].c_str()); });

    GlMap<uint64_t, char, GlNumberHash<uint64_t>> pairs;
    for (int overlapping : {100, 300, 500}) {
        char label[64];
        std::snprintf(label, sizeof label, "pair set, %d actors (per pair)", overlapping);
        const int frames = 20;
        const uint64_t n = uint64_t(overlapping);
        auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            // Takes each pair once, as b starts above a; b stays below 1000, which keeps keys
            // unique: (2, 5) gives 2005.
            for (uint64_t a = 0; a < n; ++a)
                for (uint64_t b = a + 1; b < n; ++b) pairs.Add(a * 1000 + b, 1);
            pairs.ClearToPool();
        }
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        // A frame adds n * (n - 1) / 2 pairs, 4,950 for 100 actors; the time includes emptying the
        // map.
        std::printf("%-34s %8.1f ns\n", label, ns / (frames * n * (n - 1) / 2));
    }

    GlDynArray<int> dirty;
    measure("GlDynArray PushBack", rounds, [&](int i) {
        // Starts over every 1,024 rounds, so the array never holds more than that.
        if ((i & 1023) == 0) dirty.SetCount(0);
        dirty.PushBack(i);
    });
    return 0;
}
