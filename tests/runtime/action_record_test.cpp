// Action records in every stored form, written by the test writer and read
// back through the table reader.
#include "recording_bodies.h"
#include "runtime/events/action_table.h"
#include "tools/writer/action_writer.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace testdata;

namespace {

// The characters are copied into the result before the parameter is destroyed, so callers may keep
// the string.
std::string text(vekString s)
{
    return s.GetCharBuf();
}

// Reads one stored table under the era's settings; the stream is checked to
// end exactly where the table does.
Action* readTable(const Era& era, std::vector<uint8_t> bytes, bool* consumedAll = nullptr)
{
    // The settings have to be in place before Load, which reads the table under them.
    enterDefinitionSettings(era);
    // The stream reads straight from the vector and makes no copy. Taking the bytes by value keeps
    // them alive until the stream is closed.
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    // Cleared so that a message found afterwards comes from this load and not from an earlier one.
    SDL_ClearError();
    Action* table = Action::Load(rw, int32_t(era.definitionVersion));
    // The position must be taken before the close, which frees the stream object.
    if (consumedAll) *consumedAll = SDL_RWtell(rw) == int(bytes.size());
    SDL_RWclose(rw);
    return table;
}

// Follows the next links, so the result is in list order. The tests compare it index by index with
// the records they stored.
std::vector<const stAction*> records(const Action* table)
{
    std::vector<const stAction*> out;
    for (const stAction* r = table->FirstRecord(); r; r = r->next) out.push_back(r);
    return out;
}

struct TablesGone : ::testing::Test {
    // Load enters its table in lists shared by the whole program. Emptying them here keeps one
    // test's tables from being found by the next.
    void TearDown() override { Action::DeleteAll(); }
};

// Records that touch every field group of the record, each checked through
// the reader's accessors against the stored offsets.
std::vector<RecordImage> sampleRecords()
{
    std::vector<RecordImage> r(6);
    r[0].type(ACTION_CHANGE_ANIMATION).target("Hero").event(EVENT_KEY_DOWN);
    // The key set starts at 46 with two bytes a key, and the zero after 274 ends it at two keys.
    // Its first key repeats the key at 40 on purpose: versions up to 32 copy that key into the
    // set, and so the stored bytes stay as they were.
    r[0].u32(40, 273).u8(44, 1).u16(46, 273).u16(48, 274);
    r[0].text(72, 32, "walk").u16(104, 5);
    // The fields for waiting sit at the end of the record: the flag that drops pending frames at
    // 605, the animation at 606, the number of frames at 638 and the frames themselves from 640,
    // two bytes apiece.
    r[0].mode(1).u8(605, 1).text(606, 32, "walk").u8(638, 2).u16(640, 3).u16(642, 4);

    // Bytes 40 to 71 mean something different for each kind of event. Here they hold the other
    // actor's name, the side at 70 and the once-per-contact flag at 71, where the record before
    // held a key and its set.
    r[1].type(ACTION_PLAY_SOUND).target("Event Actor").event(EVENT_COLLISION).text(40, 30, "Enemy");
    r[1].u8(70, 3).u8(71, 1).u8(72, 0).text(73, 256, "boom.wav").u16(330, 100).u16(332, 2).u8(334, 1);
    r[1].u16(336, uint16_t(-200));

    r[2].type(ACTION_PHYSICAL_RESPONSE).event(EVENT_MOUSE_BUTTON_DOWN).u8(48, 3).u8(49, 1);
    // The multiplier at 96 belongs to the collide actor and the one at 104 to the event actor, the
    // reverse of the order of the two masses.
    r[2].u32(72, 1).u32(76, 4).f64(80, 2.5).f64(88, 3.5).f64(96, 0.25).f64(104, 0.75);

    r[3].type(ACTION_CREATE_ACTOR).event(EVENT_TIMER).eventName("tick").u8(34, 1);
    r[3].text(72, 32, "Bullet").text(104, 32, "fly").text(136, 32, "Hero").text(168, 32, "path1");
    r[3].u32(596, uint32_t(-5)).u32(600, 7);

    // Byte 35 makes this record a conditional member, so it loads like the others but does nothing
    // when it is run from its list.
    r[4].type(ACTION_MOVE_TO).event(EVENT_ACTIVATION).eventName("All Actors").u8(35, 1);
    r[4].f64(72, -1.5).f64(80, 2.25).f64(88, 4).text(96, 32, "Game Center").text(128, 32, "(none)");

    // No target is set here, which leaves two spaces after "text" in the line the body logs.
    r[5].type(ACTION_SET_TEXT).event(EVENT_MOVE_FINISH).text(72, 256, "hello").text(328, 256, "font.bmp");
    r[5].u16(584, 32).u16(586, 94);
    return r;
}

void expectSampleFields(const std::vector<const stAction*>& r)
{
    // A failed ASSERT leaves only this helper. The calling test goes on, so nothing after the call
    // may count on six records being there.
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0]->Type(), ACTION_CHANGE_ANIMATION);
    EXPECT_EQ(text(r[0]->TargetName()), "Hero");
    EXPECT_EQ(r[0]->Key(), 273u);
    EXPECT_TRUE(r[0]->NoRepeat());
    EXPECT_EQ(r[0]->KeySetCount(), 2);
    EXPECT_EQ(r[0]->KeySetAt(1), 274);
    EXPECT_EQ(text(r[0]->AnimationName()), "walk");
    EXPECT_EQ(r[0]->AnimationState(), 5);
    // The image was given mode 1, which is the value that makes a record wait for its frames.
    EXPECT_EQ(r[0]->ExecutionMode(), kWaitForFrame);
    EXPECT_TRUE(r[0]->DropsPendingFrames());
    EXPECT_EQ(text(r[0]->WaitAnimationName()), "walk");
    EXPECT_EQ(r[0]->WaitFrameCount(), 2);
    EXPECT_EQ(r[0]->WaitFrame(1), 4);

    EXPECT_EQ(text(r[1]->EventName()), "Enemy");
    EXPECT_EQ(r[1]->CollisionSide(), 3);
    EXPECT_TRUE(r[1]->OncePerContact());
    EXPECT_FALSE(r[1]->IsMusic());
    EXPECT_EQ(text(r[1]->SoundFile()), "boom.wav");
    EXPECT_EQ(r[1]->SoundVolume(), 100);
    EXPECT_EQ(r[1]->SoundLoops(), 2);
    EXPECT_EQ(r[1]->MusicPriority(), 1);
    EXPECT_EQ(r[1]->SoundPan(), -200);

    EXPECT_EQ(r[2]->Button(), 3);
    EXPECT_TRUE(r[2]->DragFlag());
    EXPECT_EQ(r[2]->MoveType(), 1u);
    EXPECT_EQ(r[2]->MassType(), 4u);
    EXPECT_EQ(r[2]->EventMass(), 2.5);
    EXPECT_EQ(r[2]->CollideMass(), 3.5);
    EXPECT_EQ(r[2]->CollideMultiplier(), 0.25);
    EXPECT_EQ(r[2]->EventMultiplier(), 0.75);

    EXPECT_EQ(text(r[3]->EventName()), "tick");
    EXPECT_TRUE(r[3]->AbsolutePosition());
    EXPECT_EQ(text(r[3]->ActorName()), "Bullet");
    EXPECT_EQ(text(r[3]->CreateAnimation()), "fly");
    EXPECT_EQ(text(r[3]->CreateParent()), "Hero");
    EXPECT_EQ(text(r[3]->CreatePath()), "path1");
    EXPECT_EQ(r[3]->CreateX(), -5);
    EXPECT_EQ(r[3]->CreateY(), 7);

    EXPECT_TRUE(r[4]->ConditionalMember());
    EXPECT_EQ(r[4]->MoveX(), -1.5);
    EXPECT_EQ(r[4]->MoveY(), 2.25);
    EXPECT_EQ(r[4]->MoveVelocity(), 4);
    EXPECT_EQ(text(r[4]->MoveRelativeTo()), "Game Center");
    EXPECT_EQ(text(r[4]->MoveObstacle()), "(none)");

    EXPECT_EQ(text(r[5]->DisplayText()), "hello");
    EXPECT_EQ(text(r[5]->FontName()), "font.bmp");
    EXPECT_EQ(r[5]->TextValue1(), 32);
    EXPECT_EQ(r[5]->TextValue2(), 94);
}

