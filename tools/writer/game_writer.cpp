/*
 * Writes the layers of a game file for a chosen era: the resource container, the game definition,
 * and the whole file with embedded files and a trailer. Era turns its two version numbers into
 * string codecs, and the writers consult these and the definition version for each field that
 * differs between eras. Sizes and positions not known in advance are written as 0 and patched
 * later. The container stores positions counted from the start of the file, so it has to be built
 * with the offset at which buildGameFile will place it.
 */
#include "tools/writer/game_writer.h"
#include "tools/writer/arith_encoder.h"
#include "tools/writer/pack.h"
#include "core/reader_settings.h"
#include <cstdio>
#include <stdexcept>

namespace testdata {

namespace {

// Either number alone can raise the layout: version 24 with minor 3 gives Wide, version 28 with
// minor 0 gives FormByte. The newer form is tested first because its conditions overlap with those
// of the older one.
StringCodec::Layout layoutFor(uint32_t version, int minor)
{
    if (version >= 28 || minor >= 4) return StringCodec::FormByte;
    if (version >= 26 || minor >= 3) return StringCodec::Wide;
    return StringCodec::Narrow;
}

}  // namespace

// Maps "2.1.2" to 2 up to "2.1.5" to 5; every other version string gives 0, which layoutFor treats
// as the oldest.
int Era::minor() const
{
    static const char* const versions[] = {"2.1.2", "2.1.3", "2.1.4", "2.1.5"};
    for (int i = 0; i < 4; ++i)
        if (containerVersion == versions[i]) return i + 2;
    return 0;
}

StringCodec Era::indexCodec() const
{
    StringCodec c;
    bool old = containerVersion == "2.0.2" || containerVersion == "2.0.4";
    c.stored = !old;
    // The range starts one version earlier than minor() does: "2.1.1" is scrambled, yet its minor
    // is 0 and its layout Narrow.
    c.scrambled = containerVersion.size() == 5 && containerVersion.compare(0, 4, "2.1.") == 0 &&
                  containerVersion[4] >= '1' && containerVersion[4] <= '5';
    // The container's index does not depend on the definition version, so 0 is passed and the
    // minor version decides alone.
    c.layout = layoutFor(0, minor());
    return c;
}

StringCodec Era::vstringCodec() const
{
    StringCodec c;
    c.stored = true;
    c.scrambled = definitionVersion > 15;
    c.layout = layoutFor(definitionVersion, minor());
    return c;
}

// Differs from vstringCodec only in when the stored form begins. Version 15 is the step between:
// its record strings are stored with a count but not yet scrambled.
StringCodec Era::recordCodec() const
{
    StringCodec c = vstringCodec();
    c.stored = definitionVersion > 14;
    return c;
}

// Sets shared global state, which stays in force until it is set again. The limits 14 and 15
// repeat those of recordCodec and vstringCodec and have to change together with them.
void enterDefinitionSettings(const Era& era)
{
    gameDataVersion = static_cast<int32_t>(era.definitionVersion);
    dataFileMinorVersion = era.minor();
    dataStringsStored = era.definitionVersion > 14;
    scrambledStrings = era.definitionVersion > 15;
}

// Picks the packer by definition version: 20 and later NRV2B, 19 LZO1X, older ones the arithmetic
// coder.
std::vector<uint8_t> packForVersion(uint32_t definitionVersion, const std::vector<uint8_t>& plain)
{
    Bytes packed;
    if (definitionVersion >= 20)
        packed = ::packNrv2b(plain);
    else if (definitionVersion == 19)
        packed = packLzo1x(plain);
    else if (auto encoded = arithmeticEncode(plain.data(), plain.size()))
        packed = *encoded;
    // An input the arithmetic coder cannot express leaves packed empty, and it is reported here
    // rather than stored as a record without data.
    if (packed.empty() && !plain.empty()) throw std::runtime_error("packing failed");
    return packed;
}

// ---- resource container ----

std::vector<uint8_t> textDataBody(const Era& era, const std::string& name, uint32_t id, const std::string& text)
{
    ByteWriter w;
    w.dstring(name, era.recordCodec());
    w.u32(id);
    w.dstring(text, era.recordCodec());
    return w.bytes;
}

std::vector<uint8_t> binaryDataBody(const Era& era, const std::string& name, uint32_t id,
                                    const std::vector<uint8_t>& data)
{
    ByteWriter w;
    w.dstring(name, era.recordCodec());
    w.u32(id);
    w.u32(static_cast<uint32_t>(data.size()));
    w.raw(data);
    return w.bytes;
}

void ContainerWriter::addTextData(const std::string& name, uint32_t id, const std::string& text, bool pack)
{
    add({name, 7, textDataBody(era, name, id, text), pack});
}

void ContainerWriter::addBinaryData(const std::string& name, uint32_t id, const std::vector<uint8_t>& data, bool pack)
{
    add({name, 8, binaryDataBody(era, name, id, data), pack});
}

// Writes the head, then the index with empty position slots, then the records, filling each slot
// once its record's place is known. `start` is the offset of the container within the final file
// and is added to every position.
std::vector<uint8_t> ContainerWriter::build(uint32_t start) const
{
    ByteWriter w;
    // Takes exactly four characters, so magic must hold at least that many.
    w.raw(magic.data(), 4);
    w.raw(era.containerVersion.data(), era.containerVersion.size());
    w.u8(0);
    w.u32(0x11111111);
    w.u32(0x22222222);
    w.u32(0x33333333);
    // With another magic the result is the head alone, without index or records.
    if (magic != "VEKI") return w.bytes;

    const size_t dataEndAt = w.size();
    w.u32(0);
    w.u32(static_cast<uint32_t>(records.size() + aliases.size()));
    std::vector<size_t> slots;
    for (const auto& r : records) {
        w.dstring(r.indexName, era.indexCodec());
        // Remembers where the position field lies, since names vary in length and the place could
        // not be computed later.
        slots.push_back(w.size());
        w.u32(0);
    }
    std::vector<size_t> aliasSlots;
    for (const auto& a : aliases) {
        w.dstring(a.first, era.indexCodec());
        aliasSlots.push_back(w.size());
        w.u32(0);
    }
    std::vector<uint32_t> positions;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        positions.push_back(start + static_cast<uint32_t>(w.size()));
        w.patchU32(slots[i], positions.back());
        std::vector<uint8_t> stored = r.pack ? packForVersion(era.definitionVersion, r.body) : r.body;
        // Packed data that happens to be as long as the original would be taken for plain, so the
        // plain bytes are stored. A longer packed result is kept, as its size still differs.
        if (r.pack && stored.size() == r.body.size()) stored = r.body;  // equal sizes mean plain
        w.u32(r.type);
        w.u32(static_cast<uint32_t>(stored.size()));
        w.u32(static_cast<uint32_t>(r.body.size()));
        w.raw(stored);
    }
    // An alias holds the index of a record and shares its position; at() throws when there is no
    // such record.
    for (size_t i = 0; i < aliases.size(); ++i) w.patchU32(aliasSlots[i], positions.at(aliases[i].second));
    w.u32(1);
    w.u32(0);
    w.u32(0);
    // Patched last, so that the end position also covers the three closing words.
    w.patchU32(dataEndAt, start + static_cast<uint32_t>(w.size()));
    return w.bytes;
}

