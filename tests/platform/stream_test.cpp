/*
 * Checks the byte streams behind SDL_RWops: entries of a mounted pack, files on disk, and memory
 * that is fixed, growable or filled on demand. Pack tests build a container, mount it and compare
 * what an entry returns with the same stretch of the container's bytes, once over a file and once
 * over a memory buffer. An entry gives data only while its container is open, and closing the
 * container is what unmounts the pack.
 */
#include "platform/stream.h"
#include "platform/regular_file.h"
#include "tools/writer/pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Makes a single read of up to n bytes and cuts the result to what arrived, so a short or empty
// result shows the end of the stream. A negative count becomes 0, since as a size_t it would be
// huge.
Bytes readAll(SDL_RWops* rw, int n)
{
    Bytes out(size_t(n), 0);
    int got = SDL_RWread(rw, out.data(), 1, n);
    out.resize(size_t(std::max(got, 0)));
    return out;
}

Bytes slice(const Bytes& b, size_t from, size_t n)
{
    return Bytes(b.begin() + from, b.begin() + from + n);
}

// A mounted pack over a container that is either a file or a memory buffer.
class MountedPack : public ::testing::TestWithParam<bool> {
protected:
    void mount(const GamePackBuilder& builder)
    {
        data = builder.bytes();
        if (GetParam()) {
            container = vekRWFromFile(dir.write("game.dat", data).c_str(), "rb");
        } else {
            container = vekRWFromMem(data.data(), int(data.size()));
        }
        ASSERT_NE(container, nullptr);
        mountGamePack(container, builder.filesBase(), builder.entries());
    }
    void TearDown() override
    {
        // Closing the container has to unmount the pack too, which the next line checks. A test
        // that has closed it already leaves the pointer null.
        if (container) SDL_RWclose(container);
        EXPECT_FALSE(isPackMounted());
    }

    TempDir dir;
    Bytes data;
    SDL_RWops* container = nullptr;
};

// The entries lie one after another behind 100 leading bytes: first.bin at 100 to 106, ten.wav at
// 107 to 116, the empty one at 117. The offsets in the tests below come from this layout.
GamePackBuilder tenBytePack()
{
    GamePackBuilder b(randomBytes(100, 1));
    b.add("first.bin", randomBytes(7, 2));
    b.add("sounds\\ten.wav", randomBytes(10, 3));
    b.add("empty", {});
    return b;
}

TEST_P(MountedPack, EntryReadsWholeItemsUpToItsEnd)
{
    mount(tenBytePack());
    SDL_RWops* e = openPackEntry("rb", "sounds/ten.wav");
    ASSERT_NE(e, nullptr);
    uint8_t buf[12];
    // Of the 12 bytes asked for only 10 exist, which makes two whole items of 4. The position
    // stops at 8, so the two bytes left are too few for a 4-byte item but still come out as single
    // bytes below.
    EXPECT_EQ(SDL_RWread(e, buf, 4, 3), 2);
    EXPECT_EQ(Bytes(buf, buf + 8), slice(data, 107, 8));
    EXPECT_EQ(SDL_RWread(e, buf, 4, 3), 0);
    EXPECT_EQ(SDL_RWread(e, buf, 1, 12), 2);
    EXPECT_EQ(SDL_RWread(e, buf, 0, 12), 0);
    EXPECT_EQ(SDL_RWwrite(e, buf, 1, 1), 0);
    EXPECT_EQ(vekRWgetc(e), -1);
    EXPECT_EQ(vekRWputc(e, 'x'), -1);
    SDL_RWclose(e);
}

