// The built-in actions run from their records against a few actors: which
// actors a target name means, the answers, and the checks each action makes.
#include "pathfind/path_requests.h"
#include "runtime/events/action_execute.h"
#include "runtime/events/action_table.h"
#include "runtime/events/actor_tables.h"
#include "runtime/world/actor_sequences.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/events/builtin_actions.h"
#include "runtime/world/canvas_pen.h"
#include "runtime/world/text.h"
#include "runtime/events/event_dispatch.h"
#include "runtime/events/game_timers.h"
#include "runtime/game/program_frame_steps.h"
#include "runtime/world/text.h"
#include "sprite/canvas_resource.h"
#include "sprite/image.h"
#include "sprite/sprite.h"
#include "sprite/sprite_resource.h"
#include "sprite/vault.h"
#include "sprite/engine.h"
#include "tests/runtime/actor_fixture.h"
#include "tests/runtime/collision_fixture.h"
#include "tests/runtime/record_from_image.h"
#include "sprite/resource_factory.h"
#include "tools/writer/action_writer.h"
#include "tools/writer/font_writer.h"
#include <functional>
#include <set>

using namespace testdata;

namespace {

// Makes a record without an event, because run() hands it straight to Action::Execute and no
// dispatch has to select it. The tests add the arguments at their byte positions.
RecordImage typed(uint16_t type, const std::string& target)
{
    RecordImage r;
    r.type(type).target(target);
    return r;
}

// The built-in bodies, with the answer of the last one kept.
struct AnsweringBodies : ActionBodies {
    // The answer of the latest body, or -1 when none of the answering bodies has run since run()
    // reset it. An action that stops before its body therefore shows as -1 and not as an old
    // answer.
    int last = -1;
    // Passed on without an answer to keep. The tests of waiting actions need the real queue behind
    // it.
    void QueueWaitForFrameAction(Actor* a, stAction* r) override
    {
        builtinActionBodies().QueueWaitForFrameAction(a, r);
    }
    vekString CloneName(Actor* a) override { return builtinActionBodies().CloneName(a); }
    int ChangeTransparency(const vekString& t, double v) override { return last = builtin::ChangeTransparency(t, v); }
    int ChangeAnimation(const vekString& t, const vekString& a, int s) override
    {
        return last = builtin::ChangeAnimation(t, a, s);
    }
    int ChangeParent(const vekString& t, const vekString& p) override { return last = builtin::ChangeParent(t, p); }
    int EventEnable(const vekString& t, uint32_t m) override { return last = builtin::EventEnable(t, m); }
    int EventDisable(const vekString& t, uint32_t m) override { return last = builtin::EventDisable(t, m); }
    int SendActivationEvent(const vekString& r) override { return last = builtin::SendActivationEvent(r); }
    int ChangeZDepth(const vekString& t, double d) override { return last = builtin::ChangeZDepth(t, d); }
    int DestroyActor(const vekString& t) override { return last = builtin::DestroyActor(t); }
    int CreateTimer(const vekString& t, const vekString& n, uint32_t ms) override
    {
        return last = builtin::CreateTimer(t, n, ms);
    }
    int DestroyTimer(const vekString& n) override { return last = builtin::DestroyTimer(n); }
    int ChangeCursor(const vekString& t, const vekString& i, int a, int d, int x, int y) override
    {
        return last = builtin::ChangeCursor(t, i, a, d, x, y);
    }
    int CreateActor(const vekString& a, const vekString& an, const vekString& p, const vekString& pa, int32_t x,
                    int32_t y, bool absolute) override
    {
        // The conditional is worked out before the assignment, so last holds exactly 1 or 0 for
        // the tests to compare.
        return last = builtin::CreateActor(a, an, p, pa, x, y, absolute) ? 1 : 0;
    }
    int MoveTo(const vekString& t, double x, double y, double v, const vekString& r, const vekString& o) override
    {
        return last = builtin::MoveTo(t, x, y, v, r, o);
    }
};

}  // namespace

// Sets up three balls, a wall and a kid, and runs single records against them. The actors are
// registered in this order, so their clone names are ball.0 to ball.2, wall.0 and kid.0, which the
// tests use as targets.
class BuiltinActions : public ActorFixture {
protected:
    void SetUp() override
    {
        ActorFixture::SetUp();
        gameState.packedGame = 1;  // names find alive actors
        installActorTables();
        // Goes in after the tables are installed, so that these bodies are the ones in force. They
        // pass each call on to the built-in functions.
        bodiesStandIn.put(eventServices().actionBodies, &bodies);
        for (int i = 0; i < 3; ++i) balls.push_back(make("ball"));
        wall = make("wall");
        child = make("kid");
        // Gives the kid a parent and a creator that differ, so that "Parent Actor" (ball.0) and
        // "Creator Actor" (wall.0) cannot be mistaken for each other.
        child->SetParent(balls[0]);
        child->creatorName = "wall.0";
    }
    void TearDown() override
    {
        // The last holder deletes each table.
        for (Actor* a : {balls[0], balls[1], balls[2], wall, child})
            if (ActorRef(a).get()) a->SetTable(nullptr);
        // The service points at a member of this fixture, so the former bodies are put back before
        // the fixture is destroyed.
        bodiesStandIn.restore();
        removeActorTables();
        ActorFixture::TearDown();
    }
    // Registering enters the actor under its name and gives it its clone number. The position is
    // set explicitly because a new record starts at 2147483647, not at 0.
    Actor* make(const char* name)
    {
        Actor* a = new Actor(name, nullptr, ACTOR_TYPE_FRAME, 10, 10, nullptr, false, -1);
        a->Register();
        a->SetPos(0, 0);
        return a;
    }
    // Gives the actor an empty table of its own. Timers and actions waiting for a frame are kept
    // there, so the tests of those need one even without stored actions.
    void tableFor(Actor* a) { a->SetTable(new Action(a->Name())); }
    // Runs one record with that context; the body's answer.
    int run(const RecordImage& image, Actor* event, Actor* collide = nullptr)
    {
        // The record skips the choice by event and is executed directly, with the event and
        // collide actors that the special target names refer to. Either may be null.
        stAction r = recordFromImage(image);
        bodies.last = -1;
        Action::Execute(nullptr, &r, event, collide, false, false);
        return bodies.last;
    }
    // The actor shows the text "!" in a font of two glyphs.
    static void showExclamation(Actor* actor)
    {
        ReaderSettingsScope settings;
        // A test may call this more than once or for several actors, so the font is added to the
        // vault only the first time.
        if (!krEngine->Vault()->GetResource(vekString("font.bmp"), KR_FONT_RESOURCE)) {
            const Bytes body = writeFontBody(fontWithAdvances("font.bmp", {4, 5}));
            SDL_RWops* rw = SDL_RWFromConstMem(body.data(), int(body.size()));
            krEngine->Vault()->AddResource(
                KrResourceFactory::Instance()->Create(KR_FONT_RESOURCE, uint32_t(body.size()), rw, false));
            SDL_RWclose(rw);
        }
        stActorText text;
        text.text = "!";
        text.font = "font.bmp";
        // AddText answers the index of the new text and SetText makes that one current. Adding
        // alone would not show it.
        actor->SetText(actor->AddText(text));
    }
    // The clone names of all registered actors whose transparency is 0.25, the value that the
    // tests' fade actions set. 0.25 has an exact binary form, so comparing with == is reliable
    // here.
    std::set<std::string> faded() const
    {
        std::set<std::string> names;
        for (const ActorRef& ref : actorRegistry().Snapshot())
            if (Actor* a = ref.get())
                if (a->vars->transp == 0.25) names.insert(a->CloneName());
        return names;
    }

