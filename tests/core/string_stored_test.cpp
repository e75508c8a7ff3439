// vekString's stored form: layouts chosen by the reader settings, the
// scrambling chain, round trips, and streams that run short.
#include "core/reader_settings.h"
#include "core/string.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A stream that appends everything written to a byte vector.
SDL_RWops* openGrowingBuffer(std::vector<uint8_t>& out)
{
    SDL_RWops* rw = SDL_AllocRW();
    rw->hidden.unknown.data1 = &out;
    rw->seek = [](SDL_RWops*, int, int) { return -1; };
    rw->read = [](SDL_RWops*, void*, int, int) { return 0; };
    rw->write = [](SDL_RWops* ctx, const void* p, int size, int num) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx->hidden.unknown.data1);
        auto b = static_cast<const uint8_t*>(p);
        v->insert(v->end(), b, b + size * num);
        return num;
    };
    rw->close = [](SDL_RWops* ctx) {
        SDL_FreeRW(ctx);
        return 0;
    };
    return rw;
}

std::vector<uint8_t> written(const vekString& s)
{
    std::vector<uint8_t> out;
    SDL_RWops* rw = openGrowingBuffer(out);
    EXPECT_TRUE(s.Write(rw));
    SDL_RWclose(rw);
    return out;
}

struct ReadResult {
    bool ok;
    vekString s;
};

ReadResult readFrom(std::vector<uint8_t> bytes, bool force)
{
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
    ReadResult r;
    r.ok = r.s.Read(rw, force);
    SDL_RWclose(rw);
    return r;
}

vekString wideText(std::initializer_list<Uint16> units)
{
    std::basic_string<Uint16> s(units);
    return vekString(s.c_str());
}

class StoredForm : public ::testing::Test {
protected:
    void SetUp() override { settings(0, 0, false); }
    void TearDown() override { settings(0, 0, false); }
    static void settings(int32_t version, int32_t minor, bool scrambled)
    {
        gameDataVersion = version;
        dataFileMinorVersion = minor;
        scrambledStrings = scrambled;
    }
};

}  // namespace

