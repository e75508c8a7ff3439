// The game definition reader over definitions made by the test writer, for
// every version at which a field appears or changes, in containers of four
// eras (the container decides the string forms as well).
#include "core/reader_settings.h"
#include "runtime/data/game_definition.h"
#include "tests/runtime/golden_definitions.h"
#include "tools/writer/game_writer.h"
#include <gtest/gtest.h>

using namespace testdata;

namespace {

// Feeds byte streams to readGameDefinition and compares what comes back, field by field, with what
// was written. Most tests fill a GameDefinitionDef, let writeDefinition lay it out for an Era, and
// pass the bytes through readBytes, which returns the result, the definition and the stream
// position. Other streams are stored byte arrays, cut copies or copies with altered counts. The
// string and version settings and the old-layout readers are globals, so the settings are entered
// before a read, and tests that replace the readers use the OldLoaders fixture.
std::string str(vekString s)
{
    return s.GetCharBuf();
}

// The values are chosen to differ from what the reader gives when a version lacks the field, so a
// wrong gate shows in either direction. For example suspendOnFocusLoss and escapeEnds are 0 here
// because they read as 1 when absent, while viewMargin is 33 because it reads as 0.
GameDefinitionDef sampleDefinition()
{
    GameDefinitionDef d;
    d.keepNames = 1;
    d.actions = {{"ship->Create", 10}};
    d.paths = {{"loop", 20}};
    d.scripts = {{"_script_1", 30}};
    d.actors = {{"ship.0", 40}, {"ship.1", 50}, {"view", 60}};
    d.userVars = {{"energy", 1}};
    // The negative x shows that the coordinate is read back with its sign: -5 must not return as a
    // large positive number.
    d.regions = {{-5, 6, 100, 200, 1, {"ship.0", "ship.1"}}};
    d.globalCode = {{"helpers", "int twice(int x) { return 2 * x; }"}};
    d.globalCodeExtras = {"extra"};
    SharedAnimationDef anim;
    anim.key = "walk";
    anim.name = "walk";
    anim.secondName = "walk2";
    anim.params[0] = 3;
    anim.frameRate = 12;
    d.sharedAnimations = {anim};
    // Types 0 and 2 both differ from 1, the type that every global gets below version 2.
    d.globals = {{"score", 0, 0, "saved"}, {"names", 2, 4, ""}};
    // Interval 500, minimum 100, count 3, type 1. The last three differ from the 0, kTimerForever
    // and 2 that a version without them yields.
    d.timers = {{"tick", 500, 100, 3, 1}};
    d.rootDepth = 77;
    // No test compares this text after the read. Where it is stored it counts through the stream
    // position: if the reader took the wrong length, the fields behind it or the consumed size
    // would be off.
    d.droppedText = "dropped";
    PropertiesDef& p = d.properties;
    p.width = 800;
    p.height = 600;
    p.fullScreen = 1;
    p.frameRate = 60;
    p.frequency = 22050;
    p.stereo = 0;
    p.channels = 16;
    p.showMouse = 0;
    p.suspendOnFocusLoss = 0;
    p.escapeEnds = 0;
    p.deviceKeys = {{400, 273}};
    p.snapToGrid = 1;
    p.gridShown = 1;
    p.gridWidth = 8;
    p.gridHeight = 9;
    // Each byte of the two root colours is different, so swapped or shifted bytes cannot go
    // unnoticed.
    p.rootColour1 = 0x11223344;
    p.rootColour2 = 0x55667788;
    p.backgroundColour = 0x00FF8000;
    p.viewMargin = 33;
    p.videoOption = 2;
    p.motionCompensation = 1;
    p.secondOption = 3;
    p.firstText = "first";
    p.secondText = "second";
    return d;
}

// The settings the container reader leaves behind for this era.
void enterContainerSettings(const Era& era)
{
    // Clears the version that an earlier read left in the global, so that a later check of
    // gameDataVersion sees what this read stored.
    gameDataVersion = 0;
    dataFileMinorVersion = era.minor();
}

struct Reading {
    DefinitionRead result;
    stGameDefinition def;
    int consumed;  // where the reader left the stream
};

// Takes the bytes by value: SDL_RWFromMem does not copy its buffer, so the vector has to outlive
// the stream, and the copy also lets callers pass constant data.
Reading readBytes(std::vector<uint8_t> bytes, const Era& era)
{
    enterContainerSettings(era);
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
    Reading r;
    // Must stand before the read. The tests compare SDL_GetError afterwards, and text left by an
    // earlier failure would otherwise look like this one's.
    SDL_ClearError();
    r.result = readGameDefinition(rw, r.def);
    // Taken before the close, which frees the stream.
    r.consumed = SDL_RWtell(rw);
    SDL_RWclose(rw);
    return r;
}

// Each test starts with no old-layout readers and gives the program's back.
struct OldLoaders : ::testing::Test {
    // Copied when the test object is built, which is before SetUp empties the global; gtest builds
    // a new object for each test.
    const stOldDefinitionLoaders programReaders = oldDefinitionLoaders;
    void SetUp() override { oldDefinitionLoaders = stOldDefinitionLoaders(); }
    // Runs after a failed ASSERT as well, so a replaced reader does not leak into the next test.
    void TearDown() override { oldDefinitionLoaders = programReaders; }
};

}  // namespace

