// A whole game written at once: sprites of solid colours, actors with their
// action tables, scripts, paths, timers, global code and embedded files,
// laid out as one game file with a view actor the size of the screen,
// centred on the world's origin. The demo game, the benchmarks and the
// tests that run the player on a file all write their games through it.
#pragma once
#include "tools/writer/action_writer.h"
#include "tools/writer/actor_writer.h"
#include "tools/writer/game_writer.h"
#include "tools/writer/pack.h"
#include "tools/writer/path_writer.h"
#include "tools/writer/script_writer.h"
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testdata {

struct Colour {
    uint8_t b, g, r;
    bool operator==(const Colour& o) const { return b == o.b && g == o.g && r == o.r; }
};
constexpr Colour black{0, 0, 0}, red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0}, yellow{0, 255, 255},
    white{255, 255, 255};

// The outline a solid animation fills within its rectangle.
enum class Shape { box, disc, ring, diamond, star, bricks };

// One animation of one frame, a shape of one colour filling its rectangle
// (a box fills all of it, the others leave their corners clear), with its
// hot spot at the top-left corner, or on its middle pixel.
struct SolidAnimation {
    std::string name;
    int width, height;
    Colour colour;
    bool centred = false;
    Shape shape = Shape::box;
};

// Whether the shape lights that pixel of a width x height rectangle.
bool shapePixel(Shape shape, int width, int height, int x, int y);

// A sprite resource; the actor of the same name shows its animations.
struct SolidSpriteDef {
    std::string name;
    std::vector<SolidAnimation> animations;
};

// A font of 3 x 5 block figures drawn at twice their size in one colour:
// glyphs kDigitWidth x kDigitHeight, kDigitAdvance apart. A digit font has
// the ten digits only, kDigitHeight a line; a letter font has the codes
// from ' ' to 'Z' (capitals, digits and punctuation), kLetterLineHeight a
// line, so that the lines of a longer text stand apart.
struct DigitFontDef {
    std::string name;
    Colour colour;
    bool letters = false;
};
constexpr int kDigitWidth = 6, kDigitHeight = 10, kDigitAdvance = 8, kLetterLineHeight = 14;
// Whether the character's glyph lights that pixel: a digit's, or in a
// letter font any code from ' ' to 'Z' (those without a figure are blank).
bool figurePixel(char c, int x, int y);
// A text in a digit font: shows `text`, editable or not.
TextDef digitText(const std::string& font, const std::string& text, bool editable = false);
// A text in a letter font, its lines apart at each '\n'.
TextDef letterText(const std::string& font, const std::string& text);

struct GameSpec {
    // A definition version of 8 or less writes the old layout: every
    // record in place, in list order, and no global code.
    Era era;
    PropertiesDef properties;  // width and height are also the view's
    std::vector<SolidSpriteDef> sprites;
    std::vector<DigitFontDef> fonts;
    std::vector<ActorDef> actors;  // the view is added after them
    bool withoutView = false;      // data that holds no view
    std::vector<ActionTableDef> tables;
    std::vector<ScriptDef> scripts;
    std::vector<PathDef> paths;
    std::vector<TimerDef> timers;
    std::vector<GlobalVarDef> globals;
    std::vector<CodeUnit> globalCode;
    std::vector<EmbeddedFile> files;
    // Data resources besides the sprites, by name.
    std::vector<std::pair<std::string, Bytes>> binaryData;
    std::vector<std::pair<std::string, std::string>> textData;
};

// A game of that screen size that hides the mouse pointer.
GameSpec screenGame(int width, int height);

// An actor that shows the animation of its sprite, created at the start.
ActorDef spriteActor(const std::string& name, const std::string& animation, int x, int y, uint32_t depth = 30000);
// An actor that shows that text, its top-left corner at (x, y), created at the start.
ActorDef textActor(const std::string& name, const TextDef& text, int x, int y, uint32_t depth = 30000);

// A record of that type for that event, acting on its target.
RecordImage actionRecord(uint16_t type, uint32_t event, const std::string& target = "Event Actor");
// A record that runs the script of that function name.
RecordImage scriptAction(uint32_t event, const std::string& functionName);

// A key's script: while the key is held, or once per press.
RecordImage keyScript(uint32_t key, const std::string& functionName, bool oncePerPress = false);
// The table of an actor: these records, in order.
ActionTableDef actionTableOf(const std::string& actor, const std::vector<RecordImage>& records);
// A path through keys (frame, x, y) from the actor's start, all straight.
PathDef straightPath(const std::string& name, const std::vector<std::array<int, 3>>& keys);

Bytes writeGameSpec(const GameSpec& game);

}  // namespace testdata
