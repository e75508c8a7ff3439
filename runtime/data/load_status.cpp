/*
 * Moves failures between LoadStatus values and SDL's error text, where an empty text stands for no
 * failure.
 */
#include "runtime/data/load_status.h"
#include <SDL.h>

LoadStatus failureReportedBySdl(const std::string& fallback)
{
    return LoadStatus::failed(SDL_GetError()).orMessage(fallback);
}

LoadStatus failureLeftInSdl()
{
    const char* left = SDL_GetError();
    return *left ? LoadStatus::failed(left) : LoadStatus::ok();
}

void reportOnDemandFailure(const std::string& message)
{
    // Passing the message as an argument keeps a '%' in it from being taken as a format.
    SDL_SetError("%s", message.c_str());
}

void forgetOnDemandFailures()
{
    SDL_ClearError();
}

bool reportThroughSdl(const LoadStatus& status)
{
    if (status.message().empty())
        SDL_ClearError();
    else
        SDL_SetError("%s", status.message().c_str());
    return status.isOk();
}