struct Form {
    uint32_t version;
    const char* container;
    Packing packing;
};

// TablesGone already brings in the test base class, so the parameter interface is added beside it
// instead of the usual combined base.
class RecordForms : public TablesGone, public ::testing::WithParamInterface<Form> {};

}  // namespace

TEST_P(RecordForms, EveryStoredFormReadsBackWhole)
{
    const Form f = GetParam();
    const Era era{f.container, f.version};
    ActionTableDef def;
    def.name = "Hero";
    def.inherited = "Base";
    def.vision = 1;
    // The packing is chosen record by record in the definition. Here the form gives one packing to
    // the whole table.
    for (const RecordImage& image : sampleRecords()) def.records.push_back({image, f.packing});
    bool consumedAll = false;
    Action* table = readTable(era, actionTable(era, def), &consumedAll);
    ASSERT_NE(table, nullptr) << SDL_GetError();
    EXPECT_TRUE(consumedAll);
    EXPECT_EQ(text(table->Name()), "Hero");
    // The inherited name is read only above version 40 and the vision flag only above 27. Version
    // 32 therefore has the flag but an empty inherited name, and version 20 has neither.
    EXPECT_EQ(text(table->InheritedName()), f.version > 40 ? "Base" : "");
    EXPECT_EQ(table->VisionFlag(), f.version > 27);
    const std::vector<const stAction*> got = records(table);
    ASSERT_EQ(got.size(), def.records.size());
    // The loaded image must equal the written one over the whole record, also where no accessor
    // looks. This works for old versions because the samples avoid what the loader converts: the
    // first set key equals the key, no record creates a timer, and the wait frames stay below ten.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(0, std::memcmp(got[i]->Image(), def.records[i].image.bytes.data(), kRecordBytes)) << "record " << i;
    expectSampleFields(got);

    // Run from their lists, the records reach their bodies with their fields.
    Recording bodies;
    StandIn recording(eventServices().actionBodies, &bodies);
    for (const stAction* r : got) Action::Execute(table, const_cast<stAction*>(r), fakeActor(1), nullptr, false, false);
    // The recorder is a local object, so the former bodies go back before it is destroyed.
    recording.restore();
    // Six records give five lines. The volume 100 arrives as 100 / 128 = 0.78125, and the physics
    // multipliers come out with the event actor's 0.75 first although 0.25 is stored before it.
    const std::vector<std::string> expected = {
        "queue Hero",  // waits for its frames
        "sound boom.wav 2 -200 0.78125",
        "physics 1 4 2.5 3.5 0.75 0.25",
        "create Bullet fly Hero path1 -5 7 1",
        // the MoveTo record is a conditional member: nothing from its list
        "text  hello font.bmp 32 94",
    };
    EXPECT_EQ(bodies.calls, expected);
}

