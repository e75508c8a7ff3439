// Widgets: nodes of the tree that take keyboard and mouse input, their
// colour scheme, and the listeners that hear what they report.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <vector>
#include "sprite/im_node.h"

class KrWidget;

// Hears a widget's events; the data depend on the event.
class IKrWidgetListener {
public:
    virtual ~IKrWidgetListener() = default;
    virtual bool HandleWidgetEvent(KrWidget* source, uint32_t event, intptr_t data1, intptr_t data2) = 0;
};

// Colours are the bytes blue, green, red, alpha (0xAARRGGBB).
struct KrScheme {
    uint32_t primary = 0xFFAAAAAA;
    uint32_t secondary = 0xFFFFFFFF;
    KrColorFilter highlight;  // the colour while the pointer is over a widget
    uintptr_t freeWord = 0;   // the widget's own use
};

class KrWidget : public KrImNode, public IKrWidgetListener {
public:
    explicit KrWidget(const KrScheme& scheme);
    ~KrWidget() override;

    KrWidget* ToWidget() override { return this; }
    bool HandleWidgetEvent(KrWidget*, uint32_t, intptr_t, intptr_t) override { return false; }

    // Pointer: entering (in) or leaving, motion and clicks in object pixels;
    // click codes are 1 and 0 for the left button pressed and released, 3
    // and 2 for the right one.
    virtual void MouseIn(bool /*down*/, bool /*in*/) {}
    virtual void MouseMove(bool /*down*/, int /*x*/, int /*y*/) {}
    virtual void MouseClick(int /*code*/, int /*x*/, int /*y*/) {}
    // Keys: whether the widget joins the Tab order, focus changes, and key
    // events (true: handled).
    virtual bool IsKeyListener() { return false; }
    virtual void KeyFocus(bool /*gained*/) {}
    virtual bool KeyEvent(const SDL_Event& /*event*/) { return false; }
    virtual void Accelerate(bool /*down*/, int /*modifiers*/, SDLKey /*key*/) {}

    void AddListener(IKrWidgetListener* listener) { listeners.push_back(listener); }
    // Null while a notification runs: the listener is skipped, then dropped.
    void RemoveListener(IKrWidgetListener* listener);
    void NotifyListeners(uint32_t event, intptr_t data1, intptr_t data2);

    const KrScheme& Scheme() const { return scheme; }

protected:
    KrScheme scheme;

private:
    std::vector<IKrWidgetListener*> listeners;
    int notifying = 0;
};
