// Listed animation sequences: their stepping against the game's rate, the
// frames they show in each direction, clamping, and their stored form.
#include "runtime/world/actor_sequences.h"
#include "tests/runtime/actor_fixture.h"
#include <gtest/gtest.h>

namespace {

// Sequences are built by hand with listed() and driven through Tick, or through NextFrame and
// GetFrame, to check when a step falls due and which frame it shows. Further tests cover the
// position that clones share, lookup by name in an stSequence, and loading from a written actor
// record. Tick changes the sequence it is called on, so the tables build a fresh one for each
// case.
Sequence listed(std::vector<uint16_t> frames, int16_t rate)
{
    Sequence s;
    s.kind = 1;
    s.frames = std::move(frames);
    s.frameRate = rate;
    return s;
}

// The frames on which a step is due, over n game frames.
std::vector<int> dueFrames(Sequence& s, uint16_t gameRate, int n)
{
    std::vector<int> due;
    for (int i = 0; i < n; ++i)
        if (s.Tick(gameRate)) due.push_back(i);
    return due;
}

TEST(Sequence, StepsByItsAccumulatorAgainstTheGameRate)
{
    struct Case {
        // A step adds rate / 30 per game frame and falls due once the sum reaches 1; frame 0 is
        // due at each of these rates. At 9 the sum passes 1 on the fourth addition, at 1.2, and
        // the 0.2 left over is dropped: carrying it would make frame 7 due instead of 8.
        int16_t rate;
        std::vector<int> due;  // over 24 frames at 30 per second
    } cases[] = {
        {15, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}},
        {10, {0, 3, 6, 9, 12, 15, 18, 21}},
        {9, {0, 4, 8, 12, 16, 20}},
        {30, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
        {3, {0, 11, 22}},  // ten additions of 0.1 stay below 1
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
        {-1,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},  // 65535 as unsigned
    };
    for (const Case& c : cases) {
        Sequence s = listed({1}, c.rate);
        EXPECT_EQ(dueFrames(s, 30, 24), c.due) << "rate " << c.rate;
    }
    Sequence zero = listed({1}, 0);
    EXPECT_EQ(dueFrames(zero, 30, 1).size(), 1u);
    // The first Tick writes the game's rate into the sequence itself, so a later change of the
    // game's rate would not reach it.
    EXPECT_EQ(zero.frameRate, 30) << "a rate of 0 takes the game's for good";
    Sequence noGameRate = listed({1}, 5);
    EXPECT_EQ(dueFrames(noGameRate, 0, 3).size(), 3u) << "a game rate of 0 divides nothing";
}

TEST(Sequence, PlaysItsListInEitherDirection)
{
    struct Case {
        std::vector<uint16_t> frames;
        bool forward;
        std::vector<uint16_t> shown;
        // True on the step that shows the last frame in the direction of play, which is 6 forward
        // and 4 backward for {4, 5, 6}. A list of one frame reports it on the first step only.
        std::vector<bool> finished;
    } cases[] = {
        {{4, 5, 6}, true, {4, 5, 6, 4, 5, 6}, {false, false, true, false, false, true}},
        {{4, 5, 6}, false, {6, 5, 4, 6, 5, 4}, {false, false, true, false, false, true}},
        {{7}, true, {7, 7, 7}, {true, false, false}},
        {{7}, false, {7, 7, 7}, {true, false, false}},
        {{}, true, {0, 0}, {false, false}},  // nothing to step to: frame 0, never finished
        {{}, false, {0, 0}, {false, false}},
    };
    for (const Case& c : cases) {
        // The rate equals the game's, so each NextFrame call below takes a step.
        Sequence s = listed(c.frames, 30);
        std::vector<uint16_t> shown;
        std::vector<bool> finished;
        for (size_t i = 0; i < c.shown.size(); ++i) {
            // NextFrame hands back an index into the list through this variable, not a frame
            // number; GetFrame turns it into the frame.
            int32_t position = 0;
            finished.push_back(s.NextFrame(c.forward, 30, position));
            shown.push_back(s.GetFrame(position));
        }
        EXPECT_EQ(shown, c.shown) << c.frames.size() << (c.forward ? " forward" : " backward");
        EXPECT_EQ(finished, c.finished) << c.frames.size() << (c.forward ? " forward" : " backward");
    }
    const Sequence three = listed({4, 5, 6}, 30);
    // An index outside the list is clamped to its nearest end: -3 gives the first frame, 99 the
    // last.
    EXPECT_EQ(three.GetFrame(-3), 4);
    EXPECT_EQ(three.GetFrame(99), 6);
}

TEST(Sequence, ClonesShareThePositionAndTheResetRewindsIt)
{
    // Two clones update each game frame: at the game's rate the sequence
    // advances two positions per frame, at half of it one.
    for (int16_t rate : {30, 15}) {
        Sequence s = listed({0, 1, 2, 3, 4, 5, 6, 7}, rate);
        int32_t position = 0;
        for (int frame = 0; frame < 3; ++frame)
            for (int clone = 0; clone < 2; ++clone) s.NextFrame(true, 30, position);
        // Six calls are made in all. At 30 each one steps, through positions 0 to 5; at 15 only
        // the first, third and fifth do, through 0, 1 and 2.
        EXPECT_EQ(position, rate == 30 ? 5 : 2) << rate;
    }
    // ResetAll takes no argument, so the sequence has to sit in an entry it can find by itself,
    // not in a local variable. The release at the end pairs with this retain.
    stSequence* entry = retainSequences("walker");
    entry->Add(std::make_unique<Sequence>(listed({3, 4}, 10)));
    entry->list.back()->position = 1;
    entry->list.back()->accumulator = 0.5;
    Sequence::ResetAll();
    // -1 lies before the first frame, so the next forward step shows position 0.
    EXPECT_EQ(entry->list.back()->position, -1);
    EXPECT_EQ(entry->list.back()->accumulator, 0.5) << "the accumulator stays";
    releaseSequences("walker");
}

TEST(Sequence, AListedSequenceReplacesTheNamesEntryAPlainOneDoesNot)
{
    stSequence entry;
    auto add = [&](uint8_t kind, std::vector<uint16_t> frames) {
        auto s = std::make_unique<Sequence>(listed(std::move(frames), 0));
        s->kind = kind;
        s->name = "walk";
        entry.Add(std::move(s));
    };
    add(0, {});
    add(1, {1});
    add(1, {2});
    add(0, {});
    // Replacing affects only the lookup by name: all four sequences stay in the list, while the
    // name leads to the second listed one, whose frame is 2.
    EXPECT_EQ(entry.Count(), 4);
    EXPECT_EQ(entry.Find("walk")->GetFrame(0), 2);
}

class SequenceRecord : public ActorFixture {};

TEST_F(SequenceRecord, StoredRatesFromVersionEightTheGameRateBefore)
{
    // The two versions lie on either side of the change: the same definition with rate 12 loads as
    // 0 from version 7 and as 12 from version 8. A rate of 0 then takes the game's at its first
    // Tick.
    for (uint32_t version : {7u, 8u}) {
        testdata::ActorDef def;
        testdata::AnimationEntryDef sequence;
        sequence.kind = 1;
        sequence.name = "walk";
        sequence.sequenceName = "stroll";
        sequence.frames = {2, 0, 1};
        sequence.frameRate = 12;
        def.animations = {sequence};
        Actor* actor = load(record(version, def), version);
        ASSERT_NE(actor, nullptr) << SDL_GetError();
        // The lookup goes by the sequence's own name; the entry's other name, "walk", ends up in
        // animationName.
        const Sequence* s = actor->Sequences()->Find("stroll");
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->animationName == "walk");
        EXPECT_EQ(s->frames, (std::vector<uint16_t>{2, 0, 1}));
        EXPECT_EQ(s->frameRate, version >= 8 ? 12 : 0) << version;
        EXPECT_EQ(s->position, -1);
        delete actor;
    }
}

}  // namespace
