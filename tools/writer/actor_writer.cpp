/*
 * Serialises an actor definition into the byte stream of one stored record. Fields carry no tags,
 * so their order and the version tests alone tell a reader what comes next: one field too many or
 * too few shifts all that follow. Type, flags and counts are written before the parts that depend
 * on them, and animations and canvas pixels go through helpers that append to the same writer.
 */
#include "tools/writer/actor_writer.h"

namespace testdata {

namespace {

// Writes one of three layouts: a sequence with its frame list, a bare name from version 39 on, or
// the older full description with image and parameters.
void writeAnimation(ByteWriter& w, const Era& era, const AnimationEntryDef& a)
{
    const uint32_t v = era.definitionVersion;
    const StringCodec codec = era.vstringCodec();
    if (v >= 3) w.u8(a.kind);
    if (a.kind != 0) {
        w.vstring(a.name, codec);
        w.vstring(a.sequenceName, codec);
        w.u16(uint32_t(a.frames.size()));
        for (uint16_t f : a.frames) w.u16(f);
        if (v >= 8) w.u16(a.frameRate);
        return;
    }
    if (v >= 39) {
        w.vstring(a.name, codec);
        return;
    }
    w.vstring(a.name, codec);
    w.vstring(a.image, codec);
    for (uint16_t p : a.params) w.u16(p);
    if (v >= 8) w.u16(a.frameRate);
}

void writeCanvasPixels(ByteWriter& w, const Era& era, const ActorDef& actor)
{
    std::vector<uint8_t> pixels = actor.pixels;
    // A 112 x 56 canvas without pixels gets 25088 zero bytes. Pixels that are given go out as they
    // are, so the caller must match them to width and height.
    if (pixels.empty()) pixels.assign(size_t(actor.width) * actor.height * 4, 0);
    const std::vector<uint8_t> packed = packForVersion(era.definitionVersion, pixels);
    w.u32(1);  // with alpha
    w.u32(actor.width);
    w.u32(actor.height);
    w.u32(uint32_t(packed.size()));
    w.raw(packed);
}

}  // namespace

std::vector<uint8_t> writeActorRecord(const Era& era, const ActorDef& a)
{
    const uint32_t v = era.definitionVersion;
    const StringCodec codec = era.vstringCodec();
    ByteWriter w;
    w.vstring(a.name, codec);
    w.vstring(a.parent, codec);
    if (v > 13) {
        w.u16(a.type);
        // Only these types store a size; for others width and height are left out of the record.
        if (a.type == 1 || a.type == 4 || a.type == 5) {
            w.u32(a.width);
            w.u32(a.height);
        }
        if (a.type == 1 && v > 21) writeCanvasPixels(w, era, a);
    }
    w.u16(uint32_t(a.animations.size()));
    for (const AnimationEntryDef& anim : a.animations) writeAnimation(w, era, anim);
    // An actor without animations has no initial one, not even an empty string.
    if (!a.animations.empty()) w.vstring(a.initialAnimation, codec);
    w.u8(a.xPathDirection);
    w.u8(a.yPathDirection);
    w.s32(a.x);
    w.s32(a.y);
    w.u8(0);
    w.u8(a.forward);
    w.u8(a.createdAtStart);
    w.vstring(a.cursor.image, codec);
    w.u16(a.cursor.framesAcross);
    w.u16(a.cursor.framesDown);
    w.u16(a.cursor.hotSpotX);
    w.u16(a.cursor.hotSpotY);
    w.u8(a.cursor.animate);
    w.u8(0);
    w.vstring(a.xPath, codec);
    w.vstring(a.yPath, codec);
    w.u8(a.hasText ? 1 : 0);
    if (a.hasText) {
        const TextDef& t = a.text;
        w.vstring(t.text, codec);
        w.vstring(t.font, codec);
        w.u16(t.firstChar);
        w.u16(t.charCount);
        // Fixed text adds one byte here, editable text 16: four flag bytes and three colours.
        if (v > 30) {
            w.u8(t.editable);
            if (t.editable) {
                w.u8(t.bordered);
                w.u8(t.plate);
                w.u8(t.takesFocus);
                w.u32(t.borderColour);
                w.u32(t.cursorColour);
                w.u32(t.plateColour);
            }
        }
    }
    w.u32(a.depth);
    w.u8(a.opacity);
    if (v > 42) w.u32(a.colour);
    w.u8(a.hasTiles ? 1 : 0);
    if (a.hasTiles) {
        const TileDef& t = a.tiles;
        w.vstring(t.name, codec);
        for (uint32_t p : t.params) w.u32(p);
        // An override changes the count but not the list: two images with an override of 5 store
        // the count 5 and two names. Zero means no override.
        w.u32(t.imageCountOverride ? t.imageCountOverride : uint32_t(t.images.size()));
        for (const std::string& image : t.images) w.vstring(image, codec);
        w.u32(t.elementCountOverride ? t.elementCountOverride : uint32_t(t.elements.size()));
        for (const TileDef::Element& e : t.elements) {
            w.u32(e.key);
            w.u16(e.image);
            w.u8(e.frame);
            w.s32(e.x);
            w.s32(e.y);
        }
        w.u8(0);
    }
    // Each field has its own first version: version 8 writes the first two of these four, version
    // 10 the first three, version 23 all.
    if (v > 5) w.u8(a.infinite);
    if (v > 6) w.u32(a.cloneIndex);
    if (v > 9) w.u32(a.expectedSenders);
    if (v > 22) w.u8(a.storedFlag);
    w.u8(0);
    return w.bytes;
}

ActorDef screenView(int width, int height)
{
    ActorDef view;
    view.name = "view";
    view.type = 3;
    view.width = uint32_t(width);
    view.height = uint32_t(height);
    // Puts the corner half a screen up and left of the origin: 480 x 360 gives -240, -180. Odd
    // sizes round towards zero.
    view.x = -width / 2;
    view.y = -height / 2;
    return view;
}

}  // namespace testdata