using EraCase = std::tuple<uint32_t, const char*>;

// Runs on OldLoaders so that the versions up to 8 have to load with no old-object reader set. The
// parameter is the definition version followed by the container version.
class DefinitionEras : public OldLoaders, public ::testing::WithParamInterface<EraCase> {};

TEST_P(DefinitionEras, EveryFieldReadsBackUnderItsGate)
{
    // The tuple and Era have opposite orders: the parameter (24, "2.1.3") becomes Era{"2.1.3",
    // 24}.
    const Era era{std::get<1>(GetParam()), std::get<0>(GetParam())};
    const uint32_t v = era.definitionVersion;
    const GameDefinitionDef d = sampleDefinition();
    const std::vector<uint8_t> bytes = writeDefinition(era, d);
    Reading r = readBytes(bytes, era);
    // Fatal, because the checks below would otherwise index into lists that were not filled.
    ASSERT_EQ(r.result, DefinitionRead::Loaded) << SDL_GetError();
    EXPECT_EQ(r.consumed, int(bytes.size())) << "every field, dropped ones too, read and no more";
    const stGameDefinition& g = r.def;
    EXPECT_EQ(gameDataVersion, static_cast<int32_t>(v));
    // Two separate steps: version 14 has neither setting, 15 stores strings unscrambled, 16 stores
    // them scrambled.
    EXPECT_EQ(dataStringsStored, v > 14);
    EXPECT_EQ(scrambledStrings, v > 15);

    const stGameProperties& p = g.properties;
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.height, 600);
    EXPECT_EQ(p.frameRate, 60);
    EXPECT_EQ(p.frequency, 22050);
    EXPECT_EQ(p.channels, 16);
    EXPECT_EQ(p.stereo, 0);
    EXPECT_EQ(p.showMouse, 0);
    EXPECT_EQ(p.fullScreen, 1);
    EXPECT_EQ(p.snapToGrid, 1);
    EXPECT_EQ(p.gridShown, 1);
    EXPECT_EQ(p.gridWidth, 8);
    EXPECT_EQ(p.gridHeight, 9);
    EXPECT_EQ(str(p.firstText), v >= 5 ? "first" : "");
    EXPECT_EQ(str(p.secondText), v >= 5 ? "second" : "");
    // Names are stored strings: they read back under every string setting.
    ASSERT_EQ(g.globals.size(), 2u);
    EXPECT_EQ(str(g.globals[0].name), "score");
    EXPECT_EQ(str(g.globals[1].name), "names");
    // Below version 2 the sample's types 0 and 2 are both lost and read as 1.
    EXPECT_EQ(g.globals[0].type, v >= 2 ? 0 : 1);
    EXPECT_EQ(g.globals[1].type, v >= 2 ? 2 : 1);
    ASSERT_EQ(g.timers.size(), 1u);
    EXPECT_EQ(str(g.timers[0].name), "tick");
    EXPECT_EQ(g.timers[0].interval, 500u);
    // Versions up to 8 end here. Their timer always has the fixed count and type, although the
    // sample says 3 and 1, and the checks below apply to the later layout only.
    if (v <= 8) {
        EXPECT_EQ(g.timers[0].count, kTimerForever);
        EXPECT_EQ(g.timers[0].type, 2);
        return;
    }
    // This one and escapeEnds are on when the version does not store them, unlike the other gated
    // properties, which fall back to 0 or empty.
    EXPECT_EQ(p.suspendOnFocusLoss, v >= 27 ? 0 : 1);
    EXPECT_EQ(p.escapeEnds, v >= 36 ? 0 : 1);
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas in the list would split the macro's arguments.
    EXPECT_EQ(p.deviceKeys, (v >= 18 ? decltype(p.deviceKeys){{400, 273}} : decltype(p.deviceKeys){}));
    EXPECT_EQ(p.rootColour1, v >= 25 ? 0x11223344u : 0u);
    EXPECT_EQ(p.rootColour2, v >= 25 ? 0x55667788u : 0u);
    EXPECT_EQ(p.backgroundColour, v >= 25 ? 0x00FF8000u : 0u);
    EXPECT_EQ(p.viewMargin, v >= 28 ? 33 : 0);
    EXPECT_EQ(p.videoOption, v >= 29 ? 2 : 0);
    // Gates do not follow the order of the fields: at version 32 secondOption already reads 3
    // while this still reads 0, up to and including version 41.
    EXPECT_EQ(p.motionCompensation, v >= 42 ? 1 : 0);
    EXPECT_EQ(p.secondOption, v >= 32 ? 3 : 0);

    EXPECT_EQ(g.keepNames, v >= 38 ? 1 : 0);
    ASSERT_EQ(g.actors.size(), 3u);
    EXPECT_EQ(str(g.actors[1].name), "ship.1");
    EXPECT_EQ(g.actors[1].offset, 50u);
    EXPECT_EQ(str(g.actions[0].name), "ship->Create");
    EXPECT_EQ(g.userVariables.size(), v >= 12 ? 1u : 0u);
    ASSERT_EQ(g.regions.size(), 1u);
    EXPECT_EQ(g.regions[0].x, -5);
    EXPECT_EQ(str(g.regions[0].cloneNames[1]), "ship.1");
    EXPECT_EQ(g.globalCode.size(), v >= 13 ? 1u : 0u);
    // Below version 13 the list is empty and indexing it would be undefined.
    if (!g.globalCode.empty()) {
        EXPECT_EQ(str(g.globalCode[0].code), "int twice(int x) { return 2 * x; }");
    }
    // The gate is written as above 33, so version 34 is the first with an extra.
    EXPECT_EQ(g.globalCodeExtras.size(), v > 33 ? 1u : 0u);
    ASSERT_EQ(g.sharedAnimations.size(), v >= 39 ? 1u : 0u);
    if (v >= 39) {
        EXPECT_EQ(str(g.sharedAnimations[0].secondName), "walk2");
        EXPECT_EQ(g.sharedAnimations[0].frameRate, 12);
    }
    EXPECT_EQ(str(g.globals[0].group), v >= 24 ? "saved" : "");
    EXPECT_EQ(g.globals[1].arraySize, v >= 24 ? 4u : 0u);
    // Versions 9 and 10 already have the later layout but still give the fixed timer values; at 11
    // the sample's 3, 1 and 100 appear.
    EXPECT_EQ(g.timers[0].count, v >= 11 ? 3 : kTimerForever);
    EXPECT_EQ(g.timers[0].type, v >= 11 ? 1 : 2);
    EXPECT_EQ(g.timers[0].minimum, v >= 11 ? 100u : 0u);
    EXPECT_EQ(g.rootDepth, v >= 21 ? 77 : 0);
}