    AnsweringBodies bodies;
    StandIn<ActionBodies*> bodiesStandIn;
    std::vector<Actor*> balls;
    Actor* wall = nullptr;
    Actor* child = nullptr;
};

// Shows whom a target means. A special name depends on the event or collide actor and matches
// nobody when that one is absent, a bare name means all its clones, and a numbered name means one
// clone. A target that matches nobody answers 0.
TEST_F(BuiltinActions, TargetNamesResolveToTheActorsTheyMean)
{
    struct Case {
        const char* target;
        int event, collide;  // indexes into actors(); -1 none
        int answer;
        std::set<std::string> changed;
    };
    // The order gives the indexes used in the cases: 0 to 2 are the balls, 3 the wall and 4 the
    // kid. "Parent Actor" with event 4 thus asks for the kid's parent, ball.0.
    std::vector<Actor*> actors = {balls[0], balls[1], balls[2], wall, child};
    const Case cases[] = {
        {"Event Actor", 1, -1, 1, {"ball.1"}},
        {"Collide Actor", 1, -1, 0, {}},
        {"Collide Actor", 1, 3, 1, {"wall.0"}},
        {"Parent Actor", 4, -1, 1, {"ball.0"}},
        {"Parent Actor", 1, -1, 0, {}},  // the world root is nobody's parent here
        {"Creator Actor", 4, -1, 1, {"wall.0"}},
        {"Event Actor", -1, -1, 0, {}},
        {"ball", -1, -1, 1, {"ball.0", "ball.1", "ball.2"}},
        {"ball.2", -1, -1, 1, {"ball.2"}},
        {"ball.7", -1, -1, 0, {}},
        {"nobody", -1, -1, 0, {}},
        {"", -1, -1, 0, {}},
    };
    for (const Case& c : cases) {
        // Undoes the fade of the case before, so that faded() lists only what this case changed.
        for (Actor* a : actors) a->SetTransparency(0);
        const int answer = run(typed(ACTION_CHANGE_TRANSPARENCY, c.target).f64(80, 0.25),
                               c.event < 0 ? nullptr : actors[c.event], c.collide < 0 ? nullptr : actors[c.collide]);
        EXPECT_EQ(answer, c.answer) << c.target << " " << c.event;
        EXPECT_EQ(faded(), c.changed) << c.target << " " << c.event;
    }
}

TEST_F(BuiltinActions, InvalidArgumentsChangeNothingAndAnswerZero)
{
    // Two valid bits together are refused: the action takes exactly one event at a time.
    const uint32_t keys = EVENTKEYDOWN | EVENTKEYUP;
    EXPECT_EQ(run(typed(ACTION_EVENT_ENABLE, "Event Actor").u32(76, keys), balls[0]), 0);
    // A single bit that names no event is no event mask either.
    for (uint32_t bit : {0x4u, 0x800u, 0x80000u, 0x80000000u})
        EXPECT_EQ(run(typed(ACTION_EVENT_ENABLE, "Event Actor").u32(76, bit), balls[0]), 0) << bit;
    EXPECT_EQ(balls[0]->eventMask, EVENTALL);
    // The byte at 72 is left unset, which makes this a disable in spite of the action's name. That
    // is why the key down bit leaves the mask.
    EXPECT_EQ(run(typed(ACTION_EVENT_ENABLE, "Event Actor").u32(76, EVENTKEYDOWN), balls[0]), 1);
    EXPECT_EQ(balls[0]->eventMask, EVENTALL & ~EVENTKEYDOWN);

    EXPECT_EQ(run(typed(ACTION_CHANGE_ANIMATION, "ball").text(72, 32, "walk").u16(104, 7), balls[0]), 0);
    // No collide actor is passed, so this parent cannot be resolved and the action refuses. A
    // parent name that merely matches no actor is treated differently: it answers 1 and leaves the
    // target without a parent.
    EXPECT_EQ(run(typed(ACTION_CHANGE_PARENT, "ball").text(72, 32, "Collide Actor"), balls[0]), 0);
    EXPECT_EQ(balls[1]->Parent(), root);
}

