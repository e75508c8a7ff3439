// Deferred actor messages against a sink that records what it is asked.
// Actors are stand-in addresses; which serials live is the sink's to say.
#include "game_fixture.h"
#include "runtime/events/actor_messages.h"
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// The returned pointers are only compared, never dereferenced. The static array gives a distinct
// address, stable across calls, for each n from 0 to 7.
Actor* fakeActor(int n)
{
    static char actors[8];
    return reinterpret_cast<Actor*>(&actors[n]);
}

Path* fakePath(int n)
{
    static char paths[8];
    return reinterpret_cast<Path*>(&paths[n]);
}

// Writes each action the drain asks for as one line of text, so a test can compare the whole
// sequence, order included. A serial counts as live exactly when it is a key of live.
struct RecordingSink : ActorMessageSink {
    std::map<uint32_t, Actor*> live;
    std::vector<std::string> calls;

    static std::string name(const vekString& s) { return vekString(s).GetCharBuf(); }
    // Searches live backwards, from address to serial. A null pointer or an address no longer
    // listed gives "none", which is how a vanished sender shows up in the log.
    std::string who(Actor* a)
    {
        for (const auto& l : live)
            if (l.second == a) return std::to_string(l.first);
        return "none";
    }

    Actor* LiveActor(uint32_t serial) override
    {
        auto it = live.find(serial);
        return it == live.end() ? nullptr : it->second;
    }
    void DeleteIfOutOfVisionFlagged(Actor* a) override { calls.push_back("delete " + who(a)); }
    void ForgetCollisions(uint32_t serial) override { calls.push_back("forget " + std::to_string(serial)); }
    void LeaveVision(uint32_t serial, const vekString& n) override
    {
        calls.push_back("leave " + std::to_string(serial) + " " + name(n));
    }
    void EnterVision(Actor* a, const vekString& n) override { calls.push_back("enter " + who(a) + " " + name(n)); }
    void StartMove(Actor* a, Path* p) override { calls.push_back("move " + who(a) + (p == fakePath(1) ? " p" : " ?")); }
    void DeletePath(Path* p) override { calls.push_back(std::string("drop") + (p == fakePath(1) ? " p" : " ?")); }
    void OnMessage(Actor* a, Actor* from, uint32_t data, int32_t code) override
    {
        calls.push_back("message " + who(a) + " from " + who(from) + " " + std::to_string(data) + " " +
                        std::to_string(code));
    }
};

class Messages : public GameFixture {
protected:
    // Drains first, so messages a test left queued cannot reach the next one, and then frees the
    // pool, so that RecordsAreReused can count from zero.
    void TearDown() override
    {
        processActorMessages(sink);
        freeActorMessagePool();
        GameFixture::TearDown();
    }
    // The name is built from the target serial, so post(9, ...) carries "actor9" even when no
    // actor 9 is live.
    void post(uint32_t to, uint32_t data, int32_t code, uint32_t from = 0, Path* path = nullptr)
    {
        postActorMessage(to, vekString(("actor" + std::to_string(to)).c_str()), from, data, code, path);
    }
    RecordingSink sink;
};

}  // namespace

TEST_F(Messages, FixedCodesActOnlyWhenDataEqualsCode)
{
    sink.live = {{1, fakeActor(1)}, {2, fakeActor(2)}};
    gameState.gameMode = 1;
    post(1, ACTOR_MSG_DELETE_OUT_OF_VISION, ACTOR_MSG_DELETE_OUT_OF_VISION);
    post(9, ACTOR_MSG_DELETE_OUT_OF_VISION, ACTOR_MSG_DELETE_OUT_OF_VISION);  // gone: dropped
    post(9, ACTOR_MSG_FORGET, ACTOR_MSG_FORGET);                              // gone, still forgotten
    post(1, 5, ACTOR_MSG_FORGET, 2);                                          // data 5: the hook
    post(1, ACTOR_MSG_ENTER_VISION, ACTOR_MSG_ENTER_VISION);
    post(9, ACTOR_MSG_ENTER_VISION, ACTOR_MSG_ENTER_VISION);
    post(9, ACTOR_MSG_LEAVE_VISION, ACTOR_MSG_LEAVE_VISION);
    // Data is 0 here, not the code, and the move is still expected to start.
    post(2, 0, ACTOR_MSG_PATH_FOUND, 0, fakePath(1));
    // With no live target the path has no taker, so the drain must hand it to DeletePath.
    post(9, 0, ACTOR_MSG_PATH_FOUND, 0, fakePath(1));
    post(2, 7, 42, 9);  // the sender is gone
    post(9, 7, 42);
    // Serial 0 is refused at the post itself, so nothing of it appears below.
    EXPECT_FALSE(postActorMessage(0, vekString("x"), 1, 7, 42));
    processActorMessages(sink);
    gameState.gameMode = 0;
    // Eleven messages were queued and eight calls result. The delete, the enter and the plain
    // message 42 for serial 9 leave no trace, because their target is gone.
    const std::vector<std::string> expected = {
        "delete 1", "forget 9", "message 1 from 2 5 123457", "enter 1 actor1", "leave 9 actor9",
        "move 2 p", "drop p",   "message 2 from none 7 42",
    };
    EXPECT_EQ(sink.calls, expected);
}

