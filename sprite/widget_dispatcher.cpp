/*
 * Turns SDL events into calls on widgets. With a focused widget, Tab moves the focus, other keys
 * are tried as accelerators, and a key press left over climbs the widget ancestors until one
 * handles it. Motion finds a widget by a hit test of the engine's tree and remembers it; clicks go
 * to that remembered widget without a new test. Callbacks may remove widgets midway, so
 * RemoveWidget clears the state that points to them.
 */
#include "sprite/widget_dispatcher.h"
#include <algorithm>
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/widget.h"

namespace {

// Reachable for the whole program: the dispatcher lives to its end.
KrWidgetDispatcher* dispatcher = nullptr;

constexpr uint32_t kCtrlKeys = KMOD_LCTRL | KMOD_RCTRL;
constexpr uint32_t kShiftKeys = KMOD_LSHIFT | KMOD_RSHIFT;

// The search starts at the node itself, so a caller that wants an ancestor passes Parent().
KrWidget* nearestWidget(KrImNode* node)
{
    for (; node; node = node->Parent())
        if (KrWidget* w = node->ToWidget()) return w;
    return nullptr;
}

// A screen pixel in the widget's object pixels.
void objectPixel(KrWidget* widget, int x, int y, int* ox, int* oy)
{
    int32_t fx, fy;
    widget->ScreenToObject(x, y, &fx, &fy);
    *ox = krFixedToPixel(fx);
    *oy = krFixedToPixel(fy);
}

}  // namespace

KrWidgetDispatcher::KrWidgetDispatcher()
{
    SDL_EnableUNICODE(1);
}

KrWidgetDispatcher* KrWidgetDispatcher::Instance()
{
    if (!dispatcher) dispatcher = new KrWidgetDispatcher;
    return dispatcher;
}

KrWidgetDispatcher* KrWidgetDispatcher::Existing()
{
    return dispatcher;
}

// A widget that is no key listener is not recorded, yet it still gets the pointer, which finds
// widgets through the tree.
void KrWidgetDispatcher::AddWidget(KrWidget* widget)
{
    if (widget->IsKeyListener() && std::find(keyWidgets.begin(), keyWidgets.end(), widget) == keyWidgets.end())
        keyWidgets.push_back(widget);
}

void KrWidgetDispatcher::RemoveWidget(KrWidget* widget)
{
    // The leaving widget is not told that it lost focus: the call may come from ~KrWidget, when
    // its derived part is already gone.
    if (Focused() == widget) focus = -1;
    keyWidgets.erase(std::remove(keyWidgets.begin(), keyWidgets.end(), widget), keyWidgets.end());
    // The index is kept: removing a widget before the focused one hands the
    // focus to the next, and a focus left past the end stays on the last
    // widget, which keys are routed to.
    if (focus >= KeyWidgetCount()) focus = KeyWidgetCount() - 1;
    accelerators.erase(std::remove_if(accelerators.begin(), accelerators.end(),
                                      [widget](const Accelerator& a) { return a.widget == widget; }),
                       accelerators.end());
    if (underPointer == widget) underPointer = nullptr;
}

void KrWidgetDispatcher::ChangeKeyFocus(int index)
{
    const int count = KeyWidgetCount();
    if (index >= count) index -= count;
    if (count == 0) {
        focus = -1;
        return;
    }
    if (index == focus) return;
    if (KrWidget* old = Focused()) old->KeyFocus(false);
    // The old widget may have left meanwhile.
    if (index >= 0 && index < KeyWidgetCount()) keyWidgets[size_t(index)]->KeyFocus(true);
    // Set after both calls, so Focused() does not yet name the new widget while they run.
    focus = index;
    if (!HasFocus()) focus = -1;
    focusChanged = true;
}

bool KrWidgetDispatcher::SetKeyFocus(KrWidget* widget)
{
    auto it = std::find(keyWidgets.begin(), keyWidgets.end(), widget);
    if (it == keyWidgets.end()) return false;
    ChangeKeyFocus(int(it - keyWidgets.begin()));
    return true;
}

void KrWidgetDispatcher::AddCtrlAccelerator(KrWidget* widget, SDLKey key)
{
    accelerators.push_back({kCtrlKeys, key, widget});
}