// Container and definition version are paired by hand. Version 49 appears twice, once with each
// packing, so both forms are read under the same rules.
INSTANTIATE_TEST_SUITE_P(Versions, RecordForms,
                         ::testing::Values(Form{8, "2.0.4", Packing::Raw}, Form{16, "2.1.1", Packing::Raw},
                                           Form{17, "2.1.1", Packing::Raw}, Form{18, "2.1.2", Packing::Packed},
                                           Form{19, "2.1.2", Packing::Packed}, Form{20, "2.1.3", Packing::Packed},
                                           Form{32, "2.1.4", Packing::Raw}, Form{49, "2.1.5", Packing::Packed},
                                           Form{49, "2.1.5", Packing::Raw}));

TEST_F(TablesGone, OldRecordsAreConverted)
{
    struct Case {
        uint32_t version;
        RecordImage image;
        size_t offset;
        std::vector<uint8_t> expected;  // the bytes at offset after loading
    };
    RecordImage keyDown, timer, frames;
    // 273 is 0x0111, stored low byte first, which gives the expected bytes 0x11, 0x01 once the key
    // is copied into the set at 46.
    keyDown.event(EVENT_KEY_DOWN).u32(40, 273);
    // The low half reads 0x2710, or 10000, and the high half is filled with 0xFFFF. Up to version
    // 47 only the low half counts and the rest must be cleared; from 48 on all four bytes belong
    // to the interval.
    timer.type(ACTION_CREATE_TIMER).u8(104, 0x10).u8(105, 0x27).u8(106, 0xFF).u8(107, 0xFF);
    frames.u8(638, 200);
    const Case cases[] = {
        {32, keyDown, 46, {0x11, 0x01}},             // the key becomes the set's first key
        {33, keyDown, 46, {0, 0}},                   // newer records keep their set
        {47, timer, 104, {0x10, 0x27, 0, 0}},        // 10000 ms
        {48, timer, 104, {0x10, 0x27, 0xFF, 0xFF}},  // a full 32-bit interval
        {49, frames, 638, {10}},                     // at most ten wait frames
    };
    for (const Case& c : cases) {
        // The container stays the same in all cases, so the definition version alone decides
        // whether a conversion happens.
        const Era era{"2.1.5", c.version};
        ActionTableDef def;
        def.name = "A";
        def.records.push_back({c.image, Packing::Raw});
        Action* table = readTable(era, actionTable(era, def));
        ASSERT_NE(table, nullptr) << SDL_GetError();
        // This points into the record owned by the table, so it is compared before the table is
        // deleted.
        const uint8_t* image = table->FirstRecord()->Image();
        EXPECT_EQ(std::vector<uint8_t>(image + c.offset, image + c.offset + c.expected.size()), c.expected)
            << "version " << c.version << " offset " << c.offset;
        delete table;
    }
}

