// The game object: every sprite, canvas, region, the view and the world
// root is an Actor. An actor owns its image node in the sprite tree, shares
// the event table and the animation sequences of its name with its clones,
// and carries the record scripts see (stActorVars) with a copy of the values
// last given to or taken from a script, so that what a script changed can
// be told apart from what the runtime changed.
//
// Invariants:
// - serial is never reused in a run; every "is it still alive" check goes
//   through it (ActorRef), never through the address.
// - GetImage() is never null: an actor without its own image answers the
//   one shared empty image, which is never in the tree.
// - parent is never null except for the world root and the frames built
//   before it exists.
// - vars and varsCopy lie in the script address space and never move
//   while the actor lives.
// - Runtime code changes an actor only through the state operations
//   (actor_state.cpp), which keep the record, its copy and the image in step.
#pragma once
#include "runtime/data/load_status.h"
#include "runtime/world/actor_vars.h"
#include "core/containers.h"
#include "core/never_destroyed.h"
#include "core/string.h"
#include "runtime/world/tables_and_paths.h"
#include "runtime/world/cursor.h"
#include "sprite/rect.h"
#include <SDL.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KrImNode;
class KrImage;
class KrSprite;
class KrSpriteResource;
class KrCanvas;
class KrCanvasResource;
class SlowCanvas;
struct stPen;
struct stSequence;
struct Sequence;
class Tile;
class RegionLoad;
class Text;

enum {
    ACTOR_TYPE_SPRITE = 0,
    ACTOR_TYPE_CANVAS = 1,
    ACTOR_TYPE_FRAME = 2,
    ACTOR_TYPE_VIEW = 3,
    ACTOR_TYPE_REGION = 4,
    ACTOR_TYPE_BORDER_REGION = 5,
};

// The flag word.
enum : uint32_t {
    ACTOR_IN_VISION = 0x1,
    ACTOR_XVELOCITY_DERIVED = 0x2,
    ACTOR_YVELOCITY_DERIVED = 0x4,
    ACTOR_CREATE_PENDING = 0x8,
    ACTOR_CREATED_AT_START = 0x10,
    ACTOR_DESTROY_OUT_OF_VISION = 0x20,
    ACTOR_DEFINED = 0x40,
    ACTOR_UPDATE_WHEN_STOPPED = 0x80,
    ACTOR_COLLISION_ENABLED = 0x100,
    ACTOR_ANIMATION_FORWARD = 0x200,
    ACTOR_COLLISION_CANDIDATE = 0x400,
    ACTOR_STORED_FLAG = 0x1000,
    ACTOR_MOVING = 0x2000,
    ACTOR_CREATE_FIRED = 0x4000,
    ACTOR_ANIMATED_WHEN_STOPPED = 0x8000,
    ACTOR_TEXT_REFRESH_PENDING = 0x10000,
    ACTOR_RANDOM_PATH = 0x20000,
    ACTOR_IS_REGION = 0x40000,
    ACTOR_ALIVE = 0x80000,
    ACTOR_IN_SCRIPT = 0x100000,
    ACTOR_ANTERIOR_SAVED = 0x200000,
    ACTOR_IS_VIEW = 0x400000,
    ACTOR_ACTIVE = 0x800000,
};

