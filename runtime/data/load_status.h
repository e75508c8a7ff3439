// LoadStatus: how a step of loading a game ended, handed back up the
// loader's steps as a value.
//
// A step either succeeded or failed; a failure carries the message the
// player is shown for it, which is empty for a failure that shows none (a
// game file without a trailer, a definition too new to read). A step that
// calls a library reporting through SDL's error text takes that text into
// its status where it calls it (failureReportedBySdl).
//
// Loading sets SDL's error text in two places only, where it is what the
// user or the program sees: the outermost load, whose failure main shows
// in its message box (GameControl::LoadGame, through reportThroughSdl),
// and the records read on demand (actors, action tables and what
// RecordReader reads), whose callers cannot be told and whose text fails
// the definition being read (reportOnDemandFailure).
#pragma once
#include <string>

class LoadStatus {
public:
    [[nodiscard]] static LoadStatus ok() { return LoadStatus(true, std::string()); }
    [[nodiscard]] static LoadStatus failed(std::string message = std::string())
    {
        return LoadStatus(false, std::move(message));
    }

    bool isOk() const { return good; }
    explicit operator bool() const { return good; }
    // Empty on success and for a failure that shows no message.
    const std::string& message() const { return text; }

    // This failure, with fallback as its message when it has none.
    [[nodiscard]] LoadStatus orMessage(const std::string& fallback) const
    {
        return good || !text.empty() ? *this : failed(fallback);
    }

private:
    LoadStatus(bool good, std::string text) : good(good), text(std::move(text)) {}

    bool good;
    std::string text;
};

// A failure with SDL's error text as its message, or fallback when the
// library that failed left that text clear.
[[nodiscard]] LoadStatus failureReportedBySdl(const std::string& fallback = std::string());

// The failure that the records read on demand left in SDL's error text;
// ok while that text is clear.
[[nodiscard]] LoadStatus failureLeftInSdl();

// Where a record read on demand (an actor, an action table, a path)
// reports that it failed, its caller having no way to be told: SDL's error
// text, which fails the definition being read (LoadGameData).
void reportOnDemandFailure(const std::string& message);

// Forgets every failure reported on demand so far: as a definition's read
// starts, and as the actors of a game that asks for load errors to be
// tolerated (its keep-names flag) load.
void forgetOnDemandFailures();

// Puts a status where SDL's error text shows it: its message on failure,
// a clear text on success. True when the status is ok.
bool reportThroughSdl(const LoadStatus& status);
