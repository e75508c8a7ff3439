// Widgets and their dispatcher: Tab order, key routing up the widget
// ancestors, accelerators, the widget under the pointer with capture, and
// widgets leaving while they hold the focus or the pointer; the bevel.
#include "sprite/bevel_element.h"
#include "sprite/box.h"
#include "sprite/widget.h"
#include "sprite/widget_dispatcher.h"
#include "tests/sprite/engine_fixture.h"
#include <string>

namespace {

// Feeds hand-built SDL events to the widget dispatcher and compares what the widgets heard, as
// lines of text in order. Recorder turns its callbacks into lines of a log owned by the fixture,
// so one log shows the order across several widgets. The fixture's Widget puts a recorder into
// both the tree and the dispatcher, Send passes an event in, and Take returns and empties the log,
// so an expectation covers only what came after the previous Take. The dispatcher is a single
// instance shared by the tests, so a test must leave no widget or held button behind.
typedef std::vector<std::string> Log;

class Recorder : public KrWidget {
public:
    // With keys false the widget is no stop for Tab; with handles false KeyEvent reports the key
    // as unhandled, which sends it on to the widget above. The log is borrowed and must outlive
    // the widget.
    Recorder(const std::string& name, Log* log, bool keys = true, bool handles = true)
        : KrWidget(KrScheme()), name(name), log(log), keys(keys), handles(handles)
    {
    }
    void MouseIn(bool down, bool in) override { Add(in ? "in" : "out", down); }
    void MouseMove(bool down, int x, int y) override { Add("move " + Xy(x, y), down); }
    // The code tells press from release: the tests below expect 1 and 0 for the left button, 3 and
    // 2 for the right.
    void MouseClick(int code, int x, int y) override { Add("click " + std::to_string(code) + " " + Xy(x, y)); }
    bool IsKeyListener() override { return keys; }
    void KeyFocus(bool gained) override { Add(gained ? "focus" : "blur"); }
    bool KeyEvent(const SDL_Event& e) override
    {
        Add("key " + std::to_string(int(e.key.keysym.sym)) + (e.type == SDL_KEYUP ? " up" : ""));
        return handles;
    }
    void Accelerate(bool down, int, SDLKey key) override { Add("accel " + std::to_string(int(key)), down); }

private:
    static std::string Xy(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    // Add("move 30,30", true) on a widget named a logs "a move 30,30 down"; without a held button
    // the suffix is missing.
    void Add(const std::string& what, bool down = false) { log->push_back(name + " " + what + (down ? " down" : "")); }
    std::string name;
    Log* log;
    bool keys, handles;
};

SDL_Event key(Uint8 type, SDLKey sym, int mod = 0)
{
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = SDLMod(mod);
    return e;
}

// The button state in the event stays zero, so a "down" in a logged move has to come from button
// events sent earlier.
SDL_Event motion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = Uint16(x);
    e.motion.y = Uint16(y);
    return e;
}

SDL_Event button(bool down, int which, int x, int y)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.type = e.type;
    e.button.button = Uint8(which);
    e.button.x = Uint16(x);
    e.button.y = Uint16(y);
    return e;
}

class WidgetTest : public EngineTest {
protected:
    KrWidgetDispatcher* Dispatch() { return KrWidgetDispatcher::Instance(); }
    void Send(const SDL_Event& e) { Dispatch()->HandleEvent(e); }
    // A registered widget at (x, y) showing a 10 x 10 block.
    Recorder* Widget(const std::string& name, int x, int y, bool keys = true, KrImNode* parent = nullptr,
                     bool handles = true)
    {
        auto* w = new Recorder(name, &log, keys, handles);
        w->SetPos(x * KR_FIXED_ONE, y * KR_FIXED_ONE);
        Tree()->AddNode(w, parent);
        // The block gives the widget an area the pointer can hit: a widget at x = 20 covers
        // columns 20 to 29.
        Tree()->AddNode(new SolidImage(10, 10, 1, 2, 3), w);
        Dispatch()->AddWidget(w);
        Tree()->Walk();
        return w;
    }
    // The checks follow the base TearDown because widgets still in the tree are expected to leave
    // the dispatcher there; one that stayed would reach into the next test.
    void TearDown() override
    {
        // The dispatcher outlives the test: leave its shared button flag up.
        Send(button(false, 1, 0, 0));
        EngineTest::TearDown();
        EXPECT_EQ(Dispatch()->KeyWidgetCount(), 0);
        EXPECT_EQ(Dispatch()->UnderPointer(), nullptr);
    }
    // Swapping empties the log in place, so the pointers the recorders hold to it stay good.
    Log Take()
    {
        Log out;
        out.swap(log);
        return out;
    }
    Log log;
};

}  // namespace