TEST_F(BuiltinActions, ChangeCursorTakesCollideActorForAPlainName)
{
    // The image name takes 256 bytes from 72, so the frame count follows at 328. Each run below
    // changes only the target, on a copy of this record.
    const RecordImage cursor = RecordImage(typed(ACTION_CHANGE_CURSOR, "")).text(72, 256, "c.bmp").u16(328, 2);
    // The wall is passed as the collide actor, yet it is not found: this action looks for an actor
    // actually called "Collide Actor", and there is none.
    EXPECT_EQ(run(RecordImage(cursor).target("Collide Actor"), balls[0], wall), 0);
    EXPECT_EQ(wall->cursor.framesAcross, 0);
    // "Event Actor" does keep its special meaning. The actors are swapped here, so the wall gets
    // the cursor and the ball, now the collide actor, must stay without one.
    EXPECT_EQ(run(RecordImage(cursor).target("Event Actor"), wall, balls[0]), 1);
    EXPECT_EQ(wall->cursor.framesAcross, 2);
    EXPECT_EQ(balls[0]->cursor.framesAcross, 0);
}

TEST_F(BuiltinActions, ZDepthIsTheFractionOfSixtyThousand)
{
    // The record stores the depth as a whole number, while the body takes a fraction: 30000
    // becomes 0.5, and 0.5 of 60000 gives 30000 again.
    EXPECT_EQ(run(typed(ACTION_CHANGE_Z_DEPTH, "wall").u32(72, 30000), nullptr), 1);
    EXPECT_EQ(wall->GetImage()->ZDepth(), 30000);
    // A stored depth comes back whole: value / 60000 x 60000 falls a hair
    // short of the value for many of them.
    for (uint32_t stored : {59u, 61u, 118u, 59999u, 60000u, 0u}) {
        run(typed(ACTION_CHANGE_Z_DEPTH, "wall").u32(72, stored), nullptr);
        EXPECT_EQ(wall->GetImage()->ZDepth(), int32_t(stored)) << stored;
    }
    // 0.000999 x 60000 is 59.94 and must give 59. The allowance that brings stored depths back
    // whole may not turn into rounding to the nearest number.
    EXPECT_EQ(builtin::ChangeZDepth(vekString("wall"), 0.000999), 1);
    EXPECT_EQ(wall->GetImage()->ZDepth(), 59);
}

TEST_F(BuiltinActions, DestroyActorHidesAtOnceAndDeletesAtTheDrain)
{
    wall->Set(ACTOR_IS_VIEW, true);
    // The view may not be destroyed, even by its own event. The actor's name is read from the text
    // at 72 here, so the record's target stays empty.
    EXPECT_EQ(run(typed(ACTION_DESTROY_ACTOR, "").text(72, 32, "Event Actor"), wall), 0);
    // No collide actor is passed, so the name stands for nobody and the answer is 0.
    EXPECT_EQ(run(typed(ACTION_DESTROY_ACTOR, "").text(72, 32, "Collide Actor"), balls[0]), 0);
    wall->Set(ACTOR_IS_VIEW, false);

    // Taken while the actor is alive, because balls[1] itself may not be followed after the drain.
    const ActorRef second(balls[1]);
    EXPECT_EQ(run(typed(ACTION_DESTROY_ACTOR, "").text(72, 32, "ball.1"), nullptr), 1);
    // Between the action and the drain the actor is hidden but still exists, so code that holds it
    // in the same frame can finish with it.
    EXPECT_EQ(balls[1]->GetImage()->Visible(), 0);
    EXPECT_NE(second.get(), nullptr);
    gameServices().frameSteps->processActorMessages();
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_NE(ActorRef(balls[0]).get(), nullptr);
    // The old pointer leads to a deleted actor, and TearDown goes through all the balls, so the
    // entry is pointed at a live one.
    balls[1] = balls[0];
}

// Each of the three names does resolve to an actor, but only to one that is a view. Finding a
// target is therefore not enough for a 1: at least one must really be marked for destruction.
TEST_F(BuiltinActions, DestroyActorThatOnlyMeetsTheViewAnswersZero)
{
    // The kid's parent is ball.0 and its creator wall.0; both stand as the view.
    for (Actor* view : {balls[0], wall}) view->Set(ACTOR_IS_VIEW, true);
    for (const char* target : {"Parent Actor", "Creator Actor", "wall"})
        EXPECT_EQ(run(typed(ACTION_DESTROY_ACTOR, "").text(72, 32, target), child), 0) << target;
    for (Actor* view : {balls[0], wall}) {
        EXPECT_NE(view->GetImage()->Visible(), 0);
        // Neither the visibility nor this flag may change, so a refused destroy leaves no
        // half-done state behind for a later frame.
        EXPECT_FALSE(view->Has(ACTOR_DESTROY_OUT_OF_VISION));
        view->Set(ACTOR_IS_VIEW, false);
    }
}

TEST_F(BuiltinActions, OneRunningTimerOfANamePerActor)
{
    tableFor(balls[0]);
    // An interval of a minute keeps the timer from firing during the test, so the counts depend
    // only on the actions run.
    const RecordImage start = typed(ACTION_CREATE_TIMER, "Event Actor").text(72, 32, "tick").u32(104, 60000);
    EXPECT_EQ(run(start, balls[0]), 1);
    // The second start of the same name still answers 1, but one timer remains for this actor and
    // not two.
    EXPECT_EQ(run(start, balls[0]), 1);
    EXPECT_EQ(gameTimerCount(), 1u);
    // Without a table an actor starts none, yet the name resolved.
    EXPECT_EQ(run(start, balls[1]), 1);
    EXPECT_EQ(gameTimerCount(), 1u);

    EXPECT_EQ(run(typed(ACTION_DESTROY_TIMER, "").text(72, 32, "tick"), balls[0]), 1);
    EXPECT_EQ(gameTimerCount(), 0u);
    // The name has to leave the actor's table as well as the list of running timers; 0 means that
    // no timer of that name is found.
    EXPECT_EQ(balls[0]->Table()->FindTimer(vekString("tick"), balls[0]->Serial()), 0u);
}

