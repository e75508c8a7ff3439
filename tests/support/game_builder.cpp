/*
 * Turns short descriptions of sprites, fonts, actors, scripts and paths into the bytes of a
 * complete game file. The first helpers make single parts, which a test puts into a GameSpec;
 * writeGameSpec then does all the encoding. It puts resources into a container and game logic into
 * a definition, and joins the two with the extra files. The era decides the layout: old
 * definitions hold their records in place, newer ones hold name lists matched by position to a
 * list of blobs.
 */
#include "tests/support/game_builder.h"

#include "runtime/action_record.h"
#include "sprite/resource.h"
#include "tests/support/definition_blobs.h"
#include "tests/support/font_writer.h"
#include "tests/support/sprite_writer.h"

namespace testdata {

namespace {

// Rows of the 3 x 5 figures, top first, the left column in bit 2.
const uint8_t kDigitRows[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Draws each figure by asking digitPixel for every pixel, so tests that call digitPixel compare
// against the same shapes.
Bytes digitFontBody(const Era& era, const DigitFontDef& def)
{
    FontRecord font;
    font.sprite.name = def.name;
    font.sprite.actions.push_back({"NONE", 0, {}});
    // The frames are added from '0' to '9' without gaps; together with firstCode this makes the
    // frame index the character code less '0', so '7' is frame 7.
    for (char d = '0'; d <= '9'; ++d) {
        SpritePicture picture(kDigitWidth, kDigitHeight);
        for (int y = 0; y < kDigitHeight; ++y)
            for (int x = 0; x < kDigitWidth; ++x)
                if (digitPixel(d, x, y)) picture.set(x, y, def.colour.b, def.colour.g, def.colour.r);
        FrameRecord glyph = frameFromPicture(picture);
        // The step to the next character is kDigitAdvance, set apart from the picture's own width.
        glyph.deltaX = kDigitAdvance;
        glyph.deltaY = kDigitHeight;
        font.sprite.actions[0].frames.push_back(glyph);
    }
    font.firstCode = '0';
    return writeFontBody(font, {era.minor(), true});
}

}  // namespace

// Each cell of the 3 x 5 figure covers 2 x 2 pixels. For '1' at x = 2, y = 2 the row is 6 (binary
// 110), shifted right by 2 - 1 = 1 to give 3, whose low bit is set; at x = 4 the shift is 0 and
// the bit is clear. Points outside the figure and characters other than digits give false. The
// table bounds the size: a width above 6 would make the shift negative, and a height above 10
// would read past the row.
bool digitPixel(char digit, int x, int y)
{
    if (digit < '0' || digit > '9' || x < 0 || y < 0 || x >= kDigitWidth || y >= kDigitHeight) return false;
    return (kDigitRows[digit - '0'][y / 2] >> (2 - x / 2)) & 1;
}

TextDef digitText(const std::string& font, const std::string& text, bool editable)
{
    TextDef t;
    t.text = text;
    t.font = font;
    // The range of ten characters from '0' matches the glyphs that digitFontBody writes.
    t.firstChar = '0';
    t.charCount = 10;
    t.editable = editable ? 1 : 0;
    t.takesFocus = editable ? 1 : 0;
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

// The one animation is also the initial one, so its name must be that of an animation the game's
// sprites define.
ActorDef spriteActor(const std::string& name, const std::string& animation, int x, int y, uint32_t depth)
{
    ActorDef d;
    d.name = name;
    AnimationEntryDef entry;
    entry.name = animation;
    d.animations = {entry};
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

// The function name goes into the 32-byte field at offset 72. Other action types put their own
// data there, so the type and this field belong together.
RecordImage scriptAction(uint32_t event, const std::string& functionName)
{
    RecordImage r = actionRecord(ACTION_SCRIPT, event);
    r.text(72, 32, functionName);
    return r;
}

// Extends a script action on the key-down event with the key code at offset 40 and the repeat flag
// in the byte at 44.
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

// Each key is {frame, x, y}. The frame is narrowed to 16 bits, so it must lie between 0 and 65535.
PathDef straightPath(const std::string& name, const std::vector<std::array<int, 3>>& keys)
{
    PathDef p;
    p.name = name;
    for (const auto& k : keys) {
        PathKeyDef key;
        key.frame = uint16_t(k[0]);
        key.x = k[1];
        key.y = k[2];
        key.linear = 1;
        p.keys.push_back(key);
    }
    return p;
}

Bytes writeGameSpec(const GameSpec& game)
{
    const Era& era = game.era;
    ContainerWriter container(era);
    // One sequence of ids runs through both kinds of data: two binary entries take 1 and 2, and
    // the first text takes 3.
    uint32_t id = 1;
    for (const auto& [name, data] : game.binaryData) container.addBinaryData(name, id++, data);
    for (const auto& [name, text] : game.textData) container.addTextData(name, id++, text);
    GameDefinitionDef def;
    def.properties = game.properties;
    def.timers = game.timers;
    def.globals = game.globals;
    def.globalCode = game.globalCode;
    for (const SolidSpriteDef& s : game.sprites) {
        std::vector<ActionRecord> actions;
        for (const SolidAnimation& a : s.animations) {
            SpritePicture picture(a.width, a.height);
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x) picture.set(x, y, a.colour.b, a.colour.g, a.colour.r);
            // A centred picture is moved back by half its size: one 16 pixels wide gets the offset
            // -8, which puts the actor's position in its middle. Odd sizes round down, so 5 gives
            // 2.
            const int hotX = a.centred ? a.width / 2 : 0, hotY = a.centred ? a.height / 2 : 0;
            actions.push_back({a.name, 1, {frameFromPicture(picture, -hotX, -hotY)}});
            // Animations of all sprites go into one shared list under their plain names, so two
            // sprites that use the same animation name add two entries with that name.
            def.sharedAnimations.push_back(SharedAnimationDef{a.name, a.name, "", {1, 1, 0, 0, 0, 0}, 30});
        }
        container.add(
            {s.name, KR_SPRITE_RESOURCE, writeSpriteBody(SpriteRecord{s.name, 1, actions}, {era.minor(), true}), true});
    }
    for (const DigitFontDef& f : game.fonts) container.add({f.name, KR_FONT_RESOURCE, digitFontBody(era, f), true});
    // Works on a copy, so that the view can be added without touching the caller's spec. A
    // GameSpec therefore does not list a view for the screen itself.
    std::vector<ActorDef> actors = game.actors;
    actors.push_back(screenView(int(game.properties.width), int(game.properties.height)));
    GameFileDef file;
    // Built only now, after the data, sprites and fonts have all been added.
    file.container = container.build(0);
    file.files = game.files;

    // Version 8 and below return from inside this branch; the name lists and blobs further down
    // are for later versions only.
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
    // Every name pushed into an index needs its blob pushed in the same step, and the four loops
    // must keep their order: actions, paths, scripts, actors. With two tables and one path, the
    // path's blob is number 2, counted from 0. A blob left out or moved would shift all the later
    // ones onto wrong names.
    for (const ActionTableDef& t : game.tables) {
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
        // The clone index is part of the entry's name, so clones of one actor stay distinct: clone
        // 0 of wall is entered as "wall.0".
        def.actors.push_back({a.name + "." + std::to_string(a.cloneIndex), 0});
        blobs.push_back(writeActorRecord(era, a));
    }
    file.definition = definitionWith(era, def, blobs);
    return buildGameFile(era, file);
}

}  // namespace testdata
