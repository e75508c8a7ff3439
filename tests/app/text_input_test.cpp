// Text actors in the player, typed into with xdotool on a private X screen:
// two editable fields and a number shown at its width. The screenshots
// count the glyphs each field shows and find its cursor; a script run by a
// key writes what it reads from the actors' text into a file.
#include "player_session.h"

#include "runtime/data/action_record.h"
#include "sprite/resource.h"
#include "tests/sprite_x11/xvfb_server.h"
#include "tools/writer/action_writer.h"
#include "tools/writer/actor_writer.h"
#include "tools/writer/definition_blobs.h"
#include "tools/writer/font_writer.h"
#include "tools/writer/pack.h"
#include "tools/writer/script_writer.h"

#include <gtest/gtest.h>
#include <SDL.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using namespace testdata;

namespace {

const int W = 160, H = 120;
// Glyphs are 5 x 8 white blocks advancing by 6; "7" is only its top row and
// right column. The cursor is a 2 x 8 red box.
const int GlyphW = 5, GlyphH = 8, Advance = 6;
// The fields' top-left corners on the screen (the view is centred on the
// world's origin).
const int FirstY = 10, SecondY = 40, NumberY = 80, FieldX = 10;

SpritePicture glyphPicture(char c)
{
    SpritePicture p(GlyphW, GlyphH);
    for (int y = 0; y < GlyphH; ++y)
        for (int x = 0; x < GlyphW; ++x)
            if (c != '7' || y == 0 || x == GlyphW - 1) p.set(x, y, 255, 255, 255);
    return p;
}

FontRecord screenFont()
{
    FontRecord f;
    f.sprite.name = "font.bmp";
    f.sprite.actions.push_back({"NONE", 0, {}});
    const std::string codes = std::string(" O") + "abcdefghijklmnopqrstuvwxyz0123456789";
    for (char c : codes) {
        FrameRecord glyph = c == ' ' ? FrameRecord{} : frameFromPicture(glyphPicture(c));
        glyph.deltaX = Advance;
        glyph.deltaY = GlyphH;
        f.sprite.actions[0].frames.push_back(glyph);
        f.codes.push_back(uint16_t(c));
    }
    return f;
}

ActorDef textActor(const std::string& name, int screenY, const std::string& text, bool editable)
{
    ActorDef d;
    d.name = name;
    d.x = FieldX - W / 2;
    d.y = screenY - H / 2;
    d.hasText = true;
    d.text.text = text;
    d.text.font = "font.bmp";
    d.text.editable = editable;
    d.text.cursorColour = 0xFFFF0000;  // bytes B, G, R, A: red
    return d;
}

RecordImage scriptOn(uint32_t event, const std::string& function)
{
    RecordImage r;
    r.type(ACTION_SCRIPT).target("Event Actor").event(event).text(72, 32, function);
    return r;
}

Bytes writeGame()
{
    Era era;
    ContainerWriter container(era);
    container.add({"font.bmp", KR_FONT_RESOURCE, writeFontBody(screenFont(), {era.minor(), true}), true});

    const ScriptDef seven{"ex201", "textNumber = 7;", {}};
    const ScriptDef report{"ex202",
                           "FILE *f = fopen(\"out.txt\", \"w\"); fprintf(f, \"%s|%s|%s\\n\", first.text, "
                           "second.text, number.text); fclose(f); ExitGame();",
                           {"first", "second", "number"}};
    RecordImage onF5 = scriptOn(EVENT_KEY_DOWN, report.functionName);
    onF5.u32(40, SDLK_F5);
    ActionTableDef table;
    table.name = "number";
    table.records = {{scriptOn(EVENT_CREATE_ACTOR, seven.functionName)}, {onF5}};

    const ActorDef view = screenView(W, H);
    ActorDef first = textActor("first", FirstY, "     ", true);
    first.text.takesFocus = 1;
    const ActorDef second = textActor("second", SecondY, "     ", true);
    const ActorDef number = textActor("number", NumberY, "000", false);

    GameDefinitionDef def;
    def.properties.width = W;
    def.properties.height = H;
    def.properties.showMouse = 0;
    def.actions = {{"number", 0}};
    def.scripts = {{seven.functionName, 0}, {report.functionName, 0}};
    def.actors = {{"view.0", 0}, {"first.0", 0}, {"second.0", 0}, {"number.0", 0}};
    GameFileDef g;
    g.container = container.build(0);
    g.definition = definitionWith(era, def,
                                  {actionTable(era, table), scriptRecord(era, seven), scriptRecord(era, report),
                                   writeActorRecord(era, view), writeActorRecord(era, first),
                                   writeActorRecord(era, second), writeActorRecord(era, number)});
    return buildGameFile(era, g);
}

// What one field shows on a screenshot: the white glyph pixels in its row
// band, and where its red cursor is (-1 when none).
struct FieldShot {
    int white = 0, cursorX = -1, cursorPixels = 0;
};

FieldShot field(const XvfbServer::Shot& shot, int top)
{
    FieldShot f;
    for (int y = top; y < top + GlyphH; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t p = shot.Pixel(x, y);
            auto on = [&](uint32_t mask) { return (p & mask) > (mask & (mask >> 1)); };
            const bool r = on(shot.redMask), g = on(shot.greenMask), b = on(shot.blueMask);
            if (r && g && b) ++f.white;
            if (r && !g && !b) {
                ++f.cursorPixels;
                if (f.cursorX < 0 || x < f.cursorX) f.cursorX = x;
            }
        }
    return f;
}

std::string describe(const FieldShot& f)
{
    return std::to_string(f.white) + " white, cursor at " + std::to_string(f.cursorX) + " (" +
           std::to_string(f.cursorPixels) + " px)";
}

// A field showing n full glyphs, with the cursor after them or none.
std::function<std::string(const FieldShot&)> shows(int glyphs, bool cursor)
{
    return [glyphs, cursor](const FieldShot& f) -> std::string {
        const bool ok =
            f.white == glyphs * GlyphW * GlyphH &&
            (cursor ? f.cursorPixels == 2 * GlyphH && f.cursorX == FieldX + glyphs * Advance : f.cursorPixels == 0);
        return ok ? "" : describe(f);
    };
}

// "" when the number shows "007": two full glyphs and a "7".
std::string numberShows007(const XvfbServer::Shot& shot)
{
    int wrong = 0;
    for (int y = NumberY; y < NumberY + GlyphH; ++y)
        for (int x = 0; x < W; ++x) {
            const int i = (x - FieldX) / Advance, gx = (x - FieldX) % Advance;
            bool want = x >= FieldX && i < 3 && gx < GlyphW;
            if (want && i == 2) want = y == NumberY || gx == GlyphW - 1;
            const uint32_t p = shot.Pixel(x, y);
            const bool lit = (p & shot.greenMask) > (shot.greenMask & (shot.greenMask >> 1));
            wrong += lit != want;
        }
    return wrong ? std::to_string(wrong) + " pixels differ from 007" : "";
}

// Waits until the two fields look as asked and the number shows "007".
std::string waitFor(const PlayerSession& session, const std::function<std::string(const FieldShot&)>& first,
                    const std::function<std::string(const FieldShot&)>& second)
{
    return session.waitForScreen([&](const XvfbServer::Shot& shot) -> std::string {
        const std::string a = first(field(shot, FirstY)), b = second(field(shot, SecondY)), n = numberShows007(shot);
        return a.empty() && b.empty() && n.empty() ? "" : "first: " + a + "; second: " + b + "; number: " + n;
    });
}

TEST(PlayerText, TypingIntoEditableTextsChangesTheScreenAndTheirText)
{
    if (!canRunUnderX()) GTEST_SKIP() << "no xdotool or Xvfb (build.sh installs them)";
    for (int depth : {24, 16}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        PlayerSession session(writeGame(), W, H, {}, depth);
        ASSERT_TRUE(session.ready()) << "no player window";
        // The blank fields start empty; the first has the focus and its cursor.
        ASSERT_EQ(waitFor(session, shows(0, true), shows(0, false)), "") << "at the start";

        ASSERT_TRUE(session.xdotool("windowfocus --sync %1 type --delay 50 abc"));
        EXPECT_EQ(waitFor(session, shows(3, true), shows(0, false)), "") << "after typing abc";
        ASSERT_TRUE(session.xdotool("windowfocus --sync %1 key --clearmodifiers BackSpace"));
        EXPECT_EQ(waitFor(session, shows(2, true), shows(0, false)), "") << "after Backspace";
        ASSERT_TRUE(session.xdotool("windowfocus --sync %1 key --clearmodifiers Tab"));
        EXPECT_EQ(waitFor(session, shows(2, false), shows(0, true)), "") << "after Tab";
        ASSERT_TRUE(session.xdotool("windowfocus --sync %1 type --delay 50 xyz"));
        // A Ctrl combination types nothing.
        ASSERT_TRUE(session.xdotool("windowfocus --sync %1 key --clearmodifiers ctrl+c"));
        EXPECT_EQ(waitFor(session, shows(2, false), shows(3, true)), "") << "after typing xyz and Ctrl+C";

        session.pressToEnd("F5");
        const ChildResult result = session.waitForExit(kPatienceMs);
        ASSERT_TRUE(result.exited) << "the report script did not end the game\n" << result.err;
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readTextFile(session.folder() + "/out.txt"), "ab|xyz|007\n") << result.err;
    }
}

}  // namespace