TEST_F(BuiltinActions, CreateActorCopiesAnotherKindButNotItsOwnInItsCreateEvent)
{
    // The three empty texts leave the other names of the record blank, and the byte at 34 makes
    // the position 5, 6 absolute and not relative to the event actor.
    const RecordImage create = typed(ACTION_CREATE_ACTOR, "")
                                   .text(72, 32, "wall")
                                   .text(104, 32, "")
                                   .text(136, 32, "")
                                   .text(168, 32, "")
                                   .u32(596, 5)
                                   .u32(600, 6)
                                   .u8(34, 1);
    {
        // While this scope lives, actions run as if inside a Create Actor event. A wall that made
        // another wall there would set off the same event in the copy, and so on without end, so
        // it is refused. A ball making a wall is allowed.
        Action::CreateEventScope inCreate;
        EXPECT_EQ(run(create, wall), 0);
        EXPECT_EQ(run(create, balls[2]), 1);
    }
    const GlDynArray<Actor*>* walls = actorRegistry().Clones(vekString("wall"));
    ASSERT_NE(walls, nullptr);
    ASSERT_EQ(walls->Count(), 2u);
    // The list keeps the order of registration: entry 0 is the fixture's wall and entry 1 the
    // copy.
    Actor* made = walls->At(1);
    EXPECT_STREQ(made->CloneName(), "wall.1");
    // The creator is recorded by its full clone name, which is what "Creator Actor" later
    // resolves.
    EXPECT_EQ(made->creatorName, vekString("ball.2"));
    EXPECT_DOUBLE_EQ(made->vars->x, 5);
    EXPECT_DOUBLE_EQ(made->vars->y, 6);
    EXPECT_EQ(run(typed(ACTION_CREATE_ACTOR, "").text(72, 32, "nobody"), balls[2]), 0);
}

