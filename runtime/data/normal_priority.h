// The main thread runs at normal priority while one of these lives; after
// it, time-critical again when game mode is on, except inside another one
// that began in game mode: that one still holds normal priority.
#pragma once

class NormalPriority {
public:
    NormalPriority();
    virtual ~NormalPriority();
    NormalPriority(const NormalPriority&) = delete;
    NormalPriority& operator=(const NormalPriority&) = delete;

private:
    bool nested;
};
