// What the plain actor's kind decides (hits, cursor, tip), its image by type, and the
// traffic between the actor and its script record.
#include "runtime/world/actor.h"
#include "core/geometry.h"
#include "core/globals.h"
#include "runtime/world/actor_registry.h"
#include "runtime/world/actor_slow_canvas.h"
#include "runtime/data/game_state.h"
#include "sprite/canvas.h"
#include "sprite/sprite.h"
#include <cmath>
#include <cstring>

namespace {

// The image of actors without one of their own; never destroyed.
KrNullImage* const nullImage = new KrNullImage;

}  // namespace

double limitTransparency(double t)
{
    if (!(t >= 0)) return 0;  // NaN too
    return t > 1 ? 1 : t;
}

// Never null: an image that isn't set gives the shared null image, so callers such as
// PrepareScriptVars use the result unchecked.
KrImage* Actor::GetImage() const
{
    KrImage* image = nullptr;
    if (type == ACTOR_TYPE_SPRITE)
        image = sprite;
    else if (type == ACTOR_TYPE_CANVAS)
        image = canvas;
    else
        image = frameImage;
    return image ? image : nullImage;
}

void Actor::SetTable(Action* table)
{
    if (table == action) return;
    // Retain comes before release, so a new table that hangs on the old one can't vanish in
    // between.
    if (table) worldServices().actorActions->retain(table);
    if (action) worldServices().actorActions->release(action);
    action = table;
}

// ---- what the actor's kind decides ----

bool Actor::HitTest(int32_t, int32_t)
{
    return false;
}

const stCursor* Actor::GetCursor()
{
    // Outside game mode a region shows its own cursor even without frames; other kinds need a
    // cursor with frames, and null means the system cursor.
    if (type == ACTOR_TYPE_REGION) return inGameMode() ? nullptr : &cursor;
    return cursor.framesAcross ? &cursor : nullptr;
}

const char* Actor::GetTip()
{
    return nullptr;
}

// ---- the script record ----

void Actor::CopyVarsToCopy()
{
    // The copy is what ApplyScriptVars compares against to find what the script changed. Size and
    // previous position are left out, so changes to them aren't noticed there.
    stActorVars& c = *varsCopy;
    const stActorVars& v = *vars;
    c.x = v.x;
    c.y = v.y;
    c.xscreen = v.xscreen;
    c.yscreen = v.yscreen;
    c.animpos = v.animpos;
    c.xvelocity = v.xvelocity;
    c.yvelocity = v.yvelocity;
    c.directional_velocity = v.directional_velocity;
    c.angle = v.angle;
    c.r = v.r;
    c.g = v.g;
    c.b = v.b;
    c.transp = v.transp;
    c.textNumber = v.textNumber;
    std::memcpy(c.text, v.text, sizeof c.text);
}

void Actor::PrepareScriptVars(int32_t usage)
{
    stActorVars& v = *vars;
    Set(ACTOR_IN_SCRIPT, true);
    const bool saved = Has(ACTOR_ANTERIOR_SAVED);
    // A velocity of 0 is replaced by the movement since the saved position: x 110 after 100 gives
    // 10. The flag lets ApplyScriptVars take it back.
    const bool deriveX = v.xvelocity == 0 && saved;
    if (deriveX) v.xvelocity = v.x - anteriorX;
    Set(ACTOR_XVELOCITY_DERIVED, deriveX);
    const bool deriveY = v.yvelocity == 0 && saved;
    if (deriveY) v.yvelocity = v.y - anteriorY;
    Set(ACTOR_YVELOCITY_DERIVED, deriveY);

    const KrTransform& composite = GetImage()->CompositeTransform();
    v.xscreen = krFixedToPixel(composite.x);
    v.yscreen = krFixedToPixel(composite.y);
    // Until its first frame has ended an actor has no previous place but
    // the one it stands on.
    v.xprevious = saved ? anteriorX : v.x;
    v.yprevious = saved ? anteriorY : v.y;
    if (usage & 6) {
        if (xPath && yPath)
            v.angle = worldServices().actorPaths->angle(xPath, truncToInt32(v.pathxpos));
        else if (v.xvelocity == 0 && v.yvelocity == 0)
            v.angle = 0;
        else
            v.angle = computeDirection(0, 0, v.xvelocity, v.yvelocity);
        v.directional_velocity = std::sqrt(v.xvelocity * v.xvelocity + v.yvelocity * v.yvelocity);
    }
    // Measured against the old copy, so this has to come before CopyVarsToCopy, which makes the
    // two animation positions equal.
    if ((usage & 1) && (v.animpos != varsCopy->animpos || v.width < 1 || v.height < 1)) {
        v.width = GetWidth();
        v.height = GetHeight();
    }
    PrepareTextVars();
    CopyVarsToCopy();
}

void Actor::ApplyScriptVars(int32_t usage)
{
    stActorVars& v = *vars;
    stActorVars& c = *varsCopy;
    Set(ACTOR_IN_SCRIPT, false);
    // A derived velocity the script left alone goes back to 0; otherwise the 10 of the example
    // would stay as a real velocity.
    if (Has(ACTOR_XVELOCITY_DERIVED) && v.xvelocity == c.xvelocity) v.xvelocity = 0;
    if (Has(ACTOR_YVELOCITY_DERIVED) && v.yvelocity == c.yvelocity) v.yvelocity = 0;
    // A changed angle or speed wins over xvelocity and yvelocity. The sine is negated because y
    // grows downwards: angle 90 at speed 5 gives about 0 and -5. This follows the resets above,
    // which could otherwise wipe out the new values.
    if ((usage & 6) && (v.directional_velocity != c.directional_velocity || v.angle != c.angle)) {
        const double a = v.angle * pi / 180.0;
        v.xvelocity = std::cos(a) * v.directional_velocity;
        v.yvelocity = -std::sin(a) * v.directional_velocity;
    }

    KrImage* image = GetImage();
    // When a script changes both the position and the screen position, the position wins and the
    // screen position is read back from the image.
    if (v.x != c.x || v.y != c.y) {
        const int32_t fx = toFixed(v.x), fy = toFixed(v.y);
        // Compared in fixed point, 2048 units to a pixel, so a change too small for that causes no
        // redraw.
        if (fx != image->Transform().x || fy != image->Transform().y) {
            image->SetPos(fx, fy);
            static_cast<KrImNode*>(image)->Invalidate();
        }
        v.xscreen = image->CompositeTransform().x / 2048.0;
        v.yscreen = image->CompositeTransform().y / 2048.0;
        actorMovedFlag = 1;
    } else if (v.xscreen != c.xscreen || v.yscreen != c.yscreen) {
        if (Has(ACTOR_IS_VIEW)) {
            v.xscreen = v.yscreen = c.xscreen = c.yscreen = 0;
        } else {
            SetScreenPos(v.xscreen, v.yscreen);
        }
    }
    if (v.r != c.r || v.g != c.g || v.b != c.b) SetColor(truncToInt32(v.r), truncToInt32(v.g), truncToInt32(v.b));
    if (v.transp != c.transp) SetTransparency(v.transp);
    if (v.animpos != c.animpos) {
        int32_t f = truncToInt32(v.animpos);
        if (sprite) {
            const int32_t count = sprite->GetAction() ? sprite->GetAction()->NumFrames() : 0;
            // The order of the two limits matters: with 8 frames 9.7 becomes 9 and then 7, while
            // with no frames the -1 from this line is raised to 0 by the next.
            if (f > count - 1) f = count - 1;
            if (f < 0) f = 0;
            sprite->SetFrame(f);
        }
        v.animpos = f;
    }
    ApplyTextVars();
}
