/*
 * Turns a short description of a game into the bytes of a complete game file. Small helpers fill
 * in actor, text, record and path definitions, while figurePixel and shapePixel decide pixel by
 * pixel what the generated fonts and sprites show. writeGameSpec brings it together: resources go
 * into the container, the logic goes into the definition, and the era's version decides whether
 * records stand in place or behind the definition as indexed blobs. Both ways end in
 * buildGameFile.
 */
#include "tools/writer/game_builder.h"

#include "runtime/data/action_record.h"
#include "sprite/resource.h"
#include "tools/writer/definition_blobs.h"
#include "tools/writer/font_writer.h"
#include "tools/writer/sprite_writer.h"

#include <cmath>

namespace testdata {

namespace {

// The 3 x 5 figures from ' ' to 'Z', one digit per row, top first, the left
// column in bit 2; "" for a code without a figure (blank).
const char* const kFigures[] = {
    "",      "22202", "55000", "",      "",      "",      "",      "22000", "12221", "42224", "",      "02720",
    "00024", "00700", "00002", "11244", "75557", "26227", "71747", "71717", "55711", "74717", "74757", "71111",
    "75757", "75717", "02020", "02024", "12421", "07070", "42124", "71202", "",      "25755", "65656", "34443",
    "65556", "74647", "74644", "34553", "55755", "72227", "11152", "55655", "44447", "57755", "65555", "25552",
    "65644", "25573", "65655", "34216", "72222", "55557", "55552", "55775", "55255", "55222", "71247",
};
// The first code is also the base of the lookup: a character's figure sits at its code minus
// kFirstFigure, so the table must stay in code order without gaps.
constexpr char kFirstFigure = ' ', kLastFigure = 'Z';
static_assert(sizeof kFigures / sizeof kFigures[0] == kLastFigure - kFirstFigure + 1, "one figure per code");

// Draws one frame per code in ascending order, so that firstCode plus the glyph index gives the
// code. The record's code list stays empty, and writeFontBody counts the codes up in the same way.
Bytes digitFontBody(const Era& era, const DigitFontDef& def)
{
    FontRecord font;
    font.sprite.name = def.name;
    font.sprite.actions.push_back({"NONE", 0, {}});
    const char first = def.letters ? kFirstFigure : '0', last = def.letters ? kLastFigure : '9';
    for (char c = first; c <= last; ++c) {
        SpritePicture picture(kDigitWidth, kDigitHeight);
        for (int y = 0; y < kDigitHeight; ++y)
            for (int x = 0; x < kDigitWidth; ++x)
                if (figurePixel(c, x, y)) picture.set(x, y, def.colour.b, def.colour.g, def.colour.r);
        // A blank figure has no pixels, only its advance.
        FrameRecord glyph = kFigures[c - kFirstFigure][0] == '\0' ? FrameRecord{} : frameFromPicture(picture);
        glyph.deltaX = kDigitAdvance;
        glyph.deltaY = def.letters ? kLetterLineHeight : kDigitHeight;
        font.sprite.actions[0].frames.push_back(glyph);
    }
    font.firstCode = uint32_t(first);
    // Passed on by address, so it has to outlive the call to writeFontBody.
    const StringCodec codec = era.recordCodec();
    return writeFontBody(font, {era.minor(), true, &codec});
}

// Even-odd test: each edge crossed by a ray from the point towards larger x flips the result. y
// grows downwards, so corner 0 at (0, -1) is the upper point.
bool inStar(double px, double py)
{
    // A five-pointed star of radius 1 around the origin, a point upwards:
    // its ten corners alternate between radius 1 and the inner radius.
    const double pi = 3.14159265358979323846, inner = 0.45;
    bool inside = false;
    // j trails i by one corner and starts at 9, which closes the outline with the edge from the
    // last corner to the first.
    for (int i = 0, j = 9; i < 10; j = i++) {
        const double ri = i % 2 ? inner : 1, rj = j % 2 ? inner : 1;
        const double xi = ri * std::sin(i * pi / 5), yi = -ri * std::cos(i * pi / 5);
        const double xj = rj * std::sin(j * pi / 5), yj = -rj * std::cos(j * pi / 5);
        // The first condition passes only edges whose ends lie on different sides of py, which
        // also keeps yj - yi from being 0 in the division.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

}  // namespace

bool figurePixel(char c, int x, int y)
{
    // Has to come before the lookup, since the code and y index the table and its rows directly.
    if (c < kFirstFigure || c > kLastFigure || x < 0 || y < 0 || x >= kDigitWidth || y >= kDigitHeight) return false;
    const char* rows = kFigures[c - kFirstFigure];
    // Halving x and y draws each cell of the figure as 2 x 2 pixels. For '1' at y = 2 the row
    // digit is 6, binary 110, so x 0 to 3 are lit and x 4 and 5 are not.
    return rows[0] != '\0' && ((rows[y / 2] - '0') >> (2 - x / 2)) & 1;
}

// Scales the rectangle to -1 to 1 on both axes: at width 4, x 0 to 3 become -0.75, -0.25, 0.25 and
// 0.75. A disc in an oblong rectangle is therefore an ellipse.
bool shapePixel(Shape shape, int width, int height, int x, int y)
{
    // The pixel's centre, in units of the half width and half height from
    // the middle of the rectangle.
    const double px = (x + 0.5) / (width / 2.0) - 1, py = (y + 0.5) / (height / 2.0) - 1, r2 = px * px + py * py;
    switch (shape) {
    case Shape::box: return true;
    case Shape::disc: return r2 <= 1;
    // The limits apply to the squared distance, so the hole reaches to about 0.63 of the radius,
    // the root of 0.4.
    case Shape::ring: return r2 <= 1 && r2 >= 0.4;
    case Shape::diamond: return std::fabs(px) + std::fabs(py) <= 1;
    case Shape::star: return inStar(px, py);
    case Shape::bricks: {
        // Rows of 8 pixels; the joints of a row lie half a brick from the
        // joints of the next.
        const int row = y / 8, joint = (x + (row % 2) * 8) % 16;
        // The last line of each row is a gap, and so is one column in 16: x = 15, 31 and so on in
        // row 0, x = 7, 23 and so on in row 1.
        return y % 8 != 7 && joint != 15;
    }
    }
    return false;
}

TextDef digitText(const std::string& font, const std::string& text, bool editable)
{
    TextDef t;
    t.text = text;
    t.font = font;
    // This range has to match the ten glyphs digitFontBody draws for a font without letters.
    t.firstChar = '0';
    t.charCount = 10;
    t.editable = editable ? 1 : 0;
    t.takesFocus = editable ? 1 : 0;
    return t;
}

TextDef letterText(const std::string& font, const std::string& text)
{
    TextDef t;
    t.text = text;
    t.font = font;
    t.firstChar = uint16_t(kFirstFigure);
    // 90 - 32 + 1 = 59 codes, the range digitFontBody draws when letters is set.
    t.charCount = uint16_t(kLastFigure - kFirstFigure + 1);
    return t;
}

GameSpec screenGame(int width, int height)
{
    GameSpec game;
    game.properties.width = uint16_t(width);
    game.properties.height = uint16_t(height);
    game.properties.showMouse = 0;
    return game;
}

ActorDef spriteActor(const std::string& name, const std::string& animation, int x, int y, uint32_t depth)
{
    ActorDef d;
    d.name = name;
    AnimationEntryDef entry;
    entry.name = animation;
    d.animations = {entry};
    // Names the single entry above, so the two must stay the same string.
    d.initialAnimation = animation;
    d.x = x;
    d.y = y;
    d.depth = depth;
    return d;
}

ActorDef textActor(const std::string& name, const TextDef& text, int x, int y, uint32_t depth)
{
    ActorDef d;
    d.name = name;
    d.x = x;
    d.y = y;
    d.depth = depth;
    d.hasText = true;
    d.text = text;
    return d;
}

RecordImage actionRecord(uint16_t type, uint32_t event, const std::string& target)
{
    RecordImage r;
    r.type(type).target(target).event(event);
    return r;
}

// The record refers to its script by name; writeGameSpec lists scripts in the index under that
// same functionName.
RecordImage scriptAction(uint32_t event, const std::string& functionName)
{
    RecordImage r = actionRecord(ACTION_SCRIPT, event);
    r.text(72, 32, functionName);
    return r;
}

RecordImage keyScript(uint32_t key, const std::string& functionName, bool oncePerPress)
{
    RecordImage r = scriptAction(EVENT_KEY_DOWN, functionName);
    r.u32(40, key).u8(44, oncePerPress ? 1 : 0);
    return r;
}

ActionTableDef actionTableOf(const std::string& actor, const std::vector<RecordImage>& records)
{
    ActionTableDef t;
    t.name = actor;
    for (const RecordImage& r : records) t.records.push_back({r});
    return t;
}

PathDef straightPath(const std::string& name, const std::vector<std::array<int, 3>>& keys)
{
    PathDef p;
    p.name = name;
    for (const auto& k : keys) {
        PathKeyDef key;
        // Frames are kept in 16 bits, so k[0] has to lie between 0 and 65535.
        key.frame = uint16_t(k[0]);
        key.x = k[1];
        key.y = k[2];
        key.linear = 1;
        p.keys.push_back(key);
    }
    return p;
}

// Fills the container first, then the definition, and joins them at the end. The spec itself is
// not changed: the view and the shared animations go into local copies.
Bytes writeGameSpec(const GameSpec& game)
{
    const Era& era = game.era;
    ContainerWriter container(era);
    // The ids run on from the binary data into the text data, so no two of these resources share
    // one.
    uint32_t id = 1;
    for (const auto& [name, data] : game.binaryData) container.addBinaryData(name, id++, data);
    for (const auto& [name, text] : game.textData) container.addTextData(name, id++, text);
    GameDefinitionDef def;
    def.properties = game.properties;
    def.timers = game.timers;
    def.globals = game.globals;
    def.globalCode = game.globalCode;
    // Sprite records are read under the definition's string settings.
    const StringCodec codec = era.recordCodec();
    for (const SolidSpriteDef& s : game.sprites) {
        std::vector<ActionRecord> actions;
        for (const SolidAnimation& a : s.animations) {
            SpritePicture picture(a.width, a.height);
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x)
                    if (shapePixel(a.shape, a.width, a.height, x, y))
                        picture.set(x, y, a.colour.b, a.colour.g, a.colour.r);
            // Integer halves: a centred picture 7 pixels wide has its hot spot at x = 3, and its
            // frame is placed at -3.
            const int hotX = a.centred ? a.width / 2 : 0, hotY = a.centred ? a.height / 2 : 0;
            actions.push_back({a.name, 1, {frameFromPicture(picture, -hotX, -hotY)}});
            // Collected for every era, but writeDefinition stores the list only from version 39
            // on. An animation name used by two sprites is entered twice.
            def.sharedAnimations.push_back(SharedAnimationDef{a.name, a.name, "", {1, 1, 0, 0, 0, 0}, 30});
        }
        container.add(
            {s.name, KR_SPRITE_RESOURCE, writeSpriteBody(SpriteRecord{s.name, 1, actions}, {era.minor(), true, &codec}), true});
    }
    for (const DigitFontDef& f : game.fonts) container.add({f.name, KR_FONT_RESOURCE, digitFontBody(era, f), true});
    std::vector<ActorDef> actors = game.actors;
    // Added last, so the view does not shift the positions of the listed actors.
    if (!game.withoutView) actors.push_back(screenView(int(game.properties.width), int(game.properties.height)));
    GameFileDef file;
    // Record positions count from the start of the file. The start is 0 because no prefix is set
    // on this file.
    file.container = container.build(0);
    file.files = game.files;

    // The limit must agree with the one in writeDefinition, which at 8 or below writes the old
    // lists and ignores the indexes; records put in the wrong set would be left out of the file.
    if (era.definitionVersion <= 8) {
        // The old layout holds every record in place, in list order.
        def.oldActionTables = oldActionTables(era, game.tables);
        for (const PathDef& p : game.paths) def.oldPaths.push_back(pathRecord(era, p));
        for (const ScriptDef& s : game.scripts) def.oldScripts.push_back(scriptRecord(era, s));
        for (const ActorDef& a : actors) def.oldActors.push_back(writeActorRecord(era, a));
        file.definition = writeDefinition(era, def);
        return buildGameFile(era, file);
    }
    // The blobs in the order of the definition's indexes.
    std::vector<Bytes> blobs;
    for (const ActionTableDef& t : game.tables) {
        // The 0 holds the place until definitionWith sets the offset. It matches entries and blobs
        // by position alone, so each entry added here and below needs its blob added in the same
        // step.
        def.actions.push_back({t.name, 0});
        blobs.push_back(actionTable(era, t));
    }
    for (const PathDef& p : game.paths) {
        def.paths.push_back({p.name, 0});
        blobs.push_back(pathRecord(era, p));
    }
    for (const ScriptDef& s : game.scripts) {
        def.scripts.push_back({s.functionName, 0});
        blobs.push_back(scriptRecord(era, s));
    }
    for (const ActorDef& a : actors) {
        // Actors are indexed by name and clone number, so clone 0 of "ship" is listed as "ship.0".
        def.actors.push_back({a.name + "." + std::to_string(a.cloneIndex), 0});
        blobs.push_back(writeActorRecord(era, a));
    }
    file.definition = definitionWith(era, def, blobs);
    return buildGameFile(era, file);
}

}  // namespace testdata
