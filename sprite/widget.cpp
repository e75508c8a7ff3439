/*
 * Keeps a widget's listener list usable while it is walked: notifications may nest, and removed
 * listeners leave the list when the outermost one ends.
 */
#include "sprite/widget.h"
#include <algorithm>
#include "sprite/widget_dispatcher.h"

KrWidget::KrWidget(const KrScheme& s) : scheme(s) {}

KrWidget::~KrWidget()
{
    // Existing, not Instance: destroying a widget must not create a dispatcher.
    if (KrWidgetDispatcher* dispatcher = KrWidgetDispatcher::Existing()) dispatcher->RemoveWidget(this);
}

void KrWidget::RemoveListener(IKrWidgetListener* listener)
{
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it == listeners.end()) return;
    if (notifying)
        *it = nullptr;
    else
        listeners.erase(it);
}

void KrWidget::NotifyListeners(uint32_t event, intptr_t data1, intptr_t data2)
{
    ++notifying;
    // By index: a listener may add another while it is told.
    for (size_t i = 0; i < listeners.size(); ++i)
        if (listeners[i]) listeners[i]->HandleWidgetEvent(this, event, data1, data2);
    // Erasing at depth zero only keeps the outer loops' indices valid.
    if (--notifying == 0) listeners.erase(std::remove(listeners.begin(), listeners.end(), nullptr), listeners.end());
}