// Each of the 41 versions runs in each of the four containers, 164 cases in all. Versions are
// picked around the gates, such as 17 and 18 for the device keys or 41 and 42 for motion
// compensation, so a new gate needs its own version and the one below it here.
INSTANTIATE_TEST_SUITE_P(Gates, DefinitionEras,
                         ::testing::Combine(::testing::Values(0u, 1u, 2u, 5u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u,
                                                              17u, 18u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u,
                                                              30u, 31u, 32u, 33u, 34u, 35u, 36u, 37u, 38u, 39u, 40u,
                                                              41u, 42u, 46u, 47u, 48u, 49u),
                                            ::testing::Values("2.0.4", "2.1.1", "2.1.3", "2.1.5")));

TEST(GameDefinition, NewestVersionAndToolAreTheLimits)
{
    const Era era;
    GameDefinitionDef d;
    EXPECT_EQ(readBytes(writeDefinition(era, d), era).result, DefinitionRead::Loaded);
    // The constant itself is refused, so the limit is exclusive.
    d.toolVersion = kFirstRefusedToolVersion;
    EXPECT_EQ(readBytes(writeDefinition(era, d), era).result, DefinitionRead::ToolTooNew);
    // A refusal is told by its result alone: unlike Failed, it leaves the error text empty.
    EXPECT_STREQ(SDL_GetError(), "");
    const Era newer{"2.1.5", 50};
    EXPECT_EQ(readBytes(writeDefinition(newer, GameDefinitionDef()), newer).result, DefinitionRead::TooNew);
    EXPECT_STREQ(SDL_GetError(), "");
}

