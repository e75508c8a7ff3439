// The actor's text: making, showing and replacing it, and the text steps
// of the script record.
#include <cstdlib>
#include <cstring>
#include "runtime/world/actor.h"
#include "runtime/world/text.h"
#include "runtime/world/actor_sequences.h"
#include "sprite/engine.h"
#include "sprite/font_resource.h"
#include "sprite/text_widget.h"
#include "sprite/widget_dispatcher.h"

namespace {

// A string shorter than the record's field goes into it.
void copyIntoRecord(char (&field)[kMaxScriptText], vekString text)
{
    if (text.GetLength() >= kMaxScriptText) return;
    std::memcpy(field, text.GetCharBuf(), size_t(text.GetLength()) + 1);
}

}  // namespace

std::unique_ptr<Text> Actor::AddText(const stActorText& settings, bool takeInput)
{
    auto text = std::make_unique<Text>(settings, this, takeInput);
    if (!text->HasWidget()) return nullptr;
    return text;
}

void Actor::SetText(std::unique_ptr<Text> text)
{
    // A text replacing another leaves the keys with the field the player
    // types in: the replaced field's focus goes to its new widget, and
    // another field's focus does not move to its neighbour in the Tab order
    // when the old widget leaves the dispatcher (a new widget that asks for
    // the focus keeps it).
    KrWidgetDispatcher* dispatcher = KrWidgetDispatcher::Existing();
    KrWidget* typedIn = dispatcher && shownText && text ? dispatcher->Focused() : nullptr;
    if (typedIn && typedIn == text->Widget()) typedIn = nullptr;
    if (typedIn && typedIn == shownText->Widget()) typedIn = text->Widget();
    if (shownText)
        shownText.reset();
    else if (text && numberWidth == 0)
        numberWidth = text->Settings().text.GetLength();
    if (text) {
        Set(ACTOR_COLLISION_ENABLED, false);
        if (krEngine) krEngine->DirtyList()->AddRect(GetBounds());
        SetAnimation("text", false);
    } else {
        Set(ACTOR_COLLISION_ENABLED, true);
        const bool ownSequences = type == ACTOR_TYPE_SPRITE && sequences && sequences->Count() > 2;
        SetAnimation(GetAnimName(ownSequences ? 2 : 0), false);
        numberWidth = 0;
    }
    shownText = std::move(text);
    if (shownText && recordTextLength(*vars) == 0) copyIntoRecord(vars->text, shownText->Settings().text);
    if (typedIn && dispatcher->Focused() != typedIn) dispatcher->SetKeyFocus(typedIn);
}

void Actor::UpdateText(const vekString& newText)
{
    if (shownText) {
        const stActorText& settings = shownText->Settings();
        const KrTextWidgetSettings& shown = shownText->Widget()->Settings();
        int width = 0, lines = 1;
        Text::FieldSize(shownText->Font(), shownText->Editable(), newText, width, lines);
        if (width != shown.width || shownText->Font()->FontHeight() * lines != shown.height) {
            // The new text is made before the old one goes, so the font
            // keeps a user and stays in the vault.
            stActorText changed = settings;
            changed.text = newText;
            SetText(AddText(changed));
        } else {
            shownText->SetText(newText);
        }
    }
    copyIntoRecord(vars->text, newText);
    Set(ACTOR_TEXT_REFRESH_PENDING, false);
}

void Actor::PrepareTextVars()
{
    if (!shownText || !shownText->Editable()) return;
    vekString typed = shownText->GetText();
    const char* s = typed.GetCharBuf();
    const size_t n = std::min<size_t>(size_t(typed.GetLength()), kMaxScriptText - 1);
    std::memcpy(vars->text, s, n);
    vars->text[n] = 0;
    vars->textNumber = n ? std::atof(vars->text) : 0;
}

void Actor::ApplyTextVars()
{
    if (!shownText) return;
    const stActorVars& v = *vars;
    const stActorVars& c = *varsCopy;
    const bool number = v.textNumber != c.textNumber;
    vekString newText;
    if (number)
        newText = vekString(v.textNumber, numberWidth);
    else if (std::strncmp(v.text, c.text, kMaxScriptText) != 0)
        newText = vekString(v.text, kMaxScriptText);
    else
        return;
    if (IsVisible()) {
        UpdateText(newText);
        return;
    }
    Set(ACTOR_TEXT_REFRESH_PENDING, true);
    if (number) copyIntoRecord(vars->text, newText);
}

void Actor::ShowPendingText()
{
    if (!Has(ACTOR_TEXT_REFRESH_PENDING) || !IsVisible()) return;
    if (shownText) UpdateText(vekString(vars->text, kMaxScriptText));
    Set(ACTOR_TEXT_REFRESH_PENDING, false);
}