TEST_P(MountedPack, EntrySeeksStayInsideTheEntry)
{
    mount(tenBytePack());
    SDL_RWops* e = openPackEntry("rb", "sounds\\ten.wav");
    ASSERT_NE(e, nullptr);
    // Positions are clamped to the range 0 to 10. Then 10 - 3 = 7 and 7 - 2 = 5, so the read
    // starts at container byte 107 + 5 = 112.
    EXPECT_EQ(SDL_RWseek(e, -5, SEEK_SET), 0);
    EXPECT_EQ(SDL_RWseek(e, 100, SEEK_SET), 10);
    EXPECT_EQ(SDL_RWseek(e, -3, SEEK_END), 7);
    EXPECT_EQ(SDL_RWseek(e, -2, SEEK_CUR), 5);
    EXPECT_EQ(readAll(e, 100), slice(data, 112, 5));
    EXPECT_EQ(SDL_RWseek(e, 0, 3), -1);
    EXPECT_STREQ(SDL_GetError(), "Unknown value for 'whence'");
    SDL_RWclose(e);
}

TEST_P(MountedPack, EntryCanStartBehindItsHeader)
{
    mount(tenBytePack());
    SDL_RWops* e = openPackEntry("rb", "sounds/ten.wav");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(readAll(e, 4), slice(data, 107, 4));
    // Four bytes are read, so entry byte 4 becomes the new position 0. The length drops from 10 to
    // 6, seeking can no longer reach the first four bytes, and container byte 107 + 4 = 111 comes
    // first.
    vekPackEntryStartHere(e);
    EXPECT_EQ(SDL_RWseek(e, 0, SEEK_CUR), 0);
    EXPECT_EQ(SDL_RWseek(e, -3, SEEK_SET), 0);
    EXPECT_EQ(SDL_RWseek(e, 0, SEEK_END), 6);
    EXPECT_EQ(SDL_RWseek(e, 0, SEEK_SET), 0);
    EXPECT_EQ(readAll(e, 10), slice(data, 111, 6));
    SDL_RWclose(e);
}

TEST_P(MountedPack, ContainerContinuesWhereItsOwnReadEnded)
{
    mount(tenBytePack());
    SDL_RWops* e = openPackEntry("rb", "first.bin");
    ASSERT_NE(e, nullptr);
    // The container and the entry each keep a position of their own over the same bytes. The
    // container goes 20, 25, 30, 31 and, after the relative seek, 33, whatever the entry reads or
    // seeks in between.
    ASSERT_EQ(SDL_RWseek(container, 20, SEEK_SET), 20);
    EXPECT_EQ(readAll(container, 5), slice(data, 20, 5));
    EXPECT_EQ(readAll(e, 3), slice(data, 100, 3));
    EXPECT_EQ(readAll(container, 5), slice(data, 25, 5));
    EXPECT_EQ(SDL_RWseek(container, 0, SEEK_CUR), 30);
    EXPECT_EQ(readAll(e, 10), slice(data, 103, 4));
    EXPECT_EQ(vekRWgetc(container), data[30]);
    EXPECT_EQ(SDL_RWseek(e, 1, SEEK_SET), 1);
    EXPECT_EQ(SDL_RWseek(container, 2, SEEK_CUR), 33);
    EXPECT_EQ(readAll(e, 2), slice(data, 101, 2));
    SDL_RWclose(e);
}