TEST_F(WidgetTest, TabAndShiftTabCycleTheFocus)
{
    Recorder* a = Widget("a", 0, 0);
    Widget("b", 20, 0);
    Widget("c", 40, 0);
    // Registered but not a key listener, so the count below is 3 and the Tab steps pass it by.
    Widget("mouse only", 0, 20, false);
    EXPECT_EQ(Dispatch()->KeyWidgetCount(), 3);
    EXPECT_TRUE(Dispatch()->SetKeyFocus(a));
    // Starting from a, the steps go to b, back to a, round the front end to c, and round the back
    // end to a again. The blur comes before the focus.
    struct Step {
        int mod;
        Log heard;
    } steps[] = {
        {0, {"a blur", "b focus"}},
        {KMOD_LSHIFT, {"b blur", "a focus"}},
        {KMOD_RSHIFT, {"a blur", "c focus"}},
        {0, {"c blur", "a focus"}},
    };
    // Drops the "a focus" line that setting the focus logged.
    Take();
    for (const Step& s : steps) {
        Send(key(SDL_KEYDOWN, SDLK_TAB, s.mod));
        EXPECT_EQ(Take(), s.heard) << s.mod;
    }
    EXPECT_FALSE(Dispatch()->SetKeyFocus(nullptr));
}

TEST_F(WidgetTest, KeysGoToTheFocusedWidgetAndUpItsWidgetAncestors)
{
    // Before any widget has focus no key reaches one.
    Recorder* outer = Widget("outer", 0, 0, false);
    // Registering a key widget does not focus it, so the first key is lost. The outer widget is no
    // key listener, yet it still hears what inner leaves unhandled.
    Recorder* inner = Widget("inner", 0, 0, true, outer, false);
    Send(key(SDL_KEYDOWN, SDLK_a));
    EXPECT_TRUE(Take().empty());

    // A single key widget hears Tab as a key; the unhandled key goes up.
    Dispatch()->SetKeyFocus(inner);
    Take();
    Send(key(SDL_KEYDOWN, SDLK_TAB));
    // 9 is SDLK_TAB. With one key widget there is nowhere to move the focus, so Tab arrives as an
    // ordinary key.
    EXPECT_EQ(Take(), (Log{"inner key 9", "outer key 9"}));
    // Releases: only the Shift keys are routed.
    Send(key(SDL_KEYUP, SDLK_a));
    Send(key(SDL_KEYUP, SDLK_RSHIFT));
    EXPECT_EQ(Take(), (Log{"inner key 303 up", "outer key 303 up"}));
}

TEST_F(WidgetTest, AcceleratorsNeedTheFocusedWidgetAndACtrlKey)
{
    Recorder* a = Widget("a", 0, 0);
    Recorder* b = Widget("b", 20, 0);
    const SDLKey keys[] = {SDLK_c, SDLK_v, SDLK_x, SDLK_z, SDLK_y, SDLK_r};
    for (SDLKey k : keys) Dispatch()->AddCtrlAccelerator(a, k);
    // The same key is registered for both widgets; the focus decides which of them hears it.
    Dispatch()->AddCtrlAccelerator(b, SDLK_c);
    Dispatch()->SetKeyFocus(a);
    Take();
    Send(key(SDL_KEYDOWN, SDLK_c, KMOD_RCTRL));
    Send(key(SDL_KEYUP, SDLK_c, KMOD_LCTRL));
    Send(key(SDL_KEYDOWN, SDLK_c));              // no Ctrl: a plain key
    Send(key(SDL_KEYDOWN, SDLK_q, KMOD_LCTRL));  // no accelerator
    // Either Ctrl key will do, and the release of an accelerator key is reported too. 99 is c and
    // 113 is q; Ctrl with q matches no accelerator and arrives as a plain key.
    EXPECT_EQ(Take(), (Log{"a accel 99 down", "a accel 99", "a key 99", "a key 113"}));
    EXPECT_EQ(Dispatch()->AcceleratorCount(), 7);
    Tree()->DeleteNode(a);
    // Six accelerators of a and one of b make 7; deleting a takes its six along.
    EXPECT_EQ(Dispatch()->AcceleratorCount(), 1);
    Dispatch()->SetKeyFocus(b);
    Take();
    Send(key(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL));
    EXPECT_EQ(Take(), (Log{"b accel 99 down"}));
}