// Shared animations are kept by name: a name listed again replaces the
// animation read before it, in the place of the first.
TEST(GameDefinition, SharedAnimationListedTwiceKeepsTheLaterOne)
{
    const Era era;
    GameDefinitionDef d;
    SharedAnimationDef walk{"walk", "walk", "first.bmp", {1, 0, 0, 0, 0, 0}, 12};
    SharedAnimationDef run{"run", "run", "run.bmp", {2, 0, 0, 0, 0, 0}, 15};
    SharedAnimationDef again{"walk", "walk", "second.bmp", {3, 0, 0, 0, 0, 0}, 20};
    // Trace: walk goes to place 0, run to place 1, and the second walk overwrites place 0. The
    // list ends as walk, run, with walk holding second.bmp, 3 and 20.
    d.sharedAnimations = {walk, run, again};
    Reading r = readBytes(writeDefinition(era, d), era);
    ASSERT_EQ(r.result, DefinitionRead::Loaded) << SDL_GetError();
    const auto& shared = r.def.sharedAnimations;
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(str(shared[0].key), "walk");
    EXPECT_EQ(str(shared[0].secondName), "second.bmp");
    EXPECT_EQ(shared[0].params[0], 3);
    EXPECT_EQ(shared[0].frameRate, 20);
    EXPECT_EQ(str(shared[1].key), "run");
}

// The minimal version-49 definition: 66 bytes of properties after the rest.
TEST(GameDefinition, MinimalDefinitionHasTheDocumentedSize)
{
    const Era era;
    std::vector<uint8_t> bytes = writeDefinition(era, GameDefinitionDef());
    // The sum is 57, which makes 123 bytes with the properties. Its first three terms, 4 + 4 + 1,
    // put the action index count at offset 9, the place the next test overwrites.
    const size_t head = 4 + 4 + 1 + 16 + 2 + 4 + (2 + 1 + 9) + 2 + 4 + 2 + 4 + 2;
    EXPECT_EQ(bytes.size(), head + 66);
}

// Every cut of a valid definition fails with an error text, and a count
// that claims more records than the file holds fails before it loops.
TEST(GameDefinition, TruncatedOrLyingDataFailsWithAText)
{
    const Era era;
    const std::vector<uint8_t> bytes = writeDefinition(era, sampleDefinition());
    // Starts at an empty stream and stops one byte short of the full size, since the whole
    // definition would load. Each cut is a separate copy, so the reader cannot reach the bytes
    // behind it.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Reading r = readBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), era);
        ASSERT_EQ(r.result, DefinitionRead::Failed) << cut;
        ASSERT_STRNE(SDL_GetError(), "") << cut;
    }
    std::vector<uint8_t> lying = bytes;
    // Sets all four bytes of the count, which then claims 4294967295 entries.
    for (int i = 0; i < 4; ++i) lying[9 + i] = 0xFF;  // the action index count
    EXPECT_EQ(readBytes(lying, era).result, DefinitionRead::Failed);
}

