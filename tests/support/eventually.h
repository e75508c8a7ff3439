// Waiting for a state that another thread or process brings about: the
// condition is polled until it holds. The deadline is only a safety net
// against a state that never comes, far longer than a loaded machine needs
// and well short of the suite's time limit for one test, so the verdict is
// the state's, never the machine's speed.
#pragma once
#include <chrono>
#include <thread>

namespace testdata {

constexpr int kPatienceMs = 60000;

// True once `holds()` does; false when it still does not at the deadline.
template <class Condition> bool eventually(Condition holds, int milliseconds = kPatienceMs, int pollMs = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= end) return holds();
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}

}  // namespace testdata