TEST_F(WidgetTest, RemovingWidgetsKeepsTheFocusIndexInsideTheList)
{
    Recorder* a = Widget("a", 0, 0);
    Recorder* b = Widget("b", 20, 0);
    Recorder* c = Widget("c", 40, 0);
    Dispatch()->SetKeyFocus(b);
    // Removing a widget before the focused one hands the focus on.
    Tree()->DeleteNode(a);
    // The focused widget b stood at index 1 of a, b, c. Once a is gone, index 1 holds c.
    EXPECT_EQ(Dispatch()->Focused(), c);
    // The focused last widget leaves: no focus, and keys reach nobody.
    Tree()->DeleteNode(c);
    // Here b is still registered, but the focus does not fall back to it.
    EXPECT_EQ(Dispatch()->Focused(), nullptr);
    Take();
    Send(key(SDL_KEYDOWN, SDLK_a));
    EXPECT_TRUE(Take().empty());
    // The list runs empty; a key press afterwards touches nothing.
    Dispatch()->SetKeyFocus(b);
    Tree()->DeleteNode(b);
    Send(key(SDL_KEYDOWN, SDLK_TAB));
    Send(key(SDL_KEYDOWN, SDLK_a));
    Dispatch()->ChangeKeyFocus(3);
    EXPECT_EQ(Dispatch()->Focused(), nullptr);
}

TEST_F(WidgetTest, TheFocusedLastWidgetKeepsTheKeysWhenOneBeforeItLeaves)
{
    Recorder* a = Widget("a", 0, 0);
    Recorder* b = Widget("b", 20, 0);
    Dispatch()->SetKeyFocus(b);
    Tree()->DeleteNode(a);
    Take();
    Send(key(SDL_KEYDOWN, SDLK_a));
    EXPECT_EQ(Take(), (Log{"b key 97"}));
    // With a gone only index 0 is left, so the focus has to follow b down from index 1.
    EXPECT_EQ(Dispatch()->Focused(), b);
}

TEST_F(WidgetTest, ThePointerEntersLeavesAndIsCaptured)
{
    Widget("a", 0, 0);
    Widget("b", 20, 0);
    Send(motion(3, 4));
    Send(motion(22, 5));
    Send(motion(50, 40));  // nothing
    // Coordinates are relative to the widget: 22,5 on the screen is 2,5 in b, which starts at x =
    // 20. The old widget hears "out" before the new one hears "in".
    EXPECT_EQ(Take(), (Log{"a in", "a move 3,4", "a out", "b in", "b move 2,5", "b out"}));

    // Left held over a: motion far outside still goes to a.
    Send(motion(5, 5));
    Send(button(true, 1, 5, 5));
    Send(motion(30, 30));
    Send(button(false, 1, 30, 30));
    // No "out" is logged while the button is held, nor at the release. Without a further motion a
    // stays the widget under the pointer, so the presses below reach it with no new "in".
    EXPECT_EQ(Take(), (Log{"a in", "a move 5,5", "a click 1 5,5", "a move 30,30 down", "a click 0 30,30"}));

    // The shared flag: a left press while the right is held is ignored.
    Send(button(true, 3, 5, 5));
    Send(button(true, 1, 5, 5));
    Send(button(false, 3, 5, 5));
    EXPECT_EQ(Take(), (Log{"a click 3 5,5", "a click 2 5,5"}));
}

TEST_F(WidgetTest, ALeftClickOnNothingDropsTheFocus)
{
    Recorder* a = Widget("a", 0, 0);
    Dispatch()->SetKeyFocus(a);
    Take();
    Send(motion(50, 40));
    Send(button(true, 1, 50, 40));
    Send(button(false, 1, 50, 40));
    // The press alone takes the focus away; the release adds no second blur.
    EXPECT_EQ(Take(), (Log{"a blur"}));
    EXPECT_EQ(Dispatch()->Focused(), nullptr);
}