// The event mask bits (the scripts' constants).
enum : uint32_t {
    EVENTMOUSEBUTTONDOWN = 0x1,
    EVENTMOUSEBUTTONUP = 0x2,
    EVENTANIMATION = 0x8,
    EVENTANIMATIONFINISH = 0x10,
    EVENTPATHFINISH = 0x20,
    EVENTMOUSEENTER = 0x40,
    EVENTMOUSELEAVE = 0x80,
    EVENTKEYDOWN = 0x100,
    EVENTKEYUP = 0x200,
    EVENTTIMER = 0x400,
    EVENTCOLLISION = 0x1000,
    EVENTCREATE = 0x2000,
    EVENTDESTROYACTOR = 0x4000,
    EVENTOUTOFVISION = 0x8000,
    EVENTACTIVATIONEVENT = 0x10000,
    EVENTCOLLISIONFINISH = 0x20000,
    EVENTMOVEFINISH = 0x40000,
    EVENTALL = 0xFFFFFFFFu,
    EVENTVIEW = 0xFFFFFF38u,  // -200: no mouse events
};
// Every mask bit that names an event; the others (0x4, 0x800, ...) name none.
constexpr uint32_t kNamedEventBits = EVENTMOUSEBUTTONDOWN | EVENTMOUSEBUTTONUP | EVENTANIMATION |
                                     EVENTANIMATIONFINISH | EVENTPATHFINISH | EVENTMOUSEENTER | EVENTMOUSELEAVE |
                                     EVENTKEYDOWN | EVENTKEYUP | EVENTTIMER | EVENTCOLLISION | EVENTCREATE |
                                     EVENTDESTROYACTOR | EVENTOUTOFVISION | EVENTACTIVATIONEVENT |
                                     EVENTCOLLISIONFINISH | EVENTMOVEFINISH;

// Path directions and animation states.
enum { FORWARD = 4, BACKWARD = 5, STOPPED = 6 };
// Follow-mouse modes.
enum { BOTH_AXIS = 0, X_AXIS = 1, Y_AXIS = 2, NONE_AXIS = 3 };

// A double a script may have written, as the 32-bit platform converts it
// to int: truncation toward zero, and 0x80000000 for NaN and values out of
// range.
inline int32_t truncToInt32(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}
// The fixed-point form of a pixel coordinate: (int)(v * 2048 + 0.5).
inline int32_t toFixed(double v)
{
    return truncToInt32(v * 2048.0 + 0.5);
}
// A transparency a script gave, limited to 0..1; NaN gives 0.
double limitTransparency(double t);

// The text record of an actor in the game data, kept for the actor's text.
struct stActorText {
    vekString text, font;
    uint16_t firstChar = 0, charCount = 0;
    uint8_t editable = 0, bordered = 0, plate = 0, takesFocus = 0;
    uint32_t borderColour = 0, cursorColour = 0, plateColour = 0;
};

// The tile record of an actor in the game data, read into its tile set.
struct stTileRecord {
    struct Element {
        uint32_t key = 0;
        uint16_t image = 0;
        uint8_t frame = 0;
        int32_t x = 0, y = 0;
    };
    vekString name;
    uint32_t params[7] = {};
    std::vector<vekString> images;
    std::vector<Element> elements;
};

// An actor and the serial it had when the reference was taken: get() is
// null once that actor is gone, even when another takes its address. Take
// references only of actors that exist (or of null and the codes 0..4).
struct ActorRef {
    Actor* actor = nullptr;
    uint32_t serial = 0;
    uint32_t slot = 0;  // the registry's slot of the actor, checked against the serial

    ActorRef() = default;
    inline ActorRef(Actor* a);
    inline Actor* get() const;
    bool operator==(const ActorRef& o) const { return actor == o.actor && serial == o.serial; }
};

class Actor {
public:
    Actor(const vekString& name, Actor* parent, int32_t type, int32_t width, int32_t height, Action* action,
          bool forceNewCloneIndex, int32_t cloneIndex);
    virtual ~Actor();
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // ---- what the actor's kind decides ----
    virtual bool HitTest(int32_t x, int32_t y);
    // How the kind answers events before the table sees them (fireEvent
    // asks first): the plain actor's rules until a kind's constructor
    // gives its own, and again once the plain actor's destructor runs.
    const EventRules& Rules() const { return *eventRules; }
    virtual const stCursor* GetCursor();
    virtual const char* GetTip();

