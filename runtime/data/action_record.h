// stAction: one action record, the action that an author attached to one
// event of an actor.
//
// The record keeps the 672-byte image the game data stores, read only
// through the accessors below: every text field is bounded by its width
// (a full field has no terminator), and every integer and double is read
// little-endian byte by byte. The run-time fields (the table's chain, the
// compiled script, the event serial) live beside the image, never in it:
// the image's own slots for them are 32 bits wide and 596 is also
// CreateActor's x.
#pragma once
#include "core/string.h"
#include <SDL.h>
#include <cstddef>
#include <cstdint>

class Script;

constexpr size_t kActionRecordSize = 672;

// Event numbers, as stored at offset 36. 5 and 13 are valid numbers that no
// table keeps.
enum : uint32_t {
    EVENT_DRAW_ACTOR = 0,
    EVENT_ANIMATION_FINISH = 1,
    EVENT_PATH_FINISH = 2,
    EVENT_MOUSE_ENTER = 3,
    EVENT_MOUSE_LEAVE = 4,
    EVENT_CREATE_ACTOR = 6,
    EVENT_COLLISION = 7,
    EVENT_TIMER = 8,
    EVENT_KEY_DOWN = 9,
    EVENT_KEY_UP = 10,
    EVENT_MOUSE_BUTTON_DOWN = 11,
    EVENT_MOUSE_BUTTON_UP = 12,
    EVENT_DESTROY_ACTOR = 39,
    EVENT_OUT_OF_VISION = 40,
    EVENT_ACTIVATION = 43,
    EVENT_COLLISION_FINISH = 45,
    EVENT_MOVE_FINISH = 46,
};

// Action types, as stored at offset 0. Other values do nothing when run.
enum : uint16_t {
    ACTION_CHANGE_ANIMATION = 14,
    ACTION_CHANGE_ANIMATION_DIRECTION = 15,
    ACTION_CHANGE_PATH = 16,
    ACTION_COLLISION_STATE = 17,
    ACTION_CHANGE_TRANSPARENCY = 19,
    ACTION_CHANGE_PARENT = 20,
    ACTION_CHANGE_CURSOR = 23,
    ACTION_CREATE_TIMER = 24,
    ACTION_DESTROY_TIMER = 25,
    ACTION_DESTROY_ACTOR = 26,
    ACTION_CREATE_ACTOR = 27,
    ACTION_PLAY_SOUND = 28,
    ACTION_VISIBILITY_STATE = 29,
    ACTION_FOLLOW_MOUSE = 32,
    ACTION_SCRIPT = 33,
    ACTION_SET_TEXT = 34,
    ACTION_CONDITIONAL_SCRIPT = 35,
    ACTION_CHANGE_Z_DEPTH = 36,
    ACTION_EVENT_ENABLE = 37,
    ACTION_TO_ANTERIOR_POSITION = 38,
    ACTION_MOVE_TO = 41,
    ACTION_SEND_ACTIVATION_EVENT = 42,
    ACTION_PHYSICAL_RESPONSE = 44,
};

// Execution mode 1 waits for animation frames; any other value runs at once.
constexpr uint8_t kWaitForFrame = 1;
constexpr int kMaxWaitFrames = 10;
constexpr int kKeySetSize = 12;

// How stAction::Load ended.
enum class RecordRead {
    Loaded,
    Unreadable,  // packed bytes that do not unpack to a record: skip it
    Truncated,   // the stream ended inside the record
};

struct stAction {
    stAction() { Clear(); }

    // Clears the image and sets the execution mode to "at once".
    void Clear();

    // Reads one stored record at the stream's position into record, under
    // the definition's version: a u16 packed length from version 17 on
    // (0: storedSize raw bytes follow), raw bytes before. Bytes past the
    // record's 672 are skipped; a short raw record keeps the cleared rest.
    // The conversions of old records and the wait-frame clamp are applied.
    static RecordRead Load(stAction& record, SDL_RWops* stream, uint16_t storedSize, int32_t version);

    // The text of the record's event, as tips show it; "" for a null record.
    static vekString Describe(const stAction* record);

    // ---- common part ----
    uint16_t Type() const { return U16(0); }
    const vekString& TargetName() const { return targetName; }
    bool AbsolutePosition() const { return image[34] != 0; }
    bool ConditionalMember() const { return image[35] != 0; }
    uint32_t Event() const { return U32(36); }
    uint8_t ExecutionMode() const { return image[604]; }
    bool DropsPendingFrames() const { return image[605] != 0; }
    vekString WaitAnimationName() const { return Text(606, 32); }
    // At most kMaxWaitFrames: Load clamps the stored count.
    uint8_t WaitFrameCount() const { return image[638]; }
    uint16_t WaitFrame(int i) const { return U16(640 + 2 * size_t(i)); }