// ---- game definition ----

namespace {

// Every offset takes four bytes whatever its value, which definitionWith relies on when it
// measures the definition before setting the offsets.
void writeIndex(ByteWriter& w, const Era& era, const std::vector<IndexEntry>& index)
{
    w.u32(static_cast<uint32_t>(index.size()));
    for (const auto& e : index) {
        w.dstring(e.name, era.recordCodec());
        w.u32(e.offset);
    }
}

// With extras, both counts come first, then the extra strings, then the name and code pairs.
void writeCode(ByteWriter& w, const Era& era, const GameDefinitionDef& def, bool withExtras)
{
    const StringCodec vs = era.vstringCodec();
    w.u16(static_cast<uint32_t>(def.globalCode.size()));
    if (withExtras) {
        w.u16(static_cast<uint32_t>(def.globalCodeExtras.size()));
        for (const auto& e : def.globalCodeExtras) w.vstring(e, vs);
    }
    for (const auto& u : def.globalCode) {
        w.vstring(u.name, vs);
        w.vstring(u.code, vs);
    }
}

// The order of the fields is the format. The version limits do not rise from top to bottom: the
// field added in 42 lies between those of 29 and 32, so a new field belongs at its place in the
// stream and not at the end.
void writeProperties(ByteWriter& w, const Era& era, const PropertiesDef& p)
{
    const uint32_t v = era.definitionVersion;
    const StringCodec vs = era.vstringCodec();
    w.u16(p.width);
    w.u16(p.height);
    w.u8(p.fullScreen);
    w.u16(p.frameRate);
    w.u16(p.frequency);
    w.u8(p.stereo);
    w.u16(p.channels);
    w.u8(p.showMouse);
    if (v >= 27) w.u8(p.suspendOnFocusLoss);
    if (v >= 36) w.u8(p.escapeEnds);
    if (v >= 18) {
        w.u16(static_cast<uint32_t>(p.deviceKeys.size()));
        for (const auto& k : p.deviceKeys) {
            w.u16(k.first);
            w.u16(k.second);
        }
    }
    w.u8(p.snapToGrid);
    w.u8(p.gridShown);
    w.u16(p.gridWidth);
    w.u16(p.gridHeight);
    if (v >= 47) w.u32(0xDEADBEEF);
    if (v >= 25) {
        w.u32(p.rootColour1);
        w.u32(p.rootColour2);
        w.u32(p.backgroundColour);
    }
    if (v >= 28) w.u32(p.viewMargin);
    if (v >= 29) w.u8(p.videoOption);
    if (v >= 42) w.u8(p.motionCompensation);
    if (v >= 32) w.u8(p.secondOption);
    w.vstring(p.firstText, vs);
    w.vstring(p.secondText, vs);
    if (v >= 35) w.zeros(16);
}

// The bytes after each name come in three forms: type, array size, a zero word and the group from
// version 24; the type alone from 2 to 23; eight zero bytes before that.
void writeGlobals(ByteWriter& w, const Era& era, const GameDefinitionDef& def)
{
    const uint32_t v = era.definitionVersion;
    const StringCodec vs = era.vstringCodec();
    w.u16(static_cast<uint32_t>(def.globals.size()));
    for (const auto& g : def.globals) {
        w.vstring(g.name, vs);
        if (v >= 24) {
            w.u8(g.type);
            w.u32(g.arraySize);
            w.u32(0);
            w.vstring(g.group, vs);
        } else if (v >= 2) {
            w.u8(g.type);
        } else {
            w.zeros(8);
        }
    }
}

// Versions up to 8 have no index: finished records are copied in place, each list behind a 16-bit
// count. The action tables are the exception, as no count is written for them here and
// oldActionTables goes in as it is. The properties come last and include the two texts only from
// version 5 on.
void writeOldDefinition(ByteWriter& w, const Era& era, const GameDefinitionDef& def)
{
    const uint32_t v = era.definitionVersion;
    const StringCodec vs = era.vstringCodec();
    const PropertiesDef& p = def.properties;
    w.u16(static_cast<uint32_t>(def.oldPaths.size()));
    for (const auto& path : def.oldPaths) w.raw(path);
    w.u16(static_cast<uint32_t>(def.oldScripts.size()));
    for (const auto& script : def.oldScripts) w.raw(script);
    writeGlobals(w, era, def);
    w.raw(def.oldActionTables);
    w.u16(static_cast<uint32_t>(def.timers.size()));
    for (const auto& t : def.timers) {
        w.vstring(t.name, vs);
        w.u16(t.interval);
    }
    w.u16(static_cast<uint32_t>(def.oldActors.size()));
    for (const auto& actor : def.oldActors) w.raw(actor);
    w.u16(p.width);
    w.u16(p.height);
    w.u8(p.fullScreen);
    w.u16(p.frameRate);
    w.u16(p.frequency);
    w.u8(p.stereo);
    w.u16(p.channels);
    w.u8(p.showMouse);
    w.u8(p.snapToGrid);
    w.u8(p.gridShown);
    w.u16(p.gridWidth);
    w.u16(p.gridHeight);
    if (v >= 5) {
        w.vstring(p.firstText, vs);
        w.vstring(p.secondText, vs);
    }
    w.u8(0);
}

}  // namespace