TEST_F(Messages, APathAfterGameModeIsDeleted)
{
    sink.live = {{1, fakeActor(1)}};
    gameState.gameMode = 0;
    post(1, 0, ACTOR_MSG_PATH_FOUND, 0, fakePath(1));
    processActorMessages(sink);
    EXPECT_EQ(sink.calls, std::vector<std::string>{"drop p"});
}

// An actor destroyed and another made at its address before the drain: the
// message for the old one must not reach the new one.
TEST_F(Messages, AnAddressTakenByANewActorGetsNothingOfTheOld)
{
    sink.live = {{1, fakeActor(1)}};
    post(1, ACTOR_MSG_ENTER_VISION, ACTOR_MSG_ENTER_VISION);
    post(1, 3, 99);
    // The address stays the same but now belongs to serial 2. Both queued messages carry serial 1,
    // which LiveActor no longer finds.
    sink.live = {{2, fakeActor(1)}};
    processActorMessages(sink);
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(Messages, HooksMayPostAndTheDrainAppliesThat)
{
    // Each delivery posts a successor with data one lower until 0: 2, then 1, then 0. One call of
    // processActorMessages must deliver all three.
    struct Reposting : RecordingSink {
        void OnMessage(Actor* a, Actor* from, uint32_t data, int32_t code) override
        {
            RecordingSink::OnMessage(a, from, data, code);
            if (data > 0) postActorMessage(1, vekString("actor1"), 0, data - 1, code);
        }
    } reposting;
    reposting.live = {{1, fakeActor(1)}};
    post(1, 2, 50);
    processActorMessages(reposting);
    const std::vector<std::string> expected = {"message 1 from none 2 50", "message 1 from none 1 50",
                                               "message 1 from none 0 50"};
    EXPECT_EQ(reposting.calls, expected);
}

TEST_F(Messages, RecordsAreReused)
{
    // No actor is live, so these messages reach no hook, yet their records must still return to
    // the pool.
    for (int i = 0; i < 10; ++i) post(1, 1, 1);
    processActorMessages(sink);
    EXPECT_EQ(actorMessagePoolCount(), 10);
    for (int i = 0; i < 10; ++i) post(1, 1, 1);
    // The second ten posts took all ten pooled records.
    EXPECT_EQ(actorMessagePoolCount(), 0);
    processActorMessages(sink);
    EXPECT_EQ(actorMessagePoolCount(), 10);
    freeActorMessagePool();
    EXPECT_EQ(actorMessagePoolCount(), 0);
}

TEST_F(Messages, AWorkerPostsWhileTheMainThreadDrains)
{
    constexpr int kPosts = 20000;
    struct Counting : RecordingSink {
        std::vector<uint32_t> seen;
        // Runs inside processActorMessages on the main thread, so seen needs no lock although the
        // worker posts at the same time.
        void OnMessage(Actor*, Actor*, uint32_t data, int32_t) override { seen.push_back(data); }
    } counting;
    counting.live = {{1, fakeActor(1)}};
    SDL_Thread* worker = SDL_CreateThread(
        [](void*) {
            // kPosts is a compile-time constant, so the lambda needs no capture and can convert to
            // the plain function pointer SDL expects.
            for (int i = 0; i < kPosts; ++i) postActorMessage(1, vekString("a"), 0, uint32_t(i), 77);
            return 0;
        },
        nullptr);
    ASSERT_NE(worker, nullptr) << SDL_GetError();
    // Drains repeatedly, since one call may find only part of what the worker will post.
    while (counting.seen.size() < size_t(kPosts)) {
        processActorMessages(counting);
        SDL_Delay(0);
    }
    SDL_WaitThread(worker, nullptr);
    ASSERT_EQ(counting.seen.size(), size_t(kPosts));
    // Value i at place i shows that nothing was lost, doubled or reordered.
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(counting.seen[size_t(i)], uint32_t(i));
}
