#include "tests/support/front_fuzz.h"

#include "interpreter/vm/compile.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/state.h"
#include "tests/support/front_driver.h"

#include <string>

namespace {

void discard(const char*) {}

bool mayLoop(const std::string& text)
{
    for (const char* word : {"while", "for", "goto", "do", "__longjmp", "#include"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

void fuzzScriptOnce(const uint8_t* data, size_t size)
{
    ensureInterpreter();
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    interpreterSettings().messageSink = discard;
    interpreterSettings().gameModeProbe = [] { return true; };
    setVekMaxGameMem(uint32_t(interp->memory.totals.bytes) + (8u << 20));
    interpreterSettings().runImmediately = mayLoop(text) ? 0 : 1;
    // A text that compiled is compiled again as the same unit, ending in an
    // error: the second unit redefines and redeclares what the first made,
    // and its rollback must give all of it back.
    if (compileTextAs(text.c_str(), "fuzz")) compileTextAs((text + "\n#error again\n").c_str(), "fuzz");
    forgetUnit("fuzz");
    resetInterpreterSession();
    declareDriverBuiltins();
}