// Writes the sections in the one order the format has, leaving out those the version does not
// know. Versions up to 8 take a separate path and use the old record lists instead of the indexes.
std::vector<uint8_t> writeDefinition(const Era& era, const GameDefinitionDef& def)
{
    ByteWriter w;
    const uint32_t v = era.definitionVersion;
    const StringCodec vs = era.vstringCodec();
    w.u32(v);
    if (v <= 8) {
        writeOldDefinition(w, era, def);
        return w.bytes;
    }
    w.u32(def.toolVersion);
    if (v >= 38) w.u8(def.keepNames);
    writeIndex(w, era, def.actions);
    writeIndex(w, era, def.paths);
    writeIndex(w, era, def.scripts);
    writeIndex(w, era, def.actors);
    if (v >= 12) {
        w.u16(static_cast<uint32_t>(def.userVars.size()));
        for (const auto& u : def.userVars) {
            // The length counts the closing NUL, so "abc" is stored with 4. These names are plain
            // bytes in every version and pass through no codec.
            w.u16(static_cast<uint32_t>(u.name.size() + 1));
            w.raw(u.name.data(), u.name.size());
            w.u8(0);
            w.u8(u.type);
        }
    }
    w.u32(static_cast<uint32_t>(def.regions.size()));
    for (const auto& r : def.regions) {
        w.s32(r.x);
        w.s32(r.y);
        w.s32(r.width);
        w.s32(r.height);
        w.u8(r.startRegion);
        w.u32(static_cast<uint32_t>(r.cloneNames.size()));
        for (const auto& c : r.cloneNames) w.dstring(c, era.recordCodec());
    }
    // The global code changes place: versions 13 to 21 have it before the globals, 22 and later
    // after them, and from 34 on with the extra strings. The two conditions exclude each other, so
    // it is written at most once.
    if (v >= 13 && v <= 21) writeCode(w, era, def, false);
    if (v >= 39) {
        for (const auto& a : def.sharedAnimations) {
            w.vstring(a.key, vs);
            w.vstring(a.name, vs);
            w.vstring(a.secondName, vs);
            for (uint16_t p : a.params) w.u16(p);
            w.u16(a.frameRate);
        }
        // The list has no count and ends at this string, so no animation may use it as its key.
        w.vstring("vek_E N D", vs);
    }
    writeGlobals(w, era, def);
    if (v >= 22) writeCode(w, era, def, v > 33);
    w.u16(static_cast<uint32_t>(def.timers.size()));
    for (const auto& t : def.timers) {
        w.vstring(t.name, vs);
        // Versions 9 and 10 keep only a 16-bit interval; later ones store four 32-bit fields.
        if (v >= 11) {
            w.u32(t.interval);
            w.u32(t.minimum);
            w.u32(t.count);
            w.u32(t.type);
        } else {
            w.u16(t.interval);
        }
    }
    if (v >= 21) w.s32(def.rootDepth);
    if (v >= 40) w.vstring(def.droppedText, vs);
    writeProperties(w, era, def.properties);
    return w.bytes;
}

