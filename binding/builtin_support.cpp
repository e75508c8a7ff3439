/*
 * Registers tables of built-ins with the interpreter and does the shared work of their wrappers:
 * reading arguments, storing through script pointers and returning results. An argument is found
 * by its number through argPointer, and a pointer result carries an address with its lower and
 * upper bounds. Actors handed to the script are kept in the script state's created list, which
 * touchActor fills.
 */
#include "binding/builtins.h"
#include "binding/script_state.h"
#include "runtime/world/actor_registry.h"
#include <cstring>

void registerRows(const stBuiltinRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        removeSymbolIfDefined(rows[i].name);
        registerBuiltin(rows[i].name, rows[i].wrapper);
        compileText(rows[i].prototype);
    }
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
    // The script's address is only compared, never followed, so one that is not the start of a
    // registered actor's record gives null.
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

char* staticBytes(stStaticResult& buffer)
{
    // A failed allocation leaves bytes null, so the next call tries again.
    if (!buffer.bytes) buffer.bytes = static_cast<char*>(allocHostRecord(buffer.size));
    return buffer.bytes;
}

Value* resultBuffer(Value* result, stStaticResult& buffer)
{
    if (!staticBytes(buffer)) return resultPointer(result, nullPointer());
    const ScriptAddress a = hostRecordAddress(buffer.bytes);
    return resultPointer(result, {a, a, a + buffer.size});
}

Value* resultText(Value* result, stStaticResult& buffer, const std::string& text)
{
    char* bytes = staticBytes(buffer);
    if (!bytes) return resultPointer(result, nullPointer());
    // One byte is kept for the terminator: a buffer of 36 takes at most 35 bytes of text. The size
    // must be at least 1, as the subtraction is unsigned.
    const size_t n = text.size() < buffer.size - 1 ? text.size() : buffer.size - 1;
    std::memset(bytes, 0, buffer.size);
    std::memcpy(bytes, text.data(), n);
    const ScriptAddress a = hostRecordAddress(bytes);
    return resultPointer(result, {a, a, a + uint32_t(n) + 1});
}

vekString argName(int32_t k)
{
    std::string text;
    return argText(k, text) ? vekString(text.c_str()) : vekString("");
}

bool textGiven(int32_t k)
{
    return argPointer(k).address != 0;
}

void touchActor(Actor* actor)
{
    if (!actor || isActorCode(actor) || !actor->vars) return;
    ScriptBindingState& s = scriptState();
    // An actor returned twice in a run gets a single entry.
    for (const ActorRef& ref : s.created)
        if (ref.get() == actor) return;
    if (!actor->Has(ACTOR_IN_SCRIPT)) actor->PrepareScriptVars(-1);
    s.created.push_back(ActorRef(actor));
}
