/*
 * Reads a versioned binary stream into a stGameDefinition, field by field in stored order.
 * readGameDefinition takes the version first, derives the global string settings from it and then
 * picks a layout: up to version 8 the old one, whose objects go to plugged-in readers, above that
 * the new one with its name indexes. The helpers pass one FieldReader along; their loops and
 * counts test its ok(), and the final result is decided from it. Records gathered before a failure
 * stay in the output, so it is complete only when Loaded is returned.
 */
#include "runtime/data/game_definition.h"
#include "core/le_read.h"
#include "core/reader_settings.h"
#include "runtime/data/path_store.h"
#include "runtime/data/record_reader.h"
#include "sprite/data_string.h"
#include <algorithm>

// Scripts, action tables and actors start without a reader, so until one is plugged in an old
// definition that holds such objects fails to read.
stOldDefinitionLoaders oldDefinitionLoaders{loadOldPathRecord, nullptr, nullptr, nullptr};

namespace {

// The definition's reader: the shared field reader and the forms only the
// definition has.
class FieldReader : public RecordReader {
public:
    explicit FieldReader(SDL_RWops* rw) : RecordReader(rw, "game definition") {}

    // Goes byte by byte so that a huge n ends at the first failed read.
    void skip(uint32_t n)
    {
        for (uint32_t i = 0; i < n && ok(); ++i) u8();
    }
    vekString dstring()
    {
        vekString s;
        if (ok() && !readDataString(stream(), s)) fail("truncated");
        return s;
    }
    // The stored length may include zero bytes: the name ends at the first one, so the four bytes
    // 'a', 'b', 0, 'c' give "ab". All the stored bytes are consumed either way, which keeps the
    // next field aligned.
    std::string rawName(uint16_t length)
    {
        std::string bytes(length, '\0');
        if (ok() && !readBytes(stream(), &bytes[0], length)) fail("truncated");
        return ok() ? std::string(bytes.c_str()) : std::string();
    }
    // A count whose records take at least minBytes each must fit in what
    // the stream has left.
    uint32_t count(uint32_t n, uint32_t minBytes)
    {
        // After an earlier failure the count just read means nothing; 0 keeps the caller's loop
        // from running.
        if (!ok()) return 0;
        int64_t left = bytesLeft(stream());
        // The product is taken in 64 bits because it can pass 32: 0x40000000 records of 5 bytes
        // are 5368709120 bytes, which would wrap to 1073741824 and might seem to fit.
        if (left < 0 || uint64_t(n) * minBytes > uint64_t(left)) {
            fail("a count larger than the file");
            return 0;
        }
        return n;
    }
};

void readIndex(FieldReader& in, std::vector<stIndexEntry>& index)
{
    // Five bytes is the least an entry takes: one for the name and four for the offset.
    uint32_t n = in.count(in.u32(), 5);
    for (uint32_t i = 0; i < n && in.ok(); ++i) {
        stIndexEntry e;
        e.name = in.dstring();
        e.offset = in.u32();
        index.push_back(e);
    }
}

void readGlobalCode(FieldReader& in, stGameDefinition& def, bool withExtras)
{
    // The number of units is stored ahead of the extras, but the units themselves come after them,
    // so this count is read here and used last.
    uint32_t units = in.count(in.u16(), 4);
    if (withExtras) {
        uint32_t extras = in.count(in.u16(), 2);
        for (uint32_t i = 0; i < extras && in.ok(); ++i) def.globalCodeExtras.push_back(in.vstring());
    }
    for (uint32_t i = 0; i < units && in.ok(); ++i) {
        stCodeUnit u;
        u.name = in.vstring();
        u.code = in.vstring();
        def.globalCode.push_back(u);
    }
}

void readGlobals(FieldReader& in, stGameDefinition& def)
{
    const uint32_t v = def.version;
    // Three bytes is the lower bound over all versions: a two-byte empty name and the type.
    uint32_t n = in.count(in.u16(), 3);
    for (uint32_t i = 0; i < n && in.ok(); ++i) {
        stGlobalVariable g;
        g.name = in.vstring();
        if (v >= 24) {
            g.type = in.u8();
            g.arraySize = in.u32();
            // This field is read and dropped; without the read the group would start four bytes
            // early.
            in.u32();
            g.group = in.vstring();
        } else if (v >= 2) {
            g.type = in.u8();
        } else {
            // Versions 0 and 1 store eight bytes here in place of a type; they are passed over and
            // the variable counts as a double.
            in.skip(8);
            g.type = 1;
        }
        def.globals.push_back(g);
    }
}

void readTimers(FieldReader& in, stGameDefinition& def, bool withDetails)
{
    // Four bytes fits the short form, an empty name and a u16 interval. The detailed form is
    // longer, so the bound holds for it too.
    uint32_t n = in.count(in.u16(), 4);
    for (uint32_t i = 0; i < n && in.ok(); ++i) {
        stTimerRecord t;
        t.name = in.vstring();
        if (withDetails) {
            t.interval = in.u32();
            t.minimum = in.u32();
            t.count = static_cast<int32_t>(in.u32());
            t.type = static_cast<uint8_t>(in.u32());
        } else {
            // The short form sets nothing else: minimum stays 0, count stays kTimerForever and
            // type stays 2.
            t.interval = in.u16();
        }
        def.timers.push_back(t);
    }
}

// The fields both layouts share, from the resolution to the channels.
void readScreenAndAudio(FieldReader& in, stGameProperties& p)
{
    p.width = in.u16();
    p.height = in.u16();
    p.fullScreen = in.u8();
    p.frameRate = in.u16();
    p.frequency = in.u16();
    p.stereo = in.u8();
    p.channels = in.u16();
    p.showMouse = in.u8();
}

void readGrid(FieldReader& in, stGameProperties& p)
{
    p.snapToGrid = in.u8();
    p.gridShown = in.u8();
    p.gridWidth = in.u16();
    p.gridHeight = in.u16();
}

void readProperties(FieldReader& in, uint32_t v, stGameProperties& p)
{
    readScreenAndAudio(in, p);
    // Fields newer than the definition take a fixed value and consume no bytes. Each version test
    // must match the stored layout exactly, since one wrong field shifts all that follow.
    p.suspendOnFocusLoss = v >= 27 ? in.u8() : 1;
    p.escapeEnds = v >= 36 ? in.u8() : 1;
    if (v >= 18) {
        uint32_t n = in.count(in.u16(), 4);
        for (uint32_t i = 0; i < n && in.ok(); ++i) {
            // Read into a variable first because C++ does not fix the order in which two reads in
            // one argument list would run, and the pair could come out swapped.
            uint16_t device = in.u16();
            p.deviceKeys.emplace_back(device, in.u16());
        }
    }
    readGrid(in, p);
    if (v >= 47) in.u32();
    if (v >= 25) {
        p.rootColour1 = in.u32();
        p.rootColour2 = in.u32();
        p.backgroundColour = in.u32();
    }
    p.viewMargin = v >= 28 ? static_cast<int32_t>(in.u32()) : 0;
    p.videoOption = v >= 29 ? in.u8() : 0;
    p.motionCompensation = v >= 42 ? in.u8() : 0;
    p.secondOption = v >= 32 ? in.u8() : 0;
    p.firstText = in.vstring();
    p.secondText = in.vstring();
    if (v >= 35) in.skip(16);
}

bool readOldObjects(FieldReader& in, bool (*reader)(SDL_RWops*, uint32_t), uint32_t v, const char* what)
{
    // The size of an object is known only to its reader, so the count is merely held to one byte
    // per object.
    uint32_t n = in.count(in.u16(), 1);
    if (n > 0 && !reader) return in.fail(what);
    for (uint32_t i = 0; i < n && in.ok(); ++i)
        if (!reader(in.stream(), v)) return in.fail(what);
    return in.ok();
}

// All action tables: u16 count, the tables, one ignored byte; a reader set
// takes the whole list. Without one only the empty list reads.
bool readOldActionTables(FieldReader& in, bool (*reader)(SDL_RWops*))
{
    if (reader) return reader(in.stream()) || in.fail("action tables");
    if (in.u16() != 0) return in.fail("action tables");
    in.u8();
    return in.ok();
}

void readOldLayout(FieldReader& in, stGameDefinition& def)
{
    const uint32_t v = def.version;
    const auto& loaders = oldDefinitionLoaders;
    if (!readOldObjects(in, loaders.path, v, "paths")) return;
    if (!readOldObjects(in, loaders.script, v, "scripts")) return;
    readGlobals(in, def);
    // The action tables' reader works on the raw stream and would not notice that a global failed
    // to read. The other lists need no such test, as count() gives 0 after a failure and ok() then
    // ends the layout.
    if (!in.ok()) return;
    if (!readOldActionTables(in, loaders.actionTables)) return;
    readTimers(in, def, false);
    if (!readOldObjects(in, loaders.actor, v, "actors")) return;
    stGameProperties& p = def.properties;
    readScreenAndAudio(in, p);
    readGrid(in, p);
    if (v >= 5) {
        p.firstText = in.vstring();
        p.secondText = in.vstring();
    }
    in.u8();
    p.viewMargin = 0;
}

void readNewLayout(FieldReader& in, stGameDefinition& def)
{
    const uint32_t v = def.version;
    def.keepNames = v >= 38 ? in.u8() : 0;
    // The four indexes have the same form and nothing in the stream tells them apart, so their
    // order here is what assigns them.
    readIndex(in, def.actions);
    readIndex(in, def.paths);
    readIndex(in, def.scripts);
    readIndex(in, def.actors);
    if (v >= 12) {
        uint32_t n = in.count(in.u16(), 3);
        for (uint32_t i = 0; i < n && in.ok(); ++i) {
            stUserVariable u;
            u.name = in.rawName(in.u16());
            u.type = in.u8();
            def.userVariables.push_back(u);
        }
    }
    // A region takes at least 21 bytes: four u32 of position and size, the start byte and the u32
    // number of clone names.
    uint32_t regions = in.count(in.u32(), 21);
    for (uint32_t i = 0; i < regions && in.ok(); ++i) {
        stRegionRecord r;
        r.x = static_cast<int32_t>(in.u32());
        r.y = static_cast<int32_t>(in.u32());
        r.width = static_cast<int32_t>(in.u32());
        r.height = static_cast<int32_t>(in.u32());
        r.startRegion = in.u8();
        uint32_t clones = in.count(in.u32(), 1);
        for (uint32_t k = 0; k < clones && in.ok(); ++k) r.cloneNames.push_back(in.dstring());
        def.regions.push_back(r);
    }
    // Global code changes its place with the version: 13 to 21 store it here, 22 and later after
    // the global variables, and from 34 on it also carries the extras. Versions 9 to 12 have none.
    if (v >= 13 && v <= 21) readGlobalCode(in, def, false);
    if (v >= 39) {
        // This list has no count; it runs until the end key. Testing ok() before the key keeps a
        // stream that ends here from adding an empty animation.
        while (in.ok()) {
            stSharedAnimation a;
            a.key = in.vstring();
            if (!in.ok() || a.key == "vek_E N D") break;
            a.name = in.vstring();
            a.secondName = in.vstring();
            for (uint16_t& p : a.params) p = in.u16();
            a.frameRate = in.u16();
            // Kept by name: a name listed again replaces the earlier one.
            auto same = std::find_if(def.sharedAnimations.begin(), def.sharedAnimations.end(),
                                     [&](const stSharedAnimation& s) { return s.key == a.key; });
            // Replacing in place keeps the first position: the keys a, b, a leave two entries,
            // with the data of the third in front.
            if (same != def.sharedAnimations.end())
                *same = a;
            else
                def.sharedAnimations.push_back(a);
        }
    }
    readGlobals(in, def);
    if (v >= 22) readGlobalCode(in, def, v > 33);
    readTimers(in, def, v >= 11);
    if (v >= 21) def.rootDepth = static_cast<int32_t>(in.u32());
    if (v >= 40) in.vstring();
    readProperties(in, v, def.properties);
}

}  // namespace

