/*
 * Looks up the listed OpenGL functions through SDL and installs them as a complete table or an
 * empty one.
 */
#include "sprite/opengl/funcs.h"
#include <SDL.h>

KrGlFunctions krGl;

bool krLoadGlFunctions()
{
    // Filled apart from krGl, so that a failed lookup never leaves a partly filled table in use.
    KrGlFunctions loaded;
    bool complete = true;
#define KR_GL_LOAD(ret, name, params)                                                                                  \
    loaded.name = reinterpret_cast<ret(APIENTRY*) params>(SDL_GL_GetProcAddress("gl" #name));                          \
    complete = complete && loaded.name;
    KR_GL_FUNCTIONS(KR_GL_LOAD)
#undef KR_GL_LOAD
    krGl = complete ? loaded : KrGlFunctions();
    return complete;
}

bool krGlLoaded()
{
    bool all = true;
#define KR_GL_CHECK(ret, name, params) all = all && krGl.name;
    KR_GL_FUNCTIONS(KR_GL_CHECK)
#undef KR_GL_CHECK
    return all;
}
