// A packed game's view comes from its game data: the game's size is given to
// the view looked up by name, which loads the view the game places.
#include "runtime/world/actor_kinds.h"
#include "runtime/world/actor_registry.h"
#include "runtime/events/actor_tables.h"
#include "tests/runtime/actor_fixture.h"
#include "tools/writer/actor_writer.h"
#include "tools/writer/definition_blobs.h"

using namespace testdata;

// Writes a packed game to disk, loads it and checks the view that ends up in the actor registry.
// The view's own record says 300 x 200 and the game's properties say 160 x 120, so the measured
// bounds tell which of the two sizes was applied.
class ViewLoad : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        installActorTables();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, with the base fixture last.
        game->SetGameMode(false);
        removeActorTables();
        ActorFixture::TearDown();
    }
};

TEST_F(ViewLoad, APackedGamesViewLoadsWithTheGamesSize)
{
    Era era;
    GameDefinitionDef def;
    def.properties.width = 160;
    def.properties.height = 120;
    def.actors = {{"view.0", 0}};
    ActorDef view;
    view.name = "view";
    view.type = ACTOR_TYPE_VIEW;
    view.width = 300;
    view.height = 200;
    GameFileDef g;
    ContainerWriter c(era);
    g.container = c.build(0);
    g.definition = definitionWith(era, def, {writeActorRecord(era, view)});
    put("game.dat", buildGameFile(era, g));
    game->setHomeDirectory(dir.path());
    ASSERT_TRUE(game->LoadGame("game.dat")) << SDL_GetError();

    Actor* loaded = actorRegistry().viewActor;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(actorRegistry().FindViewActor(), loaded);
    // The bounds are inclusive, so a side is the difference plus one: xmin 0 and xmax 159 make
    // 160.
    const KrRect bounds = loaded->GetBounds();
    EXPECT_EQ(bounds.xmax - bounds.xmin + 1, 160);
    EXPECT_EQ(bounds.ymax - bounds.ymin + 1, 120);
}
