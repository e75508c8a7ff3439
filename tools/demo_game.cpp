// Writes the demo game: a game file that the player finds beside itself
// (vekora.dat) and opens in a window of the game's own size, with the
// game's icon.
//
//   vek_demo_game OUTPUT
#include "tests/support/game_writer.h"
#include "tests/support/sound_writer.h"
#include <cstdio>

using namespace testdata;

namespace {

// A 32 x 32 24-bit BMP: a blue square with a yellow diagonal.
std::vector<uint8_t> iconBmp()
{
    const int size = 32;
    const uint32_t row = size * 3;
    ByteWriter w;
    w.raw("BM", 2);
    w.u32(54 + row * size);
    w.u32(0);
    w.u32(54);
    w.u32(40);
    w.s32(size);
    w.s32(size);
    w.u16(1);
    w.u16(24);
    w.u32(0);
    w.u32(row * size);
    w.zeros(16);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool diagonal = x == y || x == size - 1 - y;
            w.u8(diagonal ? 0x00 : 0xC0); // blue
            w.u8(diagonal ? 0xE0 : 0x40); // green
            w.u8(diagonal ? 0xF0 : 0x20); // red
        }
    return w.bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const Era era{"2.1.5", 49};
    ContainerWriter container(era);
    container.addBinaryData("vek Game Icon", 1, iconBmp());
    container.addTextData("welcome", 2, "Welcome to the demo game.");

    GameDefinitionDef def;
    def.properties.width = 480;
    def.properties.height = 360;
    def.properties.frameRate = 30;
    def.properties.backgroundColour = 0xFF203050;
    def.properties.firstText = "Demo game";

    const std::vector<EmbeddedFile> files = {{"sounds\\beep.wav", soundEntry(49, sineWav(200), true)}};
    if (!writeFile(argv[1], buildGame(era, container, def, files))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