// Hand-computed: the chain starts at 0x5A, each stored character is the
// plain one XOR the previous stored one.
TEST_F(StoredForm, WrittenBytesAreScrambledWithAFormByte)
{
    EXPECT_EQ(written(vekString("AB")), (std::vector<uint8_t>{2, 0, 0, 0x1B, 0x59}));
    EXPECT_EQ(written(vekString("abc")), (std::vector<uint8_t>{3, 0, 0, 0x3B, 0x59, 0x3A}));
    EXPECT_EQ(written(wideText({0x0141, 'x'})), (std::vector<uint8_t>{2, 0, 1, 0x1B, 0x01, 0x63, 0x01}));
    // "Z" scrambles to 0, which would read as a terminator: one follows it.
    EXPECT_EQ(written(vekString("Z")), (std::vector<uint8_t>{2, 0, 0, 0, 0}));
    EXPECT_EQ(written(wideText({0x0100, 0x015A})), (std::vector<uint8_t>{3, 0, 1, 0x5A, 0x01, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(written(vekString("")), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(written(vekString()), (std::vector<uint8_t>{0, 0}));
}

TEST_F(StoredForm, WriteLeavesTheStringUnchanged)
{
    vekString s("keep");
    written(s);
    EXPECT_STREQ(s.GetCharBuf(), "keep");
    EXPECT_EQ(s.GetHash(), vekString("keep").GetHash());
}

// Every combination of the settings: what Write wrote reads back with the
// form-byte flag, whatever the versions say.
TEST_F(StoredForm, RoundTripUnderEverySetting)
{
    const vekString texts[] = {vekString("Space Race"), vekString(std::string(50, 'n').c_str()), vekString("\xC1\xE9"),
                               wideText({0x3042, 'a', 0xFFFF})};
    for (int32_t version : {0, 25, 26, 27, 28})
        for (int32_t minor : {0, 2, 3, 4})
            for (bool scrambled : {false, true}) {
                settings(version, minor, scrambled);
                for (const vekString& t : texts) {
                    ReadResult r = readFrom(written(t), true);
                    ASSERT_TRUE(r.ok);
                    if (scrambled) {
                        EXPECT_TRUE(r.s == t) << version << "/" << minor;
                        EXPECT_EQ(r.s.GetForm(), t.GetForm());
                    } else {
                        // Unscrambling was not asked for: the chain stays.
                        vekString chained(t);
                        chained.Scramble();
                        EXPECT_TRUE(r.s == chained) << version << "/" << minor;
                    }
                }
            }
}

// Every one- and two-character narrow text, and every one-unit UTF-16 text
// with a sample of second units (those that scramble to 0 among them).
TEST_F(StoredForm, EveryShortTextRoundTrips)
{
    settings(0, 0, true);
    auto check = [](const vekString& t) {
        ReadResult r = readFrom(written(t), true);
        return r.ok && r.s == t && r.s.GetForm() == t.GetForm();
    };
    int failures = 0;
    for (int a = 1; a < 256; ++a) {
        failures += !check(vekString(static_cast<char>(a)));
        for (int b = 1; b < 256; ++b) {
            const char text[] = {static_cast<char>(a), static_cast<char>(b), 0};
            failures += !check(vekString(text));
        }
    }
    for (int a = 1; a < 0x10000; ++a) {
        const Uint16 u = static_cast<Uint16>(a);
        failures += !check(wideText({u}));
        const Uint16 zeroAfter = static_cast<Uint16>((u ^ kScrambleStart) & 0xFFFF);
        for (Uint16 b : {Uint16(0x0100), Uint16(0xFFFF), Uint16('a'), zeroAfter})
            if (b != 0) failures += !check(wideText({u, b}));
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(StoredForm, LayoutFollowsTheVersions)
{
    struct Case {
        int32_t version, minor;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, 0, {2, 0, 'h', 'i'}},                                         // narrow, no form byte
        {26, 0, {2, 0, 'h', 0, 'i', 0}},                                  // UTF-16, no form byte
        {0, 3, {2, 0, 'h', 0, 'i', 0}},    {28, 0, {2, 0, 0, 'h', 'i'}},  // form byte, narrow
        {0, 4, {2, 0, 7, 'h', 0, 'i', 0}},                                // form byte: anything but 0 is UTF-16
    };
    for (const Case& c : cases) {
        settings(c.version, c.minor, false);
        ReadResult r = readFrom(c.bytes, false);
        ASSERT_TRUE(r.ok) << c.version << "/" << c.minor;
        EXPECT_STREQ(r.s.GetCharBuf(), "hi");
        EXPECT_EQ(r.s.GetForm(), 0);
    }
    settings(26, 0, false);
    ReadResult w = readFrom({1, 0, 0x00, 0x30}, false);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.s.GetForm(), 1);
    EXPECT_EQ(w.s.GetWideBuf()[0], 0x3000);
}

TEST_F(StoredForm, StoredTerminatorIsDropped)
{
    ReadResult plain = readFrom({3, 0, 'a', 'b', 0}, false);
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.s.GetLength(), 2);
    EXPECT_TRUE(plain.s == vekString("ab"));
    // The stored (still scrambled) last character is the one tested.
    settings(0, 0, true);
    ReadResult scrambled = readFrom({3, 0, 0x1B, 0x59, 0}, false);
    ASSERT_TRUE(scrambled.ok);
    EXPECT_STREQ(scrambled.s.GetCharBuf(), "AB");
}

TEST_F(StoredForm, ShortStreamsFailAndLeaveAnEmptyString)
{
    const std::vector<uint8_t> shortOnes[] = {{}, {5}, {5, 0, 'a', 'b'}, {2, 0}};
    for (const auto& bytes : shortOnes) {
        ReadResult r = readFrom(bytes, bytes.size() == 2);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.s.GetLength(), 0);
        EXPECT_EQ(r.s.GetForm(), 0);
    }
    settings(26, 0, false);
    EXPECT_FALSE(readFrom({2, 0, 'a', 0, 'b'}, false).ok);
    ReadResult empty = readFrom({0, 0}, false);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.s.GetLength(), 0);
}

TEST_F(StoredForm, TextsLongerThanTheCountCanCarryAreCut)
{
    vekString huge(std::string(70000, 'w').c_str());
    std::vector<uint8_t> bytes = written(huge);
    ASSERT_EQ(bytes.size(), 2u + 1u + 65535u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    settings(0, 0, true);
    ReadResult r = readFrom(bytes, true);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.s == huge.SubString(0, 65535));
}

// Random and truncated streams under every setting: a clean answer, never
// a crash or an overrun (run under AddressSanitizer).
TEST_F(StoredForm, RandomStreamsReadCleanly)
{
    uint32_t seed = 99;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    for (int round = 0; round < 3000; ++round) {
        settings(round % 3 == 0 ? 28 : round % 3 == 1 ? 26 : 0, round % 5, round % 2 == 0);
        std::vector<uint8_t> bytes(next() % 24);
        for (uint8_t& b : bytes) b = next();
        if (bytes.size() >= 2 && next() % 2) bytes[1] = 0;  // counts the stream may hold
        ReadResult r = readFrom(bytes, round % 7 == 0);
        if (r.ok) {
            EXPECT_LE(r.s.GetLength(), int32_t(bytes.size()));
        } else {
            EXPECT_EQ(r.s.GetLength(), 0);
        }
        EXPECT_NE(r.s.GetForm(), -1);
    }
}

// Stored texts may hold NUL characters. Two texts equal exactly when every
// character is, whatever their forms, so that equal keys hash alike: "Z"
// and "Z\0" differ, as do a narrow and a UTF-16 text that part after a NUL.
TEST_F(StoredForm, TextsHoldingNulCharactersAreEqualOnlyWhenEveryCharacterIs)
{
    const vekString z = readFrom({1, 0, 0, 'Z'}, true).s, zNul = readFrom({3, 0, 0, 'Z', 0, 0}, true).s;
    ASSERT_EQ(z.GetLength(), 1);
    ASSERT_EQ(zNul.GetLength(), 2);
    EXPECT_FALSE(z == zNul);
    EXPECT_FALSE(zNul == z);
    EXPECT_TRUE(zNul == readFrom({3, 0, 0, 'Z', 0, 0}, true).s);

    std::vector<uint8_t> narrowLong = {40, 0, 0}, wideLong = {40, 0, 1};
    for (int i = 0; i < 40; ++i) {
        const uint8_t c = i == 0 ? 'Z' : i == 1 ? 0 : 'a';
        narrowLong.push_back(c);
        // The UTF-16 text's last unit does not fit in a byte.
        wideLong.insert(wideLong.end(), {c, uint8_t(i == 39 ? 0x01 : 0)});
    }
    vekString narrow = readFrom(narrowLong, true).s, wide = readFrom(wideLong, true).s;
    ASSERT_EQ(narrow.GetForm(), 0);
    ASSERT_EQ(wide.GetForm(), 1);
    EXPECT_FALSE(narrow == wide);
    EXPECT_FALSE(wide == narrow);
    vekString widened = narrow;
    widened.MakeWide();
    EXPECT_TRUE(narrow == widened);
    EXPECT_TRUE(widened == narrow);
    EXPECT_EQ(narrow.GetHash(), widened.GetHash());
}