TEST_F(BuiltinActions, CreateActorOfASpriteActorShowsTheAnimation)
{
    // The frames have sizes but no pixels, which is enough here because nothing is drawn. The
    // resource enters the vault before the actor is made, so that the actor finds it under its own
    // name.
    KrSpriteResource* resource = KrSpriteResource::CreateInMemory("gem");
    KrAction* shine = KrAction::CreateInMemory("shine", "", 1, 1, 3, 4, 12);
    for (int i = 0; i < 2; ++i) {
        KrFrame* f = new KrFrame;
        f->width = 4;
        f->height = 3;
        shine->AddFrame(f);
    }
    resource->AddAction(shine);
    krEngine->Vault()->AddResource(resource);
    Actor* gem = new ActorEdit("gem", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    // An animation without an image name takes the settings an actor gives it, so these repeat the
    // resource's own values and leave them as they were.
    gem->AddAnimation("shine", "", 1, 1, 3, 4, 12);
    gem->SetAnimation("shine", false);
    gem->Register();

    const RecordImage create =
        typed(ACTION_CREATE_ACTOR, "").text(72, 32, "gem").text(104, 32, "shine").u32(596, 5).u32(600, 6).u8(34, 1);
    EXPECT_EQ(run(create, balls[0]), 1);
    const GlDynArray<Actor*>* gems = actorRegistry().Clones(vekString("gem"));
    ASSERT_NE(gems, nullptr);
    ASSERT_EQ(gems->Count(), 2u);
    Actor* made = gems->At(1);
    ASSERT_NE(made->Sprite(), nullptr) << "the copy has no image to show";
    // The copy shows the very same action object and not a duplicate. A change made to the
    // animation while copying would therefore hit the original too, which the parameter checks
    // below rule out.
    EXPECT_EQ(made->Sprite()->GetAction(), shine);
    EXPECT_EQ(made->vars->nframes, 2);
    // The shared animation keeps its parameters.
    EXPECT_EQ(shine->Param(2), 3);
    EXPECT_EQ(shine->Param(3), 4);
    EXPECT_EQ(shine->FrameRate(), 12);

    // A listed sequence is not an animation of the resource: no copy.
    auto twinkle = std::make_unique<Sequence>();
    // The sequence plays frames 1 and 0 of "shine" under a name of its own. The actor knows that
    // name, as index 1 after "shine", but its sprite resource has no action called so.
    twinkle->kind = 1;
    twinkle->name = "twinkle";
    twinkle->animationName = "shine";
    twinkle->frames = {1, 0};
    gem->Sequences()->Add(std::move(twinkle));
    ASSERT_EQ(gem->GetAnimIndex("twinkle"), 1);
    // Having an index on the actor is not enough: the name must be an animation of the resource.
    // The refusal comes before anything is registered, so the count stays at two.
    EXPECT_EQ(run(RecordImage(create).text(104, 32, "twinkle"), balls[0]), 0);
    EXPECT_EQ(gems->Count(), 2u);
}

TEST_F(BuiltinActions, CreateActorOfATextActorCopiesItsText)
{
    // A text actor is a sprite actor with only the animations "icon" and
    // "text": those two names copy it, showing its text; others refuse.
    Actor* label = new ActorEdit("label", nullptr, false, ACTOR_TYPE_SPRITE, 0, 0);
    // Turns the plain sprite actor into a text actor. It is done before the label is registered
    // and copied, so the text is there to be taken over.
    showExclamation(label);
    ASSERT_NE(label->CurrentText(), nullptr);
    label->Register();

    const RecordImage create = typed(ACTION_CREATE_ACTOR, "").text(72, 32, "label").u32(596, 5).u8(34, 1);
    EXPECT_EQ(run(RecordImage(create).text(104, 32, "walk"), balls[0]), 0);
    for (const char* animation : {"text", "icon"}) {
        SCOPED_TRACE(animation);
        EXPECT_EQ(run(RecordImage(create).text(104, 32, animation), balls[0]), 1);
        const GlDynArray<Actor*>* labels = actorRegistry().Clones(vekString("label"));
        ASSERT_NE(labels, nullptr);
        // Each round adds one clone, so the newest stands last: entry 1 for "text" and entry 2 for
        // "icon". The check against label makes sure that a copy was really added.
        Actor* made = labels->At(int32_t(labels->Count()) - 1);
        ASSERT_NE(made, label);
        ASSERT_NE(made->CurrentText(), nullptr) << "the copy shows no text";
        EXPECT_STREQ(made->vars->text, "!");
        EXPECT_DOUBLE_EQ(made->vars->x, 5);
    }
}

TEST_F(BuiltinActions, CreateActorOfACanvasSharesItsPixelsAndOfARegionItsSize)
{
    Actor* board = new ActorEdit("board", nullptr, false, ACTOR_TYPE_CANVAS, 20, 18);
    board->Register();
    {
        // The board shows a text: a copy takes its pen only then.
        showExclamation(board);
        ASSERT_NE(board->CurrentText(), nullptr);
    }
    // The pen's size and place are set to values that can be recognised in the copy: size 5, at 7,
    // 8.
    board->SetPen(1, 2, 3, 0, 5);
    board->PenMoveTo(7, 8);
    Actor* zone = new ActorEdit("zone", nullptr, false, ACTOR_TYPE_REGION, 0, 0);
    // The region is made with no size and grows afterwards, so the copy has to take the size of
    // the image as it is now and not the one given at creation.
    zone->FrameImage()->SetSize(40, 30);
    zone->Register();

    const RecordImage create = typed(ACTION_CREATE_ACTOR, "").text(104, 32, "").u8(34, 1);
    EXPECT_EQ(run(RecordImage(create).text(72, 32, "board"), balls[0]), 1);
    EXPECT_EQ(run(RecordImage(create).text(72, 32, "zone"), balls[0]), 1);
    Actor* copy = actorRegistry().Clones(vekString("board"))->At(1);
    // Both actors hold one canvas resource, so what either draws appears in both.
    EXPECT_EQ(copy->CanvasResource(), board->CanvasResource());
    ASSERT_NE(copy->pen, nullptr) << "a copy that shows a text takes the pen";
    // The pen is copied by value, unlike the canvas: moving or recolouring the copy's pen leaves
    // the board's alone.
    EXPECT_NE(copy->pen.get(), board->pen.get());
    EXPECT_EQ(copy->pen->size, 5);
    EXPECT_EQ(copy->pen->x, 7);
    // Draws through the copy with the pen it took over, then looks at the board. The first byte is
    // 3, the third colour value given to SetPen, which proves both the shared pixels and the
    // copied colour.
    copy->PutPixel(0, 0);
    EXPECT_EQ(board->CanvasResource()->Store().Row(0)[0], 3);
    Actor* region = actorRegistry().Clones(vekString("zone"))->At(1);
    EXPECT_EQ(region->FrameImage()->Width(), 40);
    EXPECT_EQ(region->FrameImage()->Height(), 30);
    EXPECT_EQ(region->GetWidth(), 40);
}

TEST_F(BuiltinActions, MoveToGoesStraightWithoutAnObstacleAndAsksForARouteWithOne)
{
    // The values are x 100 at 72, y 0 at 80 and the speed 4 at 88, then the name of the reference
    // point at 96. That name takes 32 bytes, so the obstacle's name, used further down, starts at
    // 128.
    RecordImage move = typed(ACTION_MOVE_TO, "ball.0").f64(72, 100).f64(80, 0).f64(88, 4).text(96, 32, "Game Center");
    EXPECT_EQ(run(move, nullptr), 1);
    EXPECT_TRUE(balls[0]->Has(ACTOR_MOVING));
    // The ball stands at 0, 0 and the target lies straight to the right, so the whole speed goes
    // into x.
    EXPECT_DOUBLE_EQ(balls[0]->vars->xvelocity, 4);
    EXPECT_DOUBLE_EQ(balls[0]->vars->yvelocity, 0);
    EXPECT_DOUBLE_EQ(balls[0]->moveTargetX, 100);

    // The request waits in the queue while the worker is stopped.
    gamePathRequests().Stop();
    move.target("ball.1").text(128, 32, "wall");
    EXPECT_EQ(run(move, nullptr), 1);
    // With an obstacle named, the action only asks for a route. The actor must stay still until
    // the found path reaches it as a message.
    EXPECT_FALSE(balls[1]->Has(ACTOR_MOVING));
    EXPECT_DOUBLE_EQ(balls[1]->vars->xvelocity, 0);
    EXPECT_EQ(gamePathRequests().Pending(), 1);
    // Removes the request so that it is not worked on later, when its actor may be gone.
    gamePathRequests().ClearPathRequests();

    // No point to move to: nothing moves, yet the answer is 1.
    EXPECT_EQ(run(typed(ACTION_MOVE_TO, "ball.2").f64(72, 100), nullptr), 1);
    EXPECT_FALSE(balls[2]->Has(ACTOR_MOVING));
}

TEST_F(BuiltinActions, TheFirstWaitingActionOfAnEventToFireCancelsTheOthers)
{
    tableFor(wall);
    // The byte at 638 is the number of frames waited for and the numbers from 640 on are those
    // frames, so this record waits for frame 3 alone.
    stAction atThree =
        recordFromImage(typed(ACTION_CHANGE_TRANSPARENCY, "Event Actor").f64(80, 0.25).mode(1).u8(638, 1).u16(640, 3));
    stAction atFive =
        recordFromImage(typed(ACTION_CHANGE_Z_DEPTH, "Event Actor").u32(72, 30000).mode(1).u8(638, 1).u16(640, 5));
    // Actions with an equal serial count as queued by one event, and that is what makes them
    // rivals.
    atThree.serial = atFive.serial = 77;  // queued by one key press
    Action::Execute(nullptr, &atThree, wall, nullptr, false, false);
    Action::Execute(nullptr, &atFive, wall, nullptr, false, false);
    // Executing a record that waits for a frame only puts it in the actor's queue, so nothing has
    // faded yet.
    EXPECT_EQ(faded(), std::set<std::string>{});

    wall->vars->animpos = 3;
    runWaitForFrameActions(*wall);
    EXPECT_EQ(faded(), std::set<std::string>{"wall.0"});
    wall->vars->animpos = 5;
    runWaitForFrameActions(*wall);
    // Frame 5 has come, but the depth is still 0: the record that waited for it left the queue
    // when the fade ran at frame 3.
    EXPECT_EQ(wall->GetImage()->ZDepth(), 0);
}

TEST_F(BuiltinActions, WaitingActionsOfOneEventForTheFrameThatCameAllRun)
{
    tableFor(wall);
    stAction fade =
        recordFromImage(typed(ACTION_CHANGE_TRANSPARENCY, "Event Actor").f64(80, 0.25).mode(1).u8(638, 1).u16(640, 3));
    // This record waits for two frames, 7 and 3. It shares frame 3 with the fade, so both are due
    // in the same pass.
    stAction depth = recordFromImage(
        typed(ACTION_CHANGE_Z_DEPTH, "Event Actor").u32(72, 30000).mode(1).u8(638, 2).u16(640, 7).u16(642, 3));
    fade.serial = depth.serial = 77;  // queued by one key press
    Action::Execute(nullptr, &fade, wall, nullptr, false, false);
    Action::Execute(nullptr, &depth, wall, nullptr, false, false);

    // The first to run cancels the second, which has its frame too: it
    // runs in the same pass all the same.
    wall->vars->animpos = 3;
    runWaitForFrameActions(*wall);
    EXPECT_EQ(faded(), std::set<std::string>{"wall.0"});
    EXPECT_EQ(wall->GetImage()->ZDepth(), 30000);
    // Puts the depth back so that a second run could be seen: had the record stayed queued for
    // frame 7, the depth would become 30000 again.
    wall->GetImage()->SetZDepth(0);
    wall->vars->animpos = 7;
    runWaitForFrameActions(*wall);
    EXPECT_EQ(wall->GetImage()->ZDepth(), 0) << "both left the queue";
}

// Each actor has a queue of its own, and running one actor's queue must neither empty nor disturb
// another's.
TEST_F(BuiltinActions, WaitingActionsOfSeveralActorsRunFromTheFrameUpdateUntilTheirQueuesEmpty)
{
    tableFor(wall);
    tableFor(balls[0]);
    stAction fade =
        recordFromImage(typed(ACTION_CHANGE_TRANSPARENCY, "Event Actor").f64(80, 0.25).mode(1).u8(638, 1).u16(640, 3));
    // The wall waits with a copy of the ball's record. The three serials differ, so no action here
    // can cancel another.
    stAction wallFade = fade,
             wallDepth = recordFromImage(
                 typed(ACTION_CHANGE_Z_DEPTH, "Event Actor").u32(72, 30000).mode(1).u8(638, 1).u16(640, 5));
    fade.serial = 1;
    wallFade.serial = 2;
    wallDepth.serial = 3;  // another event: not cancelled by the fade
    Action::Execute(nullptr, &fade, balls[0], nullptr, false, false);
    Action::Execute(nullptr, &wallFade, wall, nullptr, false, false);
    Action::Execute(nullptr, &wallDepth, wall, nullptr, false, false);

    // The ball's queue empties; the wall's keeps its record for frame 5.
    balls[0]->vars->animpos = wall->vars->animpos = 3;
    // Goes through the service of the world code, and not the free function used above, so the
    // installed connection between the two sides is tested too.
    worldServices().actorActions->runWaitForFrameActions(*balls[0]);
    worldServices().actorActions->runWaitForFrameActions(*wall);
    EXPECT_EQ(faded(), (std::set<std::string>{"ball.0", "wall.0"}));
    wall->vars->animpos = 5;
    worldServices().actorActions->runWaitForFrameActions(*wall);
    // The depth record was passed over at frame 3 and is still queued, because the fade that ran
    // there belonged to another event.
    EXPECT_EQ(wall->GetImage()->ZDepth(), 30000);
}

// A bare name counts the clones that are alive, so one ball out of three marked dead gives 2. A
// full clone name counts that one actor, and an unknown or empty name gives 0.
TEST_F(BuiltinActions, ActorCountCountsAliveClones)
{
    balls[2]->Set(ACTOR_ALIVE, false);
    EXPECT_EQ(builtin::ActorCount(vekString("ball")), 2);
    balls[2]->Set(ACTOR_ALIVE, true);
    EXPECT_EQ(builtin::ActorCount(vekString("ball.1")), 1);
    EXPECT_EQ(builtin::ActorCount(vekString("ball.9")), 0);
    EXPECT_EQ(builtin::ActorCount(vekString("")), 0);
}

TEST_F(BuiltinActions, LoadGameAsksForTheReloadOfAnotherGameFile)
{
    SDL_Event e;
    // Empties the event queue first, so that the polls below see only what LoadGame itself posts.
    while (SDL_PollEvent(&e)) {
    }
    EXPECT_EQ(builtin::LoadGame(vekString("")), 0);
    EXPECT_EQ(SDL_PollEvent(&e), 0);
    // Nothing is loaded inside the call. The path is stored and an event is posted, so the running
    // action can finish before the game around it is replaced.
    EXPECT_EQ(builtin::LoadGame(vekString("levels/two.dat")), 1);
    EXPECT_EQ(gameState.reloadPath, "levels/two.dat");
    ASSERT_EQ(SDL_PollEvent(&e), 1);
    EXPECT_EQ(e.type, kReloadEvent);
}

TEST_F(BuiltinActions, ChangeParentResolvesTheParentForEachTarget)
{
    std::vector<Actor*> actors = {balls[0], balls[1], balls[2], wall, child};
    struct Case {
        const char* target;
        const char* parent;
        int event;      // index into actors; -1 none
        int moved;      // the actor whose parent is checked
        int newParent;  // its parent afterwards; -1 the world root
    };
    // As an example, the third case runs with the kid as event actor: "Parent Actor" is then
    // ball.0, and the wall ends up under ball.0.
    const Case cases[] = {
        {"wall", "ball.1", -1, 3, 1},
        {"wall", "Event Actor", 2, 3, 2},
        {"wall", "Parent Actor", 4, 3, 0},
        {"ball.0", "Parent Actor", 4, 0, -1},  // the parent would be the target itself
        {"wall", "Parent Actor", 1, 3, -1},    // the event actor's parent is the world root
        {"ball.1", "Creator Actor", 4, 1, 3},
        {"wall", "Creator Actor", 4, 3, -1},  // the creator would be the target
                                              // itself
        {"kid", "nobody", -1, 4, -1},         // no such actor: no parent
        {"ball.0", "kid", -1, 0, -1},         // under its own child: refused
    };
    for (const Case& c : cases) {
        // Each case starts from the same tree. All actors go back to the root first and the kid
        // then returns to ball.0, since several cases read the kid's parent.
        for (Actor* a : actors) a->SetParent(nullptr);
        child->SetParent(balls[0]);
        // The answer is 1 in every case, even when the parent is refused or unknown, because it
        // only says that the target was found. The check of Parent() below tells what really
        // happened.
        EXPECT_EQ(
            run(typed(ACTION_CHANGE_PARENT, c.target).text(72, 32, c.parent), c.event < 0 ? nullptr : actors[c.event]),
            1)
            << c.target << " under " << c.parent;
        EXPECT_EQ(actors[c.moved]->Parent(), c.newParent < 0 ? root : actors[c.newParent])
            << c.target << " under " << c.parent;
    }
}

TEST_F(BuiltinActions, ChangeParentKeepsTheScreenPosition)
{
    wall->SetPos(30, 40);
    balls[1]->SetPos(5, 7);
    // Works out the screen positions from the new places, as the action has to compare where the
    // two actors stand on the screen.
    krEngine->Tree()->Walk();
    EXPECT_EQ(run(typed(ACTION_CHANGE_PARENT, "ball.1").text(72, 32, "wall"), nullptr), 1);
    ASSERT_EQ(balls[1]->Parent(), wall);
    // The ball stays at 5, 7 on the screen, so under a parent at 30, 40 its local place becomes 5
    // - 30 = -25 and 7 - 40 = -33.
    EXPECT_DOUBLE_EQ(balls[1]->vars->x, -25);
    EXPECT_DOUBLE_EQ(balls[1]->vars->y, -33);
}

// A script moves an actor, and before the frame is drawn an action asks
// where that actor, or its child, stands on the screen: the frame still
// repaints the place the actor left, as a full redraw of the tree shows.
TEST_F(BuiltinActions, AnActorAskedForItsScreenPlaceAfterAScriptMovedItLeavesNoTraceWhereItWas)
{
    struct Case {
        const char* what;
        // Whether the question goes to the moved actor's child. Its screen place depends on the
        // parent's, so asking for it has to work out the parent's new place as well.
        bool askTheChild;
        std::function<void(Actor* asked)> ask;
    };
    const Case cases[] = {
        {"MoveTo relative to it", false,
         [&](Actor* asked) {
             run(typed(ACTION_MOVE_TO, "ball.0").f64(88, 1).text(96, 32, asked->CloneName()), nullptr);
         }},
        {"MoveTo relative to its child", true,
         [&](Actor* asked) {
             run(typed(ACTION_MOVE_TO, "ball.0").f64(88, 1).text(96, 32, asked->CloneName()), nullptr);
         }},
        {"CreateActor from it", false,
         [&](Actor* asked) { run(typed(ACTION_CREATE_ACTOR, "").text(72, 32, "wall").u32(596, 0), asked); }},
        {"CreateActor from its child", true,
         [&](Actor* asked) { run(typed(ACTION_CREATE_ACTOR, "").text(72, 32, "wall").u32(596, 0), asked); }},
    };
    // With the root at 0, 0 the actors' positions are also their places on the screen.
    root->GetImage()->SetPos(0, 0);
    FullRedraw full(firstScreen);
    for (const Case& c : cases) {
        Actor* mover = squareActor("square", 4, 4, 0, nullptr);
        Actor* child = squareActor("square", 0, 20, 0, nullptr);
        child->SetParent(mover);
        // Puts the squares on the screen at their old places. Without this first frame there would
        // be nothing left behind to repaint.
        krEngine->Draw();
        mover->PrepareScriptVars(-1);
        mover->vars->x = 30;
        mover->ApplyScriptVars(-1);
        // The question falls between the move and the drawing. Working out the new place here must
        // not lose the old one, which the next frame still has to clear.
        c.ask(c.askTheChild ? child : mover);
        krEngine->Draw();
        EXPECT_EQ(full.firstDifferentRow(), -1) << c.what;
        for (Actor* a : {child, mover}) {
            // Each square is hidden and its place redrawn before it is deleted, so the next case
            // starts from a clean picture. The child goes first, while its parent still exists.
            a->OwnImage()->SetVisible(0);
            krEngine->Draw();
            a->SetTable(nullptr);
            delete a;
        }
    }
}

TEST_F(BuiltinActions, AnActivationEventReachesTheReceiverFromTheEventActor)
{
    // The ball reacts to an activation only when it comes from wall.0, the name stored with the
    // event.
    balls[1]->SetTable(collisiontest::loadTable(
        "ball", "",
        {typed(ACTION_CHANGE_TRANSPARENCY, "Event Actor").f64(80, 0.25).event(EVENT_ACTIVATION).eventName("wall.0")}));
    struct Case {
        const char* receiver;
        Actor* sender;
        int answer;
        std::set<std::string> changed;
    };
    const Case cases[] = {
        {"ball.1", wall, 1, {"ball.1"}},
        {"ball.1", balls[2], 1, {}},  // the receiver hears nothing from that sender
        {"ball.9", wall, 0, {}},
        {"Event Actor", wall, 0, {}},  // special names select no receiver
    };
    for (const Case& c : cases) {
        for (Actor* a : {balls[0], balls[1], balls[2], wall, child}) a->SetTransparency(0);
        // The sender's clone name is written at 606, and the same actor is passed as event actor.
        const RecordImage send = typed(ACTION_SEND_ACTIVATION_EVENT, c.receiver).text(606, 32, c.sender->CloneName());
        // The answer tells whether a receiver was found, not whether it reacted: ball.1 answers 1
        // for ball.2's event too, although its table has nothing for that sender.
        EXPECT_EQ(run(send, c.sender), c.answer) << c.receiver;
        EXPECT_EQ(faded(), c.changed) << c.receiver << " from " << c.sender->CloneName();
    }
}

TEST_F(BuiltinActions, CollisionEventsEnabledJoinTheTestedActorsAndDisabledLeaveThem)
{
    // Being tested for collisions takes a table with a collision action, the collision state and
    // the enabled event. The wall has all three, while ball.0 lacks the table.
    wall->SetTable(collisiontest::loadTable("wall", "", {collisiontest::hit("ball", "w")}));
    wall->SetCollisionState(true);
    balls[0]->SetCollisionState(true);
    ActorRegistry& registry = actorRegistry();
    // The byte at 72 chooses between enabling (1) and disabling (0), and the mask at 76 names the
    // event.
    const auto events = [&](const char* target, bool enable) {
        return run(typed(ACTION_EVENT_ENABLE, target).u8(72, enable ? 1 : 0).u32(76, EVENTCOLLISION), nullptr);
    };

    EXPECT_EQ(events("wall", false), 1);
    // Leaving the set of tested actors is posted as a message, so it is checked only after the
    // drain.
    gameServices().frameSteps->processActorMessages();
    EXPECT_FALSE(registry.IsCollisionActor(wall->Serial()));
    EXPECT_EQ(wall->eventMask & EVENTCOLLISION, 0u);

    EXPECT_EQ(events("wall", true), 1);
    // Joining takes effect at once, without a drain in between.
    EXPECT_TRUE(registry.IsCollisionActor(wall->Serial()));
    EXPECT_TRUE(wall->Has(ACTOR_COLLISION_CANDIDATE));
    // No table with collision actions: the mask changes, the set does not.
    EXPECT_EQ(events("ball.0", true), 1);
    EXPECT_FALSE(registry.IsCollisionActor(balls[0]->Serial()));
    EXPECT_NE(balls[0]->eventMask & EVENTCOLLISION, 0u);

    EXPECT_EQ(events("wall", false), 1);
    // The flag falls immediately, although the actor leaves the set only at the drain that
    // follows.
    EXPECT_FALSE(wall->Has(ACTOR_COLLISION_CANDIDATE));
    gameServices().frameSteps->processActorMessages();
    EXPECT_FALSE(registry.IsCollisionActor(wall->Serial()));
}

// The removal that a disable posts is spent once the actor is enabled again
// before the messages are drained; a disable left standing still removes it.
TEST_F(BuiltinActions, CollisionEventsDisabledAndEnabledInOneFrameStayTested)
{
    wall->SetTable(collisiontest::loadTable("wall", "", {collisiontest::hit("ball", "w")}));
    wall->SetCollisionState(true);
    const auto events = [&](bool enable) {
        run(typed(ACTION_EVENT_ENABLE, "wall").u8(72, enable ? 1 : 0).u32(76, EVENTCOLLISION), nullptr);
    };
    // The disable posts a removal and the enable makes it out of date. At the drain the actor's
    // present state has to decide, not the mere presence of the message.
    events(false);
    events(true);
    gameServices().frameSteps->processActorMessages();
    EXPECT_TRUE(actorRegistry().IsCollisionActor(wall->Serial()));

    // The opposite order: the last word is the disable, so the removal it posted must take effect.
    events(true);
    events(false);
    gameServices().frameSteps->processActorMessages();
    EXPECT_FALSE(actorRegistry().IsCollisionActor(wall->Serial()));
}

TEST_F(BuiltinActions, CreateActorPlacesTheCopyFromTheEventActorOrInItsParent)
{
    balls[0]->SetPos(10, 20);
    krEngine->Tree()->Walk();
    // The byte at 34 is left unset, so 5, 6 is an offset. Which place it counts from depends on
    // the parent name at 136, which the two runs fill in differently.
    const RecordImage create =
        typed(ACTION_CREATE_ACTOR, "").text(72, 32, "wall").text(104, 32, "").text(168, 32, "").u32(596, 5).u32(600, 6);
    EXPECT_EQ(run(RecordImage(create).text(136, 32, ""), balls[0]), 1);
    EXPECT_EQ(run(RecordImage(create).text(136, 32, "Event Actor"), balls[0]), 1);
    const GlDynArray<Actor*>* walls = actorRegistry().Clones(vekString("wall"));
    ASSERT_NE(walls, nullptr);
    ASSERT_EQ(walls->Count(), 3u);
    Actor* relative = walls->At(1);
    EXPECT_EQ(relative->Parent(), root);
    // Without a parent name the copy hangs on the root and counts from the event actor: 10 + 5 =
    // 15 and 20 + 6 = 26.
    EXPECT_DOUBLE_EQ(relative->vars->x, 15);
    EXPECT_DOUBLE_EQ(relative->vars->y, 26);
    Actor* inParent = walls->At(2);
    EXPECT_EQ(inParent->Parent(), balls[0]);
    // With the event actor as parent the offset is already local to it, so adding the ball's place
    // again would count it twice.
    EXPECT_DOUBLE_EQ(inParent->vars->x, 5);
    EXPECT_DOUBLE_EQ(inParent->vars->y, 6);
}

TEST_F(BuiltinActions, ADestroyedActorIsNotLoadedAgainOnDemand)
{
    // Enters ball.1 in the index of stored actors, from which actors are loaded when they are
    // needed. A fresh entry alone would let the destroyed ball come back.
    actorRegistry().actorIndex.Add(vekString("ball.1"), stActorState{});
    EXPECT_EQ(run(typed(ACTION_DESTROY_ACTOR, "").text(72, 32, "ball.1"), nullptr), 1);
    gameServices().frameSteps->processActorMessages();
    // The state 1 is what keeps the entry from being loaded again. The entry itself stays in the
    // index.
    EXPECT_EQ(actorRegistry().actorIndex.Find(vekString("ball.1"))->state, 1);
    // The deleted ball's entry is pointed at a live one, because TearDown goes through all of
    // them.
    balls[1] = balls[0];
}
