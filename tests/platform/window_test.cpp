// Window naming, the lost-surface flag and the retrace wait.
#include "platform/window.h"
#include "tests/support/eventually.h"
#include <gtest/gtest.h>
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <SDL_syswm.h>  // last: it brings Xlib's macros

TEST(Window, ClassNameFromTheExecutablePath)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Games\\Space Race\\Space Race.exe", "Space Race"},
        {"/opt/games/Space Race.exe", "Space Race"},
        {"/usr/local/bin/run", "run"},
        {"run", "run"},
        {"a.b.c", "a"},    // only the last four characters are looked at
        {".exe", ".exe"},  // four characters: no extension to drop
        {"/x/game.", "game."},
        {"", "Vekora"},
        {nullptr, "Vekora"},
    };
    for (auto [path, name] : cases) EXPECT_TRUE(windowClassName(path) == name) << (path ? path : "(none)");
    EXPECT_TRUE(getModuleBaseName("dir/") == "dir/");
    EXPECT_TRUE(getModuleBaseName("a\\b/c") == "c");
}

TEST(Window, SurfacesLostFlagIsTakenOnce)
{
    EXPECT_FALSE(takeSurfacesLostFlag());
    raiseSurfacesLostFlagForTest();
    EXPECT_TRUE(takeSurfacesLostFlag());
    EXPECT_FALSE(takeSurfacesLostFlag());
}

TEST(Window, RetraceWaitSleepsAMillisecond)
{
    Uint32 before = SDL_GetTicks();
    EXPECT_EQ(waitForVerticalRetrace(), 0);
    EXPECT_GE(SDL_GetTicks() - before, 1u);
}

// libX11 keeps a few strings of its own for the whole process; the leak
// checker is told to leave them out.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\n";
}

namespace {

std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

}  // namespace

// Needs an X server (the test script runs the suites under xvfb-run) and
// xprop; skipped without them.
TEST(Window, X11WindowClassIsTheExecutableBaseName)
{
    if (!std::getenv("DISPLAY") || commandOutput("command -v xprop").empty())
        GTEST_SKIP() << "no X display or no xprop";
    std::string driver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    vekRegisterApp("/opt/games/Space Race.exe");
    // A loaded or sanitized X server now and then refuses a connection for
    // a moment: try again until it takes one or a generous time is up.
    ASSERT_TRUE(testdata::eventually([] { return SDL_Init(SDL_INIT_VIDEO) == 0; }, testdata::kPatienceMs, 100))
        << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(64, 48, 0, SDL_SWSURFACE), nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWMInfo(&info), 1);
    // The window id is a number formatted here, never text from outside.
    std::string wmClass = commandOutput("xprop -id " + std::to_string(info.info.x11.wmwindow) + " WM_CLASS");
    SDL_Quit();
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    EXPECT_NE(wmClass.find("\"Space Race\", \"Space Race\""), std::string::npos) << wmClass;
}