// An old definition with empty lists reads without any object reader; a
// list that holds objects needs its reader, and a reader set takes its list.
TEST_F(OldLoaders, OldObjectsNeedTheirReadersOnlyWhenThereAreAny)
{
    // The first and the last version of the old layout.
    for (uint32_t v : {0u, 8u}) {
        SCOPED_TRACE(v);
        const Era era{"2.0.4", v};
        EXPECT_EQ(readBytes(writeDefinition(era, GameDefinitionDef()), era).result, DefinitionRead::Loaded)
            << SDL_GetError();
        std::vector<uint8_t> onePath = writeDefinition(era, GameDefinitionDef());
        // Raises the count from 0 to 1 without adding a path. With no path reader set, the read
        // has to fail at this list and name it.
        onePath[4] = 1;  // the path count, right after the version
        EXPECT_EQ(readBytes(onePath, era).result, DefinitionRead::Failed);
        EXPECT_STREQ(SDL_GetError(), "The game definition is damaged (paths)");
        GameDefinitionDef oneTable;
        oneTable.oldActionTables = {1, 0, 0, 0, 0};
        EXPECT_EQ(readBytes(writeDefinition(era, oneTable), era).result, DefinitionRead::Failed);
        EXPECT_STREQ(SDL_GetError(), "The game definition is damaged (action tables)");
    }
    // A reader takes the whole list: here five bytes of its own.
    const Era era{"2.0.4", 8};
    GameDefinitionDef d;
    // The bytes stand for the whole list, its first ones included. The 7 at index 2 lets the
    // reader below check where it was started.
    d.oldActionTables = {1, 0, 7, 7, 0};
    d.properties.width = 321;
    // Gets the stream at the start of the list, not behind its count: only then is the third byte
    // read the first 7. It must consume the list exactly, because the definition goes on at the
    // next byte.
    oldDefinitionLoaders.actionTables = [](SDL_RWops* rw) {
        uint8_t bytes[5];
        return SDL_RWread(rw, bytes, 1, 5) == 5 && bytes[2] == 7;
    };
    Reading r = readBytes(writeDefinition(era, d), era);
    ASSERT_EQ(r.result, DefinitionRead::Loaded) << SDL_GetError();
    // The properties come after the list, so a correct width shows that reading resumed at the
    // right byte.
    EXPECT_EQ(r.def.properties.width, 321);
    // A reader that returns false gives the same failure and text as a missing one.
    oldDefinitionLoaders.actionTables = [](SDL_RWops*) { return false; };
    EXPECT_EQ(readBytes(writeDefinition(era, d), era).result, DefinitionRead::Failed);
    EXPECT_STREQ(SDL_GetError(), "The game definition is damaged (action tables)");
}