bool KrWidgetDispatcher::Accelerate(const SDL_KeyboardEvent& key, bool down)
{
    KrWidget* focused = Focused();
    for (const Accelerator& a : accelerators) {
        // One shared modifier bit is enough: either Ctrl key matches, and Shift held as well does
        // not prevent it.
        if (a.key != key.keysym.sym || !(a.modifiers & uint32_t(key.keysym.mod)) || a.widget != focused) continue;
        focused->Accelerate(down, int(key.keysym.mod), key.keysym.sym);
        return true;
    }
    return false;
}

void KrWidgetDispatcher::RouteKey(const SDL_Event& event)
{
    // A handler that destroys its widget must return true, since after false the loop reads
    // w->Parent().
    for (KrWidget* w = Focused(); w; w = nearestWidget(w->Parent()))
        if (w->KeyEvent(event)) return;
}

void KrWidgetDispatcher::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
        if (!HasFocus()) break;
        if (event.key.keysym.sym == SDLK_TAB && KeyWidgetCount() > 1) {
            const int count = KeyWidgetCount();
            // With three widgets, Shift+Tab from 0 asks for 2, and from 2 asks for 4, which wraps
            // to 1. Adding count keeps the index from going negative.
            ChangeKeyFocus((event.key.keysym.mod & kShiftKeys) ? focus + count - 1 : focus + 1);
        } else if (!Accelerate(event.key, true)) {
            RouteKey(event);
        }
        break;
    case SDL_KEYUP:
        if (HasFocus() && Accelerate(event.key, false)) break;
        if (event.key.keysym.sym == SDLK_LSHIFT || event.key.keysym.sym == SDLK_RSHIFT) RouteKey(event);
        break;
    case SDL_MOUSEMOTION: MouseMotion(event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: MouseButton(event.button); break;
    default: break;
    }
    // Cleared after each event, so focus given since the last one survives a left click that hits
    // no widget, provided that click is the next event.
    focusChanged = false;
}

void KrWidgetDispatcher::MouseMotion(int x, int y)
{
    KrWidget* found = nullptr;
    // While a button is held, the widget under the pointer keeps receiving motion even when the
    // pointer has left it, so drags are not cut off.
    if (mouseDown && underPointer) {
        found = underPointer;
    } else if (krEngine) {
        KrImageList hits;
        krEngine->Tree()->HitTest(x, y, 1, &hits);
        if (hits.Count() > 0) found = nearestWidget(hits.Items()[0]->Parent());
    }
    if (!found) {
        KrWidget* old = underPointer;
        underPointer = nullptr;
        if (old) old->MouseIn(mouseDown, false);
        return;
    }
    if (found != underPointer) {
        KrWidget* old = underPointer;
        // Stored before the callbacks run: if one of them removes the new widget, RemoveWidget
        // nulls underPointer, and the comparisons below stop before found is used again.
        underPointer = found;
        if (old) old->MouseIn(mouseDown, false);
        // Leaving may have taken the new widget away.
        if (underPointer != found) return;
        found->MouseIn(mouseDown, true);
        if (underPointer != found) return;
    }
    int ox, oy;
    objectPixel(found, x, y, &ox, &oy);
    found->MouseMove(mouseDown, ox, oy);
}

void KrWidgetDispatcher::MouseButton(const SDL_MouseButtonEvent& button)
{
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    // The state is shared, so a right press while the left button is held is ignored.
    if ((button.button != SDL_BUTTON_LEFT && button.button != SDL_BUTTON_RIGHT) || down == mouseDown) return;
    mouseDown = down;
    const bool left = button.button == SDL_BUTTON_LEFT;
    if (underPointer) {
        int ox, oy;
        objectPixel(underPointer, button.x, button.y, &ox, &oy);
        underPointer->MouseClick(left ? (down ? 1 : 0) : (down ? 3 : 2), ox, oy);
    } else if (left && !focusChanged) {
        if (KrWidget* focused = Focused()) {
            // Cleared first, so the widget already sees itself without focus inside KeyFocus.
            focus = -1;
            focused->KeyFocus(false);
        }
    }
}