TEST_F(WidgetTest, AWidgetLeavingClearsTheWidgetUnderThePointer)
{
    // Also one that never registered with the dispatcher.
    auto* loose = new Recorder("loose", &log, false);
    // Added to the tree but not to the dispatcher, so the pointer has to find it through the tree.
    Tree()->AddNode(loose, nullptr);
    Tree()->AddNode(new SolidImage(10, 10, 1, 2, 3), loose);
    Tree()->Walk();
    Send(motion(2, 2));
    EXPECT_EQ(Dispatch()->UnderPointer(), loose);
    Tree()->DeleteNode(loose);
    EXPECT_EQ(Dispatch()->UnderPointer(), nullptr);
    Send(motion(60, 40));
    // A press after the deletion must not reach the deleted widget. TearDown sends the matching
    // release.
    Send(button(true, 1, 60, 40));
}

TEST_F(WidgetTest, AListenerRemovedWhileNotifiedIsSkippedAndDropped)
{
    struct Listener : IKrWidgetListener {
        Log* log;
        std::string name;
        KrWidget* widget = nullptr;
        // When set, this listener is removed from inside the callback, while the widget is still
        // going through its listeners. The widget pointer is used only then, so the other two
        // listeners leave it null.
        IKrWidgetListener* drop = nullptr;
        bool HandleWidgetEvent(KrWidget*, uint32_t event, intptr_t, intptr_t) override
        {
            log->push_back(name + " " + std::to_string(event));
            if (drop) widget->RemoveListener(drop);
            return false;
        }
    };
    // The extra parentheses make this an object; without them it would declare a function.
    KrWidget widget((KrScheme()));
    Listener first, second, third;
    first.log = second.log = third.log = &log;
    first.name = "1";
    second.name = "2";
    third.name = "3";
    first.widget = &widget;
    first.drop = &second;
    widget.AddListener(&first);
    widget.AddListener(&second);
    widget.AddListener(&third);
    widget.NotifyListeners(100, 0, 0);
    first.drop = nullptr;
    widget.NotifyListeners(101, 0, 0);
    // The second listener misses even the round in which it was removed, and the third is not
    // skipped because of the removal.
    EXPECT_EQ(Take(), (Log{"1 100", "3 100", "1 101", "3 101"}));
}

TEST_F(WidgetTest, TheBevelLooksSunken)
{
    // 255 * 195 / 256 = 194 (C2) and 64 * 195 / 256 = 48 (30); the alpha byte is kept.
    EXPECT_EQ(KrBevelElement::DarkColour(0x80FF4000), 0x80C23000u);   // c * 195 / 256
    // The 60 is added to the darkened value, not to the original: 194 + 60 = 254 (FE) and 48 + 60
    // = 108 (6C). A channel therefore cannot pass 254 and needs no clamp.
    EXPECT_EQ(KrBevelElement::LightColour(0x80FF4000), 0x80FE6C3Cu);  // + 60
    KrBevelElement bevel;
    bevel.Build(20, 8, 0xFFAAAAAA, nullptr);
    bevel.AddToTree(Tree()->DefaultParent());
    bevel.Place();
    // Top and left are dark, bottom and right light. For AA the dark value is 170 * 195 / 256 =
    // 129 (81) and the light one 189 (BD). The far edges lie at 8 - 1 = 7 and 20 - 1 = 19.
    struct Edge {
        int x, y, w, h;
        uint32_t colour;
    } edges[] = {
        {0, 0, 20, 1, 0xFF818181}, {0, 0, 1, 8, 0xFF818181}, {0, 7, 20, 1, 0xFFBDBDBD}, {19, 0, 1, 8, 0xFFBDBDBD}};
    for (int i = 0; i < 4; ++i) {
        KrBox* box = bevel.Edge(i);
        EXPECT_EQ(box->Transform().x / KR_FIXED_ONE, edges[i].x) << i;
        EXPECT_EQ(box->Transform().y / KR_FIXED_ONE, edges[i].y) << i;
        EXPECT_EQ(box->BoxResource()->Width(), edges[i].w) << i;
        EXPECT_EQ(box->BoxResource()->Height(), edges[i].h) << i;
        EXPECT_EQ(box->BoxResource()->Colour(), edges[i].colour) << i;
        EXPECT_EQ(box->BoxResource()->Kind(), KR_BOX_FILLED) << i;
    }
}