TEST_F(TablesGone, StoredSizesOtherThanTheRecordKeepTheStreamInStep)
{
    const Era era{"2.1.5", 49};
    RecordImage a, b;
    a.type(ACTION_SCRIPT).target("X").text(72, 32, "exA").mode(1);
    // Bytes near the end of the record are given values that are not zero. Where the stored size
    // cuts them off, a loader that read on or skipped the clearing would show them.
    b.type(ACTION_DESTROY_ACTOR).target("Y").u8(605, 1).fill(606, 32, 'Z').u32(592, 0xDEADBEEF);
    // 100 ends inside the script name's field but after "exA" itself. 604 stops just short of the
    // mode byte, 605 takes in the mode but not the flag behind it, and 700 reaches past the fields
    // these tests write.
    for (uint16_t size : {uint16_t(100), uint16_t(604), uint16_t(605), uint16_t(700)}) {
        ActionTableDef def;
        def.name = "T";
        def.storedSize = size;
        def.records = {{a, Packing::Raw}, {b, Packing::Raw}};
        std::vector<uint8_t> bytes = actionTable(era, def);
        bool consumedAll = false;
        Action* table = readTable(era, bytes, &consumedAll);
        ASSERT_NE(table, nullptr) << size << ": " << SDL_GetError();
        // The reader has to move on by the stored size and not by its own record size, or the
        // second record would start at the wrong byte.
        EXPECT_TRUE(consumedAll) << size;
        const std::vector<const stAction*> r = records(table);
        ASSERT_EQ(r.size(), 2u) << size;
        EXPECT_EQ(text(r[0]->ScriptName()), "exA");
        EXPECT_EQ(text(r[1]->TargetName()), "Y");
        // What lies past the stored size is cleared, with the mode "at once".
        EXPECT_EQ(r[0]->ExecutionMode(), size > 604 ? 1 : 2) << size;
        EXPECT_EQ(r[1]->DropsPendingFrames(), size > 605) << size;
        // The loader sets the links itself, so the last record ends the list whatever its stored
        // bytes hold. The walk in records() depends on this.
        EXPECT_EQ(r[1]->next, nullptr);
        delete table;
    }
}

TEST_F(TablesGone, FullFieldsStopAtTheirWidth)
{
    const Era era{"2.1.5", 49};
    RecordImage image;
    // Each text fills its field with no terminator, and the byte after it is not zero: B follows
    // the 32 A's and D the 30 C's. A read past the width would pick up that letter.
    image.fill(2, 32, 'A').u8(34, 'B').event(EVENT_COLLISION).fill(40, 30, 'C').u8(70, 'D');
    image.type(ACTION_SET_TEXT).fill(72, 256, 'E').fill(328, 256, 'F').u16(584, 0x4747);
    ActionTableDef def;
    def.name = "T";
    def.records.push_back({image, Packing::Raw});
    Action* table = readTable(era, actionTable(era, def));
    ASSERT_NE(table, nullptr) << SDL_GetError();
    const stAction* r = table->FirstRecord();
    EXPECT_EQ(text(r->TargetName()), std::string(32, 'A'));
    EXPECT_EQ(text(r->EventName()), std::string(30, 'C'));
    EXPECT_EQ(text(r->DisplayText()), std::string(256, 'E'));
    EXPECT_EQ(text(r->FontName()), std::string(256, 'F'));
    // The list is looked up with the 30-character name, so the record must have been filed under
    // the cut name and not under a longer one.
    EXPECT_EQ(table->CollisionList(vekString(std::string(30, 'C').c_str()))->Count(), 1);
}

