// Actors on the real binding: the game fixture with the script world in
// place of the recording one, and scripts made from text.
#pragma once
#include "binding/binding_host.h"
#include "binding/script.h"
#include "binding/script_api.h"
#include "binding/script_state.h"
#include "runtime/world/actor_kinds.h"
#include "tests/runtime/actor_fixture.h"
#include <memory>
#include <string>

class ScriptFixture : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        ASSERT_TRUE(registerScriptApi());
        worldStandIn.put(worldServices().gameWorld, &scripted);
    }
    void TearDown() override
    {
        scripts.clear();
        ActorFixture::TearDown();
    }

    Actor* actor(const char* name) { return new ActorEdit(name, nullptr, false, ACTOR_TYPE_CANVAS, 8, 8); }

    // A script of that text compiled as the loader does for stored names
    // (namesKnown) or as a fresh one (the names are looked for).
    Script* compile(const std::string& text, std::vector<std::string> names = {}, bool* clean = nullptr)
    {
        scripts.emplace_back(new Script());
        Script* s = scripts.back().get();
        s->text = vekString(text.c_str());
        for (const std::string& n : names) s->referencedNames.PushBack(vekString(n.c_str()));
        const bool ok = names.empty() ? Script::Compile(s, false) : Script::Compile(s, true);
        if (clean) *clean = ok;
        return s;
    }

    ScriptedWorld scripted;
    std::vector<std::unique_ptr<Script>> scripts;
};