TEST_P(MountedPack, HostileEntriesAreDropped)
{
    GamePackBuilder b(randomBytes(16, 4));
    b.add("good", randomBytes(8, 5));
    // The packed files take up 8 bytes. Here 4 + 5 = 9 passes their end, 0xFFFFFFF0 + 0x20 wraps
    // to 0x10 in 32 bits, and 0xFFFFFFFF would be -1 as a signed int. The empty entry at 8 ends
    // exactly at the limit and must still open.
    b.addRawEntry("past-end", 4, 5);
    b.addRawEntry("wraps", 0xFFFFFFF0u, 0x20);
    b.addRawEntry("huge", 0, 0xFFFFFFFFu);
    b.addRawEntry("at-end", 8, 0);
    mount(b);
    for (const char* name : {"past-end", "wraps", "huge"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(openPackEntry("rb", name), nullptr);
    }
    SDL_RWops* atEnd = openPackEntry("rb", "at-end");
    ASSERT_NE(atEnd, nullptr);
    uint8_t byte;
    EXPECT_EQ(SDL_RWread(atEnd, &byte, 1, 1), 0);
    SDL_RWclose(atEnd);
    SDL_RWops* good = openPackEntry("rb", "good");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(readAll(good, 8), slice(data, 16, 8));
    SDL_RWclose(good);
}

TEST_P(MountedPack, ClosingTheContainerUnmountsThePack)
{
    mount(tenBytePack());
    SDL_RWops* e = openPackEntry("rb", "first.bin");
    ASSERT_NE(e, nullptr);
    SDL_RWclose(container);
    // Keeps TearDown from closing the container again. The entry outlives it: reads give 0 bytes,
    // and it still needs its own close.
    container = nullptr;
    EXPECT_FALSE(isPackMounted());
    uint8_t buf[4];
    EXPECT_EQ(SDL_RWread(e, buf, 1, 4), 0);
    EXPECT_EQ(openPackEntry("rb", "first.bin"), nullptr);
    SDL_RWclose(e);
}

TEST_P(MountedPack, EntriesAndContainerReadTogetherFromTwoThreads)
{
    GamePackBuilder b(randomBytes(64 * 1024, 6));
    Bytes music = randomBytes(64 * 1024, 7);
    b.add("music.ogg", music);
    mount(b);
    std::atomic<bool> containerOk{true};
    std::thread loader([&] {
        for (int round = 0; round < 20; ++round) {
            // The last round starts at 19 * 997 = 18943 and reads 1024 bytes, so the loader stays
            // inside the 65536 leading bytes and never reaches the music.
            int at = (round * 997) % 60000;
            SDL_RWseek(container, at, SEEK_SET);
            for (int i = 0; i < 16; ++i)
                if (readAll(container, 64) != slice(data, size_t(at + 64 * i), 64)) containerOk = false;
        }
    });
    SDL_RWops* e = openPackEntry("rb", "music.ogg");
    ASSERT_NE(e, nullptr);
    Bytes got;
    for (Bytes chunk; !(chunk = readAll(e, 333)).empty();) got.insert(got.end(), chunk.begin(), chunk.end());
    loader.join();
    SDL_RWclose(e);
    EXPECT_TRUE(containerOk);
    EXPECT_EQ(got, music);
}

INSTANTIATE_TEST_SUITE_P(Container, MountedPack, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

// Only the two separators stand for each other: case, a missing ending and a doubled separator all
// make names differ.
TEST(PackNames, SeparatorsMatchEitherWayAndCaseMatters)
{
    struct Case {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"a/b\\c", "a\\b/c", true},
        {"snd.wav", "snd.wav", true},
        {"Snd.wav", "snd.wav", false},
        {"snd", "snd.wav", false},
        {"", "", true},
        {"a//b", "a/b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(comparePackPath(c.a, c.b) == 0, c.equal);
    }
    EXPECT_LT(comparePackPath("a", "b"), 0);
}

TEST(FileStreams, PackServesOnlyReadOnlyOpensByName)
{
    TempDir dir;
    std::string onDisk = dir.write("snd.wav", Bytes{'D', 'I', 'S', 'K'});
    std::string stored = onDisk;
    // The entry is stored under the file's whole path with its slashes turned, so pack and disk
    // both answer to one name and the content tells which was opened.
    std::replace(stored.begin(), stored.end(), '/', '\\');
    GamePackBuilder b(Bytes(3, 0));
    b.add(stored, Bytes{'P', 'A', 'C', 'K'});
    Bytes data = b.bytes();
    SDL_RWops* container = vekRWFromMem(data.data(), int(data.size()));
    mountGamePack(container, b.filesBase(), b.entries());

    SDL_RWops* fromPack = vekRWFromFile(onDisk.c_str(), "rb");
    ASSERT_TRUE(vekIsPackEntry(fromPack));
    EXPECT_EQ(readAll(fromPack, 4), (Bytes{'P', 'A', 'C', 'K'}));
    SDL_RWclose(fromPack);
    for (const char* mode : {"r", "r+b"}) {
        SCOPED_TRACE(mode);
        SDL_RWops* fromDisk = vekRWFromFile(onDisk.c_str(), mode);
        ASSERT_NE(fromDisk, nullptr);
        EXPECT_FALSE(vekIsPackEntry(fromDisk));
        EXPECT_EQ(readAll(fromDisk, 4), (Bytes{'D', 'I', 'S', 'K'}));
        SDL_RWclose(fromDisk);
    }
    SDL_RWclose(container);
}

TEST(FileStreams, BackslashesReachTheFileSystemAsSlashes)
{
    TempDir dir;
    std::string path = dir.write("sub/x.bin", Bytes{1, 2, 3});
    std::replace(path.begin(), path.end(), '/', '\\');
    SDL_RWops* rw = openFileForReading(path.c_str());
    ASSERT_NE(rw, nullptr) << SDL_GetError();
    EXPECT_EQ(vekRWgetc(rw), 1);
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_CUR), 1);
    EXPECT_EQ(readAll(rw, 5), (Bytes{2, 3}));
    SDL_RWclose(rw);

    EXPECT_EQ(vekRWFromFile((dir.path() + "/missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(std::string(SDL_GetError()), "Couldn't open " + dir.path() + "/missing");
}

// Every reading mode opens only a regular file, and the open never waits.
// The test keeps the FIFO open for writing itself, so that an open that
// does wait for a writer returns at once all the same.
TEST(FileStreams, OnlyARegularFileOpensForReading)
{
    TempDir dir;
    const std::string fifo = dir.path() + "/pipe.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string regular = dir.write("plain.dat", Bytes{7});
    const struct {
        std::string path;
        const char* mode;
    } refused[] = {{fifo, "rb"}, {fifo, "r+b"}, {dir.path(), "rb"}, {"/dev/null", "rb"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path + " " + c.mode);
        testing::internal::CaptureStderr();
        int error = 0;
        // Only openFileForReading hands back an error code, so the "r+b" case goes through
        // vekRWFromFile and its code is not checked.
        SDL_RWops* rw = std::string(c.mode) == "rb" ? openFileForReading(c.path.c_str(), &error)
                                                    : vekRWFromFile(c.path.c_str(), c.mode);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.path + ": not a regular file\n");
        EXPECT_EQ(rw, nullptr);
        if (rw) SDL_RWclose(rw);
        if (std::string(c.mode) == "rb") {
            EXPECT_EQ(error, kNotARegularFile);
        }
        EXPECT_EQ(std::string(SDL_GetError()), "Couldn't open " + c.path);
    }
    close(writer);

    int error = -2;
    SDL_RWops* rw = openFileForReading(regular.c_str(), &error);
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(readAll(rw, 2), Bytes{7});
    SDL_RWclose(rw);
    EXPECT_EQ(openFileForReading((dir.path() + "/missing").c_str(), &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

TEST(FileStreams, WritesAndPutcReachTheFile)
{
    TempDir dir;
    std::string path = dir.path() + "/out.bin";
    SDL_RWops* rw = vekRWFromFile(path.c_str(), "w+b");
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(SDL_RWwrite(rw, "abc", 1, 3), 3);
    EXPECT_EQ(vekRWputc(rw, 'd'), 'd');
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_END), 4);
    // A file stream refuses a position before the start, where pack and memory streams clamp it to
    // 0.
    EXPECT_EQ(SDL_RWseek(rw, -1, SEEK_SET), -1);
    SDL_RWclose(rw);
    rw = openFileForReading(path.c_str());
    EXPECT_EQ(readAll(rw, 10), (Bytes{'a', 'b', 'c', 'd'}));
    SDL_RWclose(rw);
}

TEST(MemoryStreams, FixedBufferReadsWritesAndClamps)
{
    uint8_t buf[6] = {1, 2, 3, 4, 5, 6};
    SDL_RWops* rw = vekRWFromMem(buf, 6);
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(rw->type, 1u);
    uint8_t out[8];
    // One whole item of 4 fits in the 6 bytes, which leaves the position at 4. The write then
    // stores x and y at 4 and 5 and reports 2 of 3.
    EXPECT_EQ(SDL_RWread(rw, out, 4, 2), 1);
    EXPECT_EQ(SDL_RWwrite(rw, "xyz", 1, 3), 2);
    EXPECT_EQ(vekRWputc(rw, 'q'), -1);
    EXPECT_EQ(vekRWgetc(rw), -1);
    EXPECT_EQ(SDL_RWseek(rw, 100, SEEK_SET), 6);
    EXPECT_EQ(SDL_RWseek(rw, -100, SEEK_CUR), 0);
    EXPECT_EQ(vekRWgetc(rw), 1);
    EXPECT_EQ(SDL_RWread(rw, out, 0, 2), 0);
    // 0x40000000 * 4 is 0x100000000, which is 0 in 32 bits; the request must be judged by its true
    // size, not by that product.
    EXPECT_EQ(SDL_RWwrite(rw, out, 0x40000000, 4), 0);
    EXPECT_EQ(SDL_RWseek(rw, 0, 3), -1);
    EXPECT_STREQ(SDL_GetError(), "Unknown value for 'whence'");
    EXPECT_EQ(buf[4], 'x');
    EXPECT_EQ(buf[5], 'y');
    SDL_RWclose(rw);
}

TEST(MemoryStreams, GrowableStreamGrowsToFit)
{
    SDL_RWops* rw = vekRWFromMem(nullptr, 0);
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_END), 0);
    EXPECT_EQ(SDL_RWwrite(rw, "0123456789", 10, 1), 1);
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_END), 10);
    EXPECT_EQ(vekRWputc(rw, '!'), '!');
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_END), 11);
    // Seeking past the end grows the stream too: its length goes from 11 to 20. A position too
    // large to provide fails with -1 instead of being clamped.
    EXPECT_EQ(SDL_RWseek(rw, 20, SEEK_SET), 20);
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_END), 20);
    EXPECT_EQ(SDL_RWseek(rw, 0x7FFFFFFF, SEEK_SET), -1);
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_SET), 0);
    EXPECT_EQ(readAll(rw, 11), (Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '!'}));
    SDL_RWclose(rw);
}

}  // namespace

