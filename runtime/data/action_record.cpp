/*
 * Fills a 672-byte action record from a stream, packed or raw, and words its event for display.
 * Loading starts from a cleared image, copies the stored bytes over it, converts the fields of old
 * versions and only then remakes the two kept texts, which would otherwise lag behind the image.
 * The other text accessors decode the image on each call, so they need no such refresh.
 */
#include "runtime/data/action_record.h"
#include "core/compression.h"
#include "platform/keys.h"
#include "core/le_read.h"
#include <cstring>
#include <vector>

namespace {

constexpr size_t kModeOffset = 604;
constexpr uint8_t kRunAtOnce = 2;

// Reads and drops n bytes, so that the next record starts where it should.
bool skipBytes(SDL_RWops* stream, size_t n)
{
    uint8_t scratch[256];
    while (n > 0) {
        size_t chunk = n < sizeof scratch ? n : sizeof scratch;
        if (!readBytes(stream, scratch, chunk)) return false;
        n -= chunk;
    }
    return true;
}

const char* sideText(int8_t side)
{
    static const char* const sides[] = {"Any Side",   "Top Side",           "Bottom Side",       "Left Side",
                                        "Right Side", "Top or Bottom Side", "Left or Right Side"};
    // Sides outside 1 to 6, negative ones included, read as "Any Side", so the index never leaves
    // the table.
    return side >= 1 && side <= 6 ? sides[side] : sides[0];
}

const char* buttonText(uint8_t button)
{
    switch (button) {
    case 1: return "Left";
    case 2: return "Middle";
    case 3: return "Right";
    default: return "";
    }
}

vekString withDetail(const char* what, vekString detail)
{
    return vekString(what) + " (" + detail + ")";
}

}  // namespace

void stAction::Clear()
{
    std::memset(image, 0, sizeof image);
    // Zeroing alone would leave mode 0; a raw record that ends before offset 604 keeps this value.
    image[kModeOffset] = kRunAtOnce;
    KeepTexts();
}

void stAction::KeepTexts()
{
    targetName = Text(2, 32);
    parameterName = Text(72, 32);
}

double stAction::F64(size_t at) const
{
    // The high half is widened to 64 bits before the shift; the copy then reinterprets the bits
    // without an aliasing cast.
    uint64_t bits = uint64_t(U32(at)) | uint64_t(U32(at + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

vekString stAction::Text(size_t at, size_t width) const
{
    return vekString(reinterpret_cast<const char*>(image + at), static_cast<int>(width));
}

int stAction::KeySetCount() const
{
    // The bound is tested before the read, so twelve nonzero keys give 12 and never touch a
    // thirteenth.
    int n = 0;
    while (n < kKeySetSize && KeySetAt(n) != 0) ++n;
    return n;
}

void stAction::SetEventName(uint32_t event, const char* name)
{
    image[36] = uint8_t(event);
    image[37] = uint8_t(event >> 8);
    image[38] = uint8_t(event >> 16);
    image[39] = uint8_t(event >> 24);
    std::memset(image + 40, 0, 32);
    // A name of 32 or more characters fills the field with no terminator; a shorter one is ended
    // by the zeros above.
    std::memcpy(image + 40, name, strnlen(name, 32));
}

void stAction::ApplyOldConversions(int32_t version)
{
    // Copies the low 16 bits of the key at 40 into the first key-set entry, so KeySetAt(0) answers
    // for old records too.
    if (version < 33 && Event() == EVENT_KEY_DOWN) {
        image[46] = image[40];
        image[47] = image[41];
    }
    // Clears the upper half of TimerMilliseconds, so bytes 10 27 01 00 (hex) at 104 give 10000
    // rather than 75536.
    if (version < 48 && Type() == ACTION_CREATE_TIMER) image[106] = image[107] = 0;
    if (image[638] > kMaxWaitFrames) image[638] = kMaxWaitFrames;
}

RecordRead stAction::Load(stAction& record, SDL_RWops* stream, uint16_t storedSize, int32_t version)
{
    record.Clear();
    uint16_t packedLength = 0;
    // Below version 17 no length is read; packedLength stays 0 and the raw branch runs.
    if (version >= 17 && !readU16(stream, packedLength)) return RecordRead::Truncated;
    if (packedLength != 0) {
        std::vector<uint8_t> packed(packedLength);
        if (!readBytes(stream, packed.data(), packed.size())) return RecordRead::Truncated;
        // Decoded into a cleared buffer: a failed decode leaves no half
        // record behind.
        uint8_t decoded[kActionRecordSize] = {};
        Compression unpacker(version);
        // The packed bytes are already consumed here, so after Unreadable the stream stands past
        // them and the caller can go on.
        if (!unpacker.Decompress(kActionRecordSize, true, packedLength, packed.data(), decoded))
            return RecordRead::Unreadable;
        std::memcpy(record.image, decoded, sizeof decoded);
    } else {
        // A storedSize of 700 reads 672 bytes and skips 28; one of 600 leaves bytes 600 to 671 as
        // Clear set them.
        const size_t inRecord = storedSize < kActionRecordSize ? storedSize : kActionRecordSize;
        if (!readBytes(stream, record.image, inRecord) || !skipBytes(stream, storedSize - inRecord))
            return RecordRead::Truncated;
    }
    record.ApplyOldConversions(version);
    record.KeepTexts();
    return RecordRead::Loaded;
}

vekString stAction::Describe(const stAction* record)
{
    if (!record) return vekString("");
    switch (record->Event()) {
    case EVENT_KEY_DOWN: return withDetail("Key Down", vekGetKeyName(int(record->Key())));
    case EVENT_KEY_UP: return withDetail("Key Up", vekGetKeyName(int(record->Key())));
    case EVENT_COLLISION:
        return vekString("Collision (") + sideText(record->CollisionSide()) + " of " + record->EventName() + ")";
    case EVENT_COLLISION_FINISH: return withDetail("Collision Finish", record->EventName());
    case EVENT_ACTIVATION: return withDetail("Activation Event", record->EventName());
    case EVENT_TIMER: return withDetail("Timer", record->EventName());
    case EVENT_ANIMATION_FINISH: return withDetail("Animation Finish", record->EventName());
    case EVENT_PATH_FINISH: return withDetail("Path Finish", record->EventName());
    case EVENT_DRAW_ACTOR: return vekString("Draw Actor");
    case EVENT_CREATE_ACTOR: return vekString("Create Actor");
    case EVENT_DESTROY_ACTOR: return vekString("Destroy Actor");
    case EVENT_OUT_OF_VISION: return vekString("Out of Vision");
    case EVENT_MOUSE_ENTER: return vekString("Mouse Enter");
    case EVENT_MOUSE_LEAVE: return vekString("Mouse Leave");
    case EVENT_MOVE_FINISH: return vekString("Move Finish");
    case EVENT_MOUSE_BUTTON_DOWN: return withDetail("Mouse Button Down", buttonText(record->Button()));
    case EVENT_MOUSE_BUTTON_UP: return withDetail("Mouse Button Up", buttonText(record->Button()));
    default: return vekString("");
    }
}
