// Fuzz target: key and pointer streams against an editable multi-line text
// widget 40 pixels wide (10-pixel glyphs, 3 rows), through the dispatcher.
//
// Input: 2 bytes per event. Byte 0 picks the event: 0-9 an editing key
// (Backspace, Delete, the arrows, Home, End, Page Up, Page Down, Return),
// 10 a left press and 11 its release at byte 1 (x = low nibble x 3, y =
// high nibble x 3), 12 a motion there, anything else a typed character
// byte 1 (control characters and codes the font lacks included).
// After every event the widget's line array must hold: at least the window's
// lines, the cursor on a line, its column within the shown characters.
#include "sprite/engine.h"
#include "sprite/font_resource.h"
#include "sprite/resource_factory.h"
#include "sprite/text_box.h"
#include "sprite/text_widget.h"
#include "sprite/widget_dispatcher.h"
#include "tests/sprite/sprite_data.h"
#include "tools/writer/font_writer.h"
#include <cstdlib>
#include <memory>

namespace {

void noUpdate(SDL_Surface*, int, SDL_Rect*) {}

KrFontResource* font()
{
    static KrFontResource* made = [] {
        ReaderSettingsScope settings;
        FontRecord f = fontWithAdvances("ten", std::vector<int32_t>(95, 10), 12);
        f.sprite.actions[0].frames[0].width = 0;
        const Bytes body = writeFontBody(f);
        SDL_RWops* rw = SDL_RWFromConstMem(body.data(), int(body.size()));
        KrResource* r = KrResourceFactory::Instance()->Create(KR_FONT_RESOURCE, uint32_t(body.size()), rw, false);
        SDL_RWclose(rw);
        return r ? r->ToFontResource() : nullptr;
    }();
    return made;
}

SDL_Event eventFor(uint8_t kind, uint8_t data)
{
    static const SDLKey keys[] = {SDLK_BACKSPACE, SDLK_DELETE, SDLK_LEFT, SDLK_RIGHT,  SDLK_UP,
                                  SDLK_DOWN,      SDLK_HOME,   SDLK_END,  SDLK_PAGEUP, SDLK_PAGEDOWN};
    SDL_Event e{};
    const Uint16 x = Uint16((data & 15) * 3), y = Uint16((data >> 4) * 3);
    if (kind < 10) {
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = kind == 9 && data & 1 ? SDLK_RETURN : keys[kind];
    } else if (kind == 10 || kind == 11) {
        e.type = kind == 10 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    } else if (kind == 12) {
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLKey(data);
        e.key.keysym.unicode = data;
    }
    return e;
}

void check(bool holds)
{
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!font()) return 0;
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 48, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    {
        auto engine = std::make_unique<KrSpriteEngine>(screen);
        engine->display.updateRects = noUpdate;
        KrTextWidgetSettings s;
        s.font = font();
        s.width = 40;
        s.height = 36;
        s.multiLine = s.editable = s.takesFocus = true;
        auto* widget = new KrTextWidget(s, nullptr);
        engine->Tree()->AddNode(widget, nullptr);
        engine->Tree()->Walk();
        KrTextBox* box = widget->TextBox();
        for (size_t i = 0; i + 1 < size; i += 2) {
            KrWidgetDispatcher::Instance()->HandleEvent(eventFor(data[i], data[i + 1]));
            engine->Tree()->Walk();
            check(box->LineCount() >= box->VisibleLines());
            check(widget->CursorLine() >= 0 && widget->CursorLine() < box->LineCount());
            check(widget->CursorColumn() >= 0 && widget->CursorColumn() <= box->LineLength(widget->CursorLine()));
            check(box->HorizontalStart() >= 0);
        }
        KrWidgetDispatcher::Instance()->HandleEvent(eventFor(11, 0));
    }
    SDL_FreeSurface(screen);
    return 0;
}
