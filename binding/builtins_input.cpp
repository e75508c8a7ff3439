// The keyboard and the event actor's animations.
#include "binding/builtins.h"
#include "runtime/events/action_execute.h"
#include "runtime/world/actor.h"
#include "platform/keys.h"
#include "runtime/data/game_state.h"
#include "runtime/events/input.h"
#include <SDL.h>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

stStaticResult keyState{440};
stStaticResult keyText{256};
stStaticResult animationName{36};

Value* getKeyStateBuiltin(Value* r)
{
    if (!inGameMode()) return resultPointer(r, nullPointer());
    char* bytes = staticBytes(keyState);
    if (!bytes) return resultPointer(r, nullPointer());
    std::memset(bytes, 0, keyState.size);
    int count = 0;
    const Uint8* keys = SDL_GetKeyState(&count);
    if (keys && count > 0) std::memcpy(bytes, keys, size_t(count) < keyState.size ? size_t(count) : keyState.size);
    return resultBuffer(r, keyState);
}

// The last key pressed, after remapping: forgetting the recent keys
// (suspension, focus loss, a reload) leaves it as it was.
Value* getLastKeyBuiltin(Value* r)
{
    return resultInt(r, inGameMode() ? int32_t(gameInput.lastKey) : 0);
}

Value* getKeyTextBuiltin(Value* r)
{
    if (!inGameMode()) return resultPointer(r, nullPointer());
    const int32_t key = argInt(1);
    std::string text = vekGetKeyName(key < 0 ? 0 : key);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return resultText(r, keyText, text);
}

// Keys the scripts remap are the program's key codes; a key past them
// (or a negative one) is no key and changes nothing.
Value* remapKeyBuiltin(Value* r)
{
    const int32_t from = argInt(1), to = argInt(2);
    if (!inGameMode() || from < 0 || to < 0 || from >= vekKeyCount || to >= vekKeyCount) return resultInt(r, 0);
    if (from == to)
        gameInput.remapTable.Remove(uint16_t(from));
    else
        gameInput.remapTable.Add(uint16_t(from), uint16_t(to));
    return resultInt(r, 0);
}

Value* getAnimIndexBuiltin(Value* r)
{
    Actor* actor = currentEventActor();
    std::string name;
    if (!inGameMode() || !actor || !argText(1, name)) return resultInt(r, -1);
    return resultInt(r, actor->GetAnimIndex(vekString(name.c_str())));
}

Value* getAnimNameBuiltin(Value* r)
{
    if (!inGameMode()) return resultPointer(r, nullPointer());
    Actor* actor = currentEventActor();
    const int32_t index = argInt(1);
    // Scripts count from the third entry; an index past every entry names none.
    vekString name = actor && index >= 0 && index <= INT32_MAX - 2 ? actor->GetAnimName(index + 2) : vekString("");
    return resultText(r, animationName, name.GetCharBuf());
}

const stBuiltinRow kRows[] = {
    {"GetKeyState", "char *GetKeyState(void);", getKeyStateBuiltin},
    {"getLastKey", "int getLastKey(void);", getLastKeyBuiltin},
    {"getKeyText", "char *getKeyText(int key);", getKeyTextBuiltin},
    {"remapKey", "void remapKey(int fromKey, int toKey);", remapKeyBuiltin},
    {"getAnimIndex", "int getAnimIndex(char *animName);", getAnimIndexBuiltin},
    {"getAnimName", "char *getAnimName(int animIndex);", getAnimNameBuiltin},
};

}  // namespace

void registerInputBuiltins()
{
    registerRows(kRows);
}
