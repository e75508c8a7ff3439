#include "binding/builtins.h"
#include "binding/script_state.h"
#include "runtime/actor_registry.h"
#include "runtime/gamecontrol.h"
#include <cstring>

void registerRows(const stBuiltinRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        removeSymbolIfDefined(rows[i].name);
        registerBuiltin(rows[i].name, rows[i].wrapper);
        compileText(rows[i].prototype);
    }
}

bool inGameMode()
{
    return gameControl && gameControl->gameMode;
}

bool argText(int32_t k, std::string& out)
{
    out.clear();
    const SafePointer p = argPointer(k);
    if (!p.address) return false;
    return readText(p, out, 1u << 16);
}

bool storeInt(int32_t k, int32_t v)
{
    return storeBytes(argPointer(k), &v, sizeof v);
}

bool storeDouble(int32_t k, double v)
{
    return storeBytes(argPointer(k), &v, sizeof v);
}

Actor* argActor(int32_t k)
{
    const ScriptAddress address = argPointer(k).address;
    if (!address) return nullptr;
    for (const ActorRef& ref : actorRegistry().Snapshot()) {
        Actor* a = ref.get();
        if (a && a->vars && actorRecordAddress(a->vars) == address) return a;
    }
    return nullptr;
}

SafePointer recordPointer(const stActorVars* record)
{
    if (!record) return nullPointer();
    const ScriptAddress a = actorRecordAddress(record);
    return {a, a, a + uint32_t(scriptState().blockSize)};
}

Value* resultText(Value* result, const std::string& text)
{
    static char* buffer = nullptr;
    constexpr uint32_t kSize = 256;
    if (!buffer) buffer = static_cast<char*>(allocHostRecord(kSize));
    if (!buffer) return resultPointer(result, nullPointer());
    const size_t n = text.size() < kSize - 1 ? text.size() : kSize - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    const ScriptAddress a = hostRecordAddress(buffer);
    return resultPointer(result, {a, a, a + kSize});
}