DefinitionRead readGameDefinition(SDL_RWops* stream, stGameDefinition& out)
{
    // Clears what an earlier read left, since the lists below are only appended to.
    out = stGameDefinition();
    FieldReader in(stream);
    out.version = in.u32();
    if (!in.ok()) return DefinitionRead::Failed;
    // These globals are set before any string is read and stay set after the return, even when the
    // version is refused. Version 15 stores data strings unscrambled, version 16 scrambles them.
    gameDataVersion = static_cast<int32_t>(out.version);
    dataStringsStored = out.version > 14;
    scrambledStrings = out.version > 15;
    if (out.version > kNewestDefinitionVersion) return DefinitionRead::TooNew;
    // The old layout has no tool version; its objects follow the version directly.
    if (out.version <= 8) {
        readOldLayout(in, out);
        return in.ok() ? DefinitionRead::Loaded : DefinitionRead::Failed;
    }
    out.toolVersion = in.u32();
    if (!in.ok()) return DefinitionRead::Failed;
    // Only the two version numbers are filled in when the tool is refused.
    if (out.toolVersion >= kFirstRefusedToolVersion) return DefinitionRead::ToolTooNew;
    readNewLayout(in, out);
    return in.ok() ? DefinitionRead::Loaded : DefinitionRead::Failed;
}