    // ---- lifecycle (actor_lifecycle.cpp, actor_load.cpp) ----
    void Register();
    static Actor* Clone(Actor* source, bool asDefined, bool atGivenPosition, int32_t x, int32_t y, bool hidden,
                        bool keepCloneIndex);
    // Reads one actor record of the game data at the stream's position.
    // Null when the record is bad, reported as a failed on-demand read
    // (reportOnDemandFailure).
    static Actor* Load(SDL_RWops* stream, uint32_t version);
    [[nodiscard]] static LoadStatus LoadBody(SDL_RWops* stream, Actor* actor, uint32_t version);
    Actor* GetCreator();
    void FireCreateEvent();
    void JoinLoadingRegion();

    // ---- the script record ----
    void PrepareScriptVars(int32_t usage);
    void ApplyScriptVars(int32_t usage);
    // The fields the copy keeps, taken from the record.
    void CopyVarsToCopy();

    // ---- the text (actor_text.cpp) ----
    // A text for the actor; null when its font is missing. One that does
    // not take input waits for Text::TakeInput.
    std::unique_ptr<Text> AddText(const stActorText& settings, bool takeInput = true);
    // Shows the text, deleting the one shown before; none shows the
    // actor's animation again.
    void SetText(std::unique_ptr<Text> text);
    // A new string for the text shown; a string that changes the field's
    // size makes a new text.
    void UpdateText(const vekString& newText);
    Text* CurrentText() const { return shownText.get(); }
    // An editable text's string into the record, before a script runs.
    void PrepareTextVars();
    // A number or string a script wrote, shown (later, while hidden).
    void ApplyTextVars();
    // The text a script changed while the actor was hidden.
    void ShowPendingText();

    // ---- state operations (actor_state.cpp) ----
    void SetPos(double x, double y);
    void SetScreenPos(double x, double y);
    void SetColor(int32_t r, int32_t g, int32_t b);
    void SetTransparency(double t);
    void SetFrame(int32_t frame);
    void SetInfiniteMode(int32_t mode);
    int32_t GetInfiniteMode() const;
    void SaveAnteriorPosition();
    void RestoreAnteriorPosition();
    bool AddAnimation(const vekString& name, const vekString& imageName, int16_t nFramesH, int16_t nFramesV,
                      int16_t hotSpotX, int16_t hotSpotY, uint16_t frameRate);
    void SetAnimation(const vekString& name, bool keepFrame);
    void SetAnimationDirection(int32_t state);
    vekString GetAnimName(int32_t index) const;
    int32_t GetAnimIndex(const vekString& name) const;
    void SetPath(const vekString& name, int32_t axis);
    // 1 parent removed, 2 refused (inside the actor's own subtree), 3 set.
    int32_t SetParent(Actor* newParent);
    void RemoveParent();
    void SetCursor(const vekString& imageName, uint16_t nFramesH, uint16_t nFramesV, uint16_t hotSpotX,
                   uint16_t hotSpotY);
    void SetCollisionState(bool enable);
    void SetEventMask(uint32_t bits, bool enable);
    int32_t GetWidth();
    int32_t GetHeight();
    int32_t GetArea();
    KrRect GetBounds();
    bool IsVisible();
    void CenterOnScreen();
    void SetViewSize(int32_t width, int32_t height, bool centre);

    // ---- the pen of canvas actors (actor_canvas.cpp) ----
    // Each does nothing for an actor that is not a canvas, and makes the
    // pen (all zero) when it is missing.
    void SetPen(int32_t r, int32_t g, int32_t b, double transp, int32_t size);
    void PenMoveTo(int32_t x, int32_t y);
    // A line from (x, y) to the pen, which then stands at (x, y).
    void PenLineTo(int32_t x, int32_t y);
    // The brush stamped straight into the pixels, when (x, y) is on them.
    void PutPixel(int32_t x, int32_t y);
    void EraseCanvas(int32_t r, int32_t g, int32_t b, double transp);
    // The pixels savecanvas kept, when they are still of the canvas's size.
    void RestoreCanvas();