// Definitions laid out by a second writer (Python's struct.pack), so that a
// misreading the C++ writer shares with the reader shows up.
TEST(GameDefinition, GoldenDefinitionsReadAsTheirWriterMeant)
{
    // Each case pairs stored bytes with the version and container they were laid out for. Versions
    // 13 to 16 cross both string changes, and 17 and 18 lie on either side of the device key gate.
    const struct {
        const std::vector<uint8_t>* bytes;
        uint32_t v;
        const char* container;
    } cases[] = {{&golden_v49_215, 49, "2.1.5"}, {&golden_v20_213, 20, "2.1.3"}, {&golden_v13_204, 13, "2.0.4"},
                 {&golden_v14_204, 14, "2.0.4"}, {&golden_v15_204, 15, "2.0.4"}, {&golden_v16_211, 16, "2.1.1"},
                 {&golden_v17_211, 17, "2.1.1"}, {&golden_v18_211, 18, "2.1.1"}, {&golden_v26_211, 26, "2.1.1"},
                 {&golden_v27_212, 27, "2.1.2"}};
    for (const auto& c : cases) {
        const Era era{c.container, c.v};
        // A copy, because SDL_RWFromMem takes a writable pointer and the stored arrays are
        // constant.
        std::vector<uint8_t> bytes = *c.bytes;
        // Has to precede the read and match the case's container, since the container also decides
        // the string forms.
        enterContainerSettings(era);
        SDL_RWops* rw = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
        stGameDefinition g;
        ASSERT_EQ(readGameDefinition(rw, g), DefinitionRead::Loaded) << c.v << SDL_GetError();
        EXPECT_EQ(SDL_RWtell(rw), static_cast<int>(bytes.size())) << c.v;
        SDL_RWclose(rw);
        const uint32_t v = c.v;
        ASSERT_EQ(g.actors.size(), 2u);
        EXPECT_EQ(str(g.actors[1].name), "ship.4");
        EXPECT_EQ(g.actors[1].offset, 22u);
        EXPECT_EQ(str(g.actions[0].name), "ship->Create");
        // Needs no gate: the lowest version in the table is 13, user variables start at 12 and
        // global code at 13.
        EXPECT_EQ(g.userVariables.size(), 1u);
        EXPECT_EQ(g.userVariables[0].name, "hp");
        ASSERT_EQ(g.regions.size(), 1u);
        EXPECT_EQ(g.regions[0].x, -3);
        EXPECT_EQ(str(g.regions[0].cloneNames[0]), "ship.4");
        ASSERT_EQ(g.globalCode.size(), 1u);
        EXPECT_EQ(str(g.globalCode[0].code), "int f;");
        ASSERT_EQ(g.globals.size(), 1u);
        EXPECT_EQ(str(g.globals[0].name), "score");
        EXPECT_EQ(g.globals[0].arraySize, v >= 24 ? 3u : 0u);
        ASSERT_EQ(g.timers.size(), 1u);
        EXPECT_EQ(g.timers[0].interval, 250u);
        EXPECT_EQ(g.timers[0].count, kTimerForever);
        EXPECT_EQ(g.rootDepth, v >= 21 ? 9 : 0);
        const stGameProperties& p = g.properties;
        EXPECT_EQ(p.width, 800);
        EXPECT_EQ(p.frameRate, 25);
        EXPECT_EQ(p.channels, 4);
        EXPECT_EQ(p.gridHeight, 16);
        EXPECT_EQ(p.backgroundColour, v >= 25 ? 0x00112233u : 0u);
        EXPECT_EQ(p.viewMargin, v >= 28 ? 40 : 0);
        EXPECT_EQ(p.secondOption, v >= 32 ? 2 : 0);
        EXPECT_EQ(p.motionCompensation, v >= 42 ? 1 : 0);
        EXPECT_EQ(p.deviceKeys, (v >= 18 ? decltype(p.deviceKeys){{401, 32}} : decltype(p.deviceKeys){}));
        EXPECT_EQ(str(p.secondText), "two");
    }
}

TEST(GameDefinition, GoldenOldDefinitionsReadWithoutObjectReaders)
{
    // Version 1 lies below the gates for global types and for the two texts, version 8 above both.
    const struct {
        const std::vector<uint8_t>* bytes;
        uint32_t v;
    } cases[] = {{&golden_v1_204, 1}, {&golden_v8_204, 8}};
    for (const auto& c : cases) {
        const Era era{"2.0.4", c.v};
        Reading r = readBytes(*c.bytes, era);
        ASSERT_EQ(r.result, DefinitionRead::Loaded) << c.v << SDL_GetError();
        EXPECT_EQ(r.consumed, int(c.bytes->size())) << c.v;
        const stGameDefinition& g = r.def;
        ASSERT_EQ(g.globals.size(), 1u);
        EXPECT_EQ(str(g.globals[0].name), "score");
        // Version 1 stores no type and gets 1 by default; for version 8 the 1 comes from the
        // bytes.
        EXPECT_EQ(g.globals[0].type, 1);
        ASSERT_EQ(g.timers.size(), 1u);
        EXPECT_EQ(str(g.timers[0].name), "clock");
        EXPECT_EQ(g.timers[0].interval, 250u);
        EXPECT_EQ(g.properties.width, 800);
        EXPECT_EQ(g.properties.channels, 4);
        EXPECT_EQ(g.properties.gridHeight, 16);
        EXPECT_EQ(str(g.properties.secondText), c.v >= 5 ? "two" : "");
    }
}