// ---- embedded files, trailer, whole game file ----

std::vector<uint8_t> soundEntry(uint32_t definitionVersion, const std::vector<uint8_t>& sound, bool pack)
{
    std::vector<uint8_t> stored = pack ? packForVersion(definitionVersion, sound) : sound;
    // Packing that saves nothing is dropped. With 100 bytes packed to 104, the plain 100 are
    // stored and both sizes in the record are equal.
    if (stored.size() >= sound.size()) stored = sound;
    return packedSoundRecord(static_cast<uint32_t>(sound.size()), stored);
}

// Joins prefix, container, definition, file contents, file table, trailer and junk in that order.
// The container's positions are copied as they are, so it must have been built with the prefix
// size as its start.
std::vector<uint8_t> buildGameFile(const Era& era, const GameFileDef& game)
{
    ByteWriter w;
    w.raw(game.prefix);
    const uint32_t containerStart = static_cast<uint32_t>(w.size());
    w.raw(game.container);
    w.raw(game.definition);
    const uint32_t filesBase = static_cast<uint32_t>(w.size());
    std::vector<uint32_t> offsets;
    for (const auto& f : game.files) {
        // Relative to filesBase, unlike the trailer's positions: files of 10 and 5 bytes get the
        // offsets 0 and 10.
        offsets.push_back(static_cast<uint32_t>(w.size()) - filesBase);
        w.raw(f.content);
    }
    const uint32_t table = static_cast<uint32_t>(w.size());
    w.u32(static_cast<uint32_t>(game.files.size()));
    for (size_t i = 0; i < game.files.size(); ++i) {
        w.dstring(game.files[i].name, era.recordCodec());
        w.u32(offsets[i]);
        w.u32(static_cast<uint32_t>(game.files[i].content.size()));
    }
    // The trailer is 16 bytes: three positions counted from the start of the file, then the mark.
    // Junk may follow, so the mark need not be the last thing in the file.
    w.u32(containerStart);
    w.u32(filesBase);
    w.u32(table);
    w.raw("VEKX", 4);
    w.raw(game.junk);
    return w.bytes;
}

std::vector<uint8_t> buildGame(const Era& era, const ContainerWriter& container, const GameDefinitionDef& def,
                               const std::vector<EmbeddedFile>& files, size_t prefixBytes)
{
    GameFileDef g;
    g.prefix.assign(prefixBytes, 0xCC);
    // The same number sizes the prefix and shifts the container's positions, which keeps the two
    // in step.
    g.container = container.build(static_cast<uint32_t>(prefixBytes));
    g.definition = writeDefinition(era, def);
    g.files = files;
    return buildGameFile(era, g);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is called first so that the file is closed even after a short write. Its result
    // counts too, because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace testdata