    // ---- frame update (actor_frame.cpp) ----
    void CheckOutOfVision();
    void SetInVision(bool inVision);
    void StartMove(Path* path);
    void CheckMoveFinish();
    // The move ends: the actor stops (at its target when it went straight)
    // and its Move Finish event fires. Nothing when it is not moving.
    void FinishMove();

    // Ends a MoveTo's path: the move path goes, and with it the x and y
    // paths it stood in for.
    void EndMovePath();

    // ---- queries ----
    KrImage* GetImage() const;
    // The image when it is in the tree, else null (the shared empty image).
    KrImage* OwnImage() const;
    // Where the nodes of child actors go: the own image, else the tree's
    // default parent (never the shared empty image).
    KrImNode* NodeForChildren() const;
    KrSprite* Sprite() const { return sprite; }
    SlowCanvas* FrameImage() const { return frameImage; }
    KrCanvas* Canvas() const { return canvas; }
    KrCanvasResource* CanvasResource() const { return canvasResource; }
    KrSpriteResource* SpriteResource() const { return spriteResource; }
    const vekString& Name() const { return name; }
    // The host's own copies: a script may write any byte of the record.
    const char* CloneName() const { return cloneName.c_str(); }
    int32_t CloneIndex() const { return cloneIndex; }
    uint32_t Serial() const { return serial; }
    int32_t Type() const { return type; }
    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
    void Set(uint32_t flag, bool on) { flags = on ? flags | flag : flags & ~flag; }
    Actor* Parent() const { return parent; }
    Action* Table() const { return action; }
    void SetTable(Action* table);
    stSequence* Sequences() const { return sequences; }
    // The animation shown, by the name of its sequence.
    const vekString& AnimationName() const { return animationName; }
    // The sequence of the animation shown, null when the name has none;
    // looked up again only after the animation or the name's sequences
    // changed.
    Sequence* ShownSequence();
    // Sets the clone index and the clone name.
    void SetCloneIndex(int32_t index);
    // The defined flag, with the registry's count of defined clones.
    void SetDefined(bool defined);