    // ---- event key (offset 40), by event ----
    // The name of Animation Finish, Path Finish, Timer, Activation and
    // Collision Finish (32 bytes) and of Collision (30 bytes).
    vekString EventName() const { return Text(40, Event() == EVENT_COLLISION ? 30 : 32); }
    int8_t CollisionSide() const { return static_cast<int8_t>(image[70]); }
    bool OncePerContact() const { return image[71] != 0; }
    uint32_t Key() const { return U32(40); }
    bool NoRepeat() const { return image[44] != 0; }
    // The key set up to its first 0.
    int KeySetCount() const;
    uint16_t KeySetAt(int i) const { return U16(46 + 2 * size_t(i)); }
    uint8_t Button() const { return image[48]; }
    bool DragFlag() const { return image[49] != 0; }

    // ---- parameters (offset 72 on), by action type ----
    // The name at 72 is read once and kept; each action reads it as its own
    // field.
    const vekString& AnimationName() const { return parameterName; }  // ChangeAnimation
    const vekString& PathName() const { return parameterName; }       // ChangePath
    const vekString& ParentName() const { return parameterName; }     // ChangeParent
    const vekString& TimerName() const { return parameterName; }      // CreateTimer, DestroyTimer
    const vekString& ActorName() const { return parameterName; }      // DestroyActor, CreateActor
    const vekString& ScriptName() const { return parameterName; }     // Script, conditional script
    uint16_t AnimationState() const { return U16(104); }              // ChangeAnimation(Direction)
    uint16_t Axis() const { return U16(104); }                        // ChangePath, FollowMouse
    uint8_t State() const { return image[72]; }                       // CollisionState, VisibilityState
    double Transparency() const { return F64(80); }
    vekString CursorImage() const { return Text(72, 256); }
    uint16_t CursorFramesAcross() const { return U16(328); }
    uint16_t CursorFramesDown() const { return U16(330); }
    uint16_t CursorHotSpotX() const { return U16(332); }
    uint16_t CursorHotSpotY() const { return U16(334); }
    uint32_t TimerMilliseconds() const { return U32(104); }
    vekString CreateAnimation() const { return Text(104, 32); }
    vekString CreateParent() const { return Text(136, 32); }
    vekString CreatePath() const { return Text(168, 32); }
    int32_t CreateX() const { return static_cast<int32_t>(U32(596)); }
    int32_t CreateY() const { return static_cast<int32_t>(U32(600)); }
    vekString SoundFile() const { return Text(73, 256); }
    uint16_t SoundVolume() const { return U16(330); }
    uint16_t SoundLoops() const { return U16(332); }
    bool IsMusic() const { return image[72] != 0; }
    uint8_t MusicPriority() const { return image[334]; }
    int16_t SoundPan() const { return static_cast<int16_t>(U16(336)); }
    vekString DisplayText() const { return Text(72, 256); }
    vekString FontName() const { return Text(328, 256); }
    uint16_t TextValue1() const { return U16(584); }
    uint16_t TextValue2() const { return U16(586); }
    uint32_t Depth() const { return U32(72); }
    bool EnablesEvents() const { return image[72] != 0; }
    uint32_t EventMask() const { return U32(76); }
    double MoveX() const { return F64(72); }
    double MoveY() const { return F64(80); }
    double MoveVelocity() const { return F64(88); }
    vekString MoveRelativeTo() const { return Text(96, 32); }
    vekString MoveObstacle() const { return Text(128, 32); }
    vekString SenderCloneName() const { return Text(606, 32); }
    uint32_t MoveType() const { return U32(72); }
    uint32_t MassType() const { return U32(76); }
    double EventMass() const { return F64(80); }
    double CollideMass() const { return F64(88); }
    double CollideMultiplier() const { return F64(96); }
    double EventMultiplier() const { return F64(104); }

    // Rewrites the event key's 32-byte name (cleared first, cut to fit).
    void SetEventName(uint32_t event, const char* name);

    const uint8_t* Image() const { return image; }

    // Run time.
    stAction* next = nullptr;  // the owning table's chain, in load order
    Script* script = nullptr;  // type 33: its compiled script
    uint32_t serial = 0;       // the event serial of the dispatch that ran it

private:
    uint16_t U16(size_t at) const { return uint16_t(image[at] | (image[at + 1] << 8)); }
    uint32_t U32(size_t at) const
    {
        return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
               uint32_t(image[at + 3]) << 24;
    }
    double F64(size_t at) const;
    // The text of a fixed field: up to its first 0, never past its width.
    vekString Text(size_t at, size_t width) const;
    void ApplyOldConversions(int32_t version);
    // Makes the texts kept beside the image from it.
    void KeepTexts();

    uint8_t image[kActionRecordSize];
    // The two texts most actions read, made once when the record is read:
    // running a record builds no string for them.
    vekString targetName, parameterName;
};