// A buffer whose bytes come from a producer as they are needed.
struct Producer {
    uint8_t* buffer;
    std::vector<size_t> asked;
    // upTo is an end index, not a count. Filling starts where the last call stopped, and byte i
    // gets the value i + 1, so index 97 holds 98.
    static void fill(void* context, size_t upTo)
    {
        auto* p = static_cast<Producer*>(context);
        size_t from = p->asked.empty() ? 0 : p->asked.back();
        for (size_t i = from; i < upTo; ++i) p->buffer[i] = uint8_t(i + 1);
        p->asked.push_back(upTo);
    }
};

TEST(MemoryStreams, OnDemandStreamAsksForBytesInOrderAsTheyAreUsed)
{
    uint8_t buf[100] = {};
    Producer producer{buf, {}};
    SDL_RWops* rw = vekRWFromMemOnDemand(buf, 100, Producer::fill, &producer);
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(readAll(rw, 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_SET), 0);
    EXPECT_EQ(readAll(rw, 2), (Bytes{1, 2})) << "bytes once made stay";
    EXPECT_EQ(SDL_RWseek(rw, 0, SEEK_END), 100);
    EXPECT_EQ(producer.asked, std::vector<size_t>{4}) << "seeking makes nothing";
    uint8_t item[8];
    EXPECT_EQ(SDL_RWseek(rw, 90, SEEK_SET), 90);
    // From 90 ten bytes remain, so one item of 8 fits and the request ends at 98, not at 100. The
    // single byte read next moves it to 99.
    EXPECT_EQ(SDL_RWread(rw, item, 8, 2), 1) << "only whole items are made";
    EXPECT_EQ(item[7], 98);
    EXPECT_EQ(vekRWgetc(rw), 99);
    EXPECT_EQ(producer.asked, (std::vector<size_t>{4, 98, 99}));
    SDL_RWclose(rw);
}