    // Fields other parts read and write. These first ones, and the private
    // block after them, are what the frame update reads of every actor on
    // every frame: they lie together, in few cache lines.
    stActorVars* vars = nullptr;
    uint32_t flags = 0;
    uint32_t eventMask = EVENTALL;
    Path* xPath = nullptr;
    Path* yPath = nullptr;
    int32_t animationCounter = -1;
    int32_t followMouseMode = NONE_AXIS;
    uint8_t xPathDirection = FORWARD, yPathDirection = FORWARD;
    int32_t anteriorFrame = 0;  // with the anterior position below
    // What the game data gave for the parts built later.
    std::unique_ptr<Text> shownText;
    std::unique_ptr<Tile> tiles;  // sprite actors only
    double anteriorX = 0, anteriorY = 0, anteriorPathX = 0, anteriorPathY = 0;
    // The image whose drawn area SetPos last gave the dirty list, and the
    // list's generation then: a later move of the same image before the
    // next frame is drawn has nothing to add (see SetPos).
    const KrImage* dirtiedImage = nullptr;
    uint64_t dirtiedGeneration = 0;

private:
    uint32_t serial;
    uint32_t slot = 0;
    int32_t type;
    uint32_t shownSequenceStamp = 0;  // the sequences' change count shownSequence was found at; 0: none yet
    Action* action = nullptr;
    const EventRules* eventRules = &kPlainActorRules;
    KrSprite* sprite = nullptr;
    KrCanvas* canvas = nullptr;
    SlowCanvas* frameImage = nullptr;
    stSequence* sequences = nullptr;
    Sequence* shownSequence = nullptr;

public:
    stActorVars* varsCopy = nullptr;
    int32_t originX = 0, originY = 0;
    stCursor cursor;
    Path* movePath = nullptr;
    vekString creatorName;
    double moveTargetX = 0, moveTargetY = 0;
    uint32_t expectedSenders = 0;
    GlMap<vekString, uint8_t, GlStringHash> sendersSeen;
    int32_t outlineColour[3] = {0, 0, 0};
    int32_t numberWidth = 0;
    // As the game data placed and showed the actor; a parked copy keeps
    // them, and stands at the loaded place. Copies take them all at once.
    void CopyLoadedValues(const Actor& from)
    {
        loadedX = from.loadedX;
        loadedY = from.loadedY;
        loadedDepth = from.loadedDepth;
        loadedTransparency = from.loadedTransparency;
        loadedColour = from.loadedColour;
    }
    int32_t loadedX = 0, loadedY = 0;
    int32_t loadedDepth = 0;
    double loadedTransparency = 0;
    uint32_t loadedColour = 0xFFFFFFFFu;
    // The regions the actor belongs to; each region holds the actor too
    // (region.h), and either leaves the other when it goes.
    std::vector<RegionLoad*> regions;
    // DestroyActor asked for the actor's deletion at the next tick: a region
    // that (re)loads it keeps its destroy-out-of-vision flag set.
    bool destroyRequested = false;
    std::unique_ptr<stPen> pen;  // canvas actors, from their first drawing
    size_t varsSize = 0;

protected:
    // For a kind's constructor, before anything of the actor may fire.
    void SetRules(const EventRules& rules) { eventRules = &rules; }

private:
    void CreateImage(int32_t width, int32_t height);
    int32_t Extent(bool horizontal);
    void AddNodeUnderParent(KrImage* node);
    void ChooseCloneIndex(bool forceNew, int32_t cloneIndex);
    void DeleteImage();
    // The pen, made when missing; null for an actor that is not a canvas.
    stPen* DrawingPen();
    // The parent pointer with the parent's count of child actors.
    void SetParentPointer(Actor* newParent);
    // Before the image goes: every live actor hanging from this one moves
    // to the world root (to the tree's top when this is the world root).
    void ReleaseChildren();
    void LeaveDyingParent(Actor* dying);

    vekString name;
    std::string cloneName;
    vekString cloneKey;  // the clone name again, as the registry's name maps take it
    int32_t cloneIndex = 0;
    Actor* parent = nullptr;
    int32_t childActors = 0;  // actors whose parent this is
    // The registry's bookkeeping: the place among the clones of the name,
    // and whether it counts the actor alive.
    int32_t cloneSlot = -1;
    bool countedAlive = false;
    KrSpriteResource* spriteResource = nullptr;
    KrCanvasResource* canvasResource = nullptr;
    // Set only through SetAnimationName, which drops the sequence found for it.
    vekString animationName;
    void SetAnimationName(const vekString& name);
    // GetBounds of the actor's own image (OwnImage, not null).
    const KrRect& BoundsOf(const KrImage* own) const;

    friend class ActorRegistry;
    friend struct ActorRef;
};

// Set whenever an actor moves; the collision dispatch reads and clears it.
extern uint8_t actorMovedFlag;

// The world root's node, or the tree's default parent before it exists.
KrImNode* worldRootNode();

// Codes 0..4 stand where actor pointers go (the special names).
inline bool isActorCode(const Actor* a)
{
    return reinterpret_cast<uintptr_t>(a) <= 4;
}

// The serial of the actor in each slot of the registry (0: free): the
// registry keeps it, every reference checks against it. Never destroyed.
extern NeverDestroyed<std::vector<uint32_t>> theActorSlotSerials;
inline std::vector<uint32_t>& actorSlotSerials()
{
    return theActorSlotSerials.value;
}

inline ActorRef::ActorRef(Actor* a)
{
    if (!a || isActorCode(a)) return;
    actor = a;
    serial = a->serial;
    slot = a->slot;
}

inline Actor* ActorRef::get() const
{
    const std::vector<uint32_t>& serials = actorSlotSerials();
    return serial && slot < serials.size() && serials[slot] == serial ? actor : nullptr;
}
