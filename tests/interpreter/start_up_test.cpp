// Start-up under a memory limit too small for the data areas: a start that
// fails leaves nothing made and nothing counted, a second one fails the
// same way, and once the limit allows it a start makes everything whole.
#include "interpreter/vm/state.h"

#include <gtest/gtest.h>
#include <cstdlib>

namespace {

// The interpreter's state is the process's, so the case runs in a fresh
// process of its own, where nothing has started it yet.
TEST(StartUpDeathTest, AFailedStartLeavesNothingHalfMadeAndALaterOneStartsClean)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (interpreterReady()) std::exit(2);
            interpreterSettings().messageSink = [](const char*) {};
            interpreterSettings().gameModeProbe = [] { return true; };
            // Room for the environment's record, not for its data areas.
            setVekMaxGameMem(4096);
            if (initInterpreter() || interpreterReady()) std::exit(3);
            const uint64_t counted = interp->memory.totals.bytes;
            if (initInterpreter() || interpreterReady() || interp->memory.totals.bytes != counted) std::exit(4);
            setVekMaxGameMem(kDefaultMaxGameMem);
            if (!initInterpreter() || !interpreterReady()) std::exit(5);
            const InterpreterEnv& env = *interp->env;
            if (env.globals.capacity != kGlobalCellsAtStart || env.locals.capacity != kLocalCellsAtStart) std::exit(6);
            const uint64_t made = sizeof(InterpreterEnv) + uint64_t(kGlobalCellsAtStart + kLocalCellsAtStart) * 24;
            if (interp->memory.totals.bytes < counted + made) std::exit(7);
            // The last global cell is there to be written.
            env.globals.cells()[kGlobalCellsAtStart - 1].value.i = 1;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
