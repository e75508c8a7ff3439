// The one router of input to widgets: key focus in Tab order, Ctrl
// accelerators, keys sent to the focused widget and up its widget
// ancestors, the widget under the pointer, and its motion and clicks.
//
// A widget has key focus exactly when 0 <= focus index < the number of key
// widgets; an empty list means no focus. The widget under the pointer is
// always a live widget: a widget leaving the dispatcher clears it.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <vector>

class KrWidget;

class KrWidgetDispatcher {
public:
    // Made on first use; it turns on SDL's Unicode translation of keys.
    static KrWidgetDispatcher* Instance();
    // The dispatcher when it has been made, else null.
    static KrWidgetDispatcher* Existing();

    // A key listener joins the end of the Tab order.
    void AddWidget(KrWidget* widget);
    // Also drops the widget's accelerators, and the widget under the
    // pointer when it is that one, registered or not.
    void RemoveWidget(KrWidget* widget);
    // The index wraps once past the end.
    void ChangeKeyFocus(int index);
    // False when the widget is not a key widget.
    bool SetKeyFocus(KrWidget* widget);
    // key with either Ctrl key, for that widget while it has focus.
    void AddCtrlAccelerator(KrWidget* widget, SDLKey key);
    void HandleEvent(const SDL_Event& event);

    // The focused widget, or null.
    KrWidget* Focused() const { return HasFocus() ? keyWidgets[size_t(focus)] : nullptr; }
    KrWidget* UnderPointer() const { return underPointer; }
    int KeyWidgetCount() const { return int(keyWidgets.size()); }
    int AcceleratorCount() const { return int(accelerators.size()); }

private:
    KrWidgetDispatcher();

    struct Accelerator {
        uint32_t modifiers;
        SDLKey key;
        KrWidget* widget;
    };

    bool HasFocus() const { return focus >= 0 && size_t(focus) < keyWidgets.size(); }
    // The focused widget's accelerator for the key and modifiers, if any.
    bool Accelerate(const SDL_KeyboardEvent& key, bool down);
    // To the focused widget, then up its widget ancestors until handled.
    void RouteKey(const SDL_Event& event);
    void MouseMotion(int x, int y);
    void MouseButton(const SDL_MouseButtonEvent& button);

    int focus = -1;
    KrWidget* underPointer = nullptr;
    bool mouseDown = false;  // shared by the left and right buttons
    bool focusChanged = false;
    std::vector<KrWidget*> keyWidgets;
    std::vector<Accelerator> accelerators;
};