TEST_F(TablesGone, BadRecordsAreSkippedAndCutTablesFail)
{
    const Era era{"2.1.5", 20};
    RecordImage good;
    good.type(ACTION_DESTROY_ACTOR).event(EVENT_MOVE_FINISH);
    ActionTableDef def;
    def.name = "T";
    def.records = {{good, Packing::Packed}, {good, Packing::Packed}};
    std::vector<uint8_t> bytes = actionTable(era, def);

    // The first record's packed bytes turned to noise: that record alone goes.
    std::vector<uint8_t> noisy = bytes;
    const size_t nameBytes = 2 + 1 + 1;  // u16 count, form byte, "T"
    // This comes to 4 + 7 = 11, so the loop below overwrites bytes 11 to 18. The record's own
    // header stays intact, and with it the length the reader needs to step over the record.
    const size_t firstPacked = nameBytes + 2 + 2 + 1 + 2;
    for (size_t i = firstPacked; i < firstPacked + 8; ++i) noisy[i] = 0xFF;
    Action* table = readTable(era, noisy);
    ASSERT_NE(table, nullptr) << SDL_GetError();
    // Skipping a record leaves its message set although the table itself loads. A message alone is
    // therefore no sign of failure; the null result is.
    EXPECT_STREQ(SDL_GetError(), "An action record does not unpack");
    EXPECT_EQ(records(table).size(), 1u);
    EXPECT_TRUE(Action::HasMoveFinishEvents(table, false));
    // It has to go before the cuts are tried, since they expect the list of tables to be empty.
    delete table;

    // Cut anywhere, the table fails and leaves nothing registered.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // The prefixes run from nothing to one byte short of the whole. Up to three bytes the name
        // is incomplete and the message cannot use it; from four bytes on it names T.
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + long(cut));
        EXPECT_EQ(readTable(era, shorter), nullptr) << cut;
        EXPECT_STREQ(SDL_GetError(),
                     cut < nameBytes ? "An action table is cut short" : "The action table of T is cut short")
            << cut;
        EXPECT_EQ(Action::Tables().Count(), 0u) << cut;
    }
}

TEST(ActionRecord, DescribeNamesTheEvent)
{
    struct Case {
        RecordImage image;
        const char* text;
    };
    auto event = [](uint32_t e) { return RecordImage().event(e); };
    // Values outside the known ones still give a text: button 7 leaves the brackets empty, and an
    // event number without a name gives an empty string.
    const Case cases[] = {
        {event(EVENT_KEY_DOWN).u32(40, 417), "Key Down (All keys are pressed)"},
        {event(EVENT_KEY_UP).u32(40, 416), "Key Up (any key)"},
        {event(EVENT_COLLISION).text(40, 30, "Wall").u8(70, 6), "Collision (Left or Right Side of Wall)"},
        {event(EVENT_COLLISION).text(40, 30, "Wall").u8(70, 9), "Collision (Any Side of Wall)"},
        {event(EVENT_COLLISION_FINISH).eventName("Wall"), "Collision Finish (Wall)"},
        {event(EVENT_ACTIVATION).eventName("All Actors"), "Activation Event (All Actors)"},
        {event(EVENT_TIMER).eventName("tick"), "Timer (tick)"},
        {event(EVENT_ANIMATION_FINISH).eventName("walk"), "Animation Finish (walk)"},
        {event(EVENT_PATH_FINISH).eventName("p"), "Path Finish (p)"},
        {event(EVENT_DRAW_ACTOR), "Draw Actor"},
        {event(EVENT_MOVE_FINISH), "Move Finish"},
        {event(EVENT_MOUSE_BUTTON_DOWN).u8(48, 2), "Mouse Button Down (Middle)"},
        {event(EVENT_MOUSE_BUTTON_UP).u8(48, 7), "Mouse Button Up ()"},
        {event(5), ""},
    };
    for (const Case& c : cases) {
        stAction record;
        // Copied because the case is const while SDL_RWFromMem takes a pointer to writable memory.
        std::vector<uint8_t> bytes = c.image.bytes;
        SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
        ASSERT_EQ(stAction::Load(record, rw, uint16_t(bytes.size()), 16), RecordRead::Loaded);
        SDL_RWclose(rw);
        EXPECT_EQ(text(stAction::Describe(&record)), c.text);
    }
    // A null record is allowed and describes as an empty string.
    EXPECT_EQ(text(stAction::Describe(nullptr)), "");
}
