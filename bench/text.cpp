// A text box of 100 lines of 80 characters on a 640 x 480 screen, in a font
// of 95 glyphs 6 x 4 pixels with pixels of their own. Two cases, each frame
// followed by one engine Draw:
//   whole box   every line is set to a new text (two sets of texts take
//               turns), so every glyph sprite is re-framed, moved and drawn;
//   one line    one line of an otherwise unchanged box gets a new text.
// Printed: the median time of a frame of each case and their ratio.
//
//   bench_text [frames]
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "bench/timing.h"
#include "core/reader_settings.h"
#include "sprite/engine.h"
#include "sprite/font_resource.h"
#include "sprite/resource_factory.h"
#include "sprite/text_box.h"
#include "tools/writer/font_writer.h"

namespace {

const int kW = 640, kH = 480, kLines = 100, kColumns = 80;

std::unique_ptr<KrFontResource> makeFont()
{
    FontRecord f;
    f.sprite.name = "bench";
    f.sprite.actions.push_back({"NONE", 0, {}});
    for (int c = 32; c < 127; ++c) {
        SpritePicture p(6, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                if ((x + y + c) % 3) p.set(x, y, uint8_t(c), 200, 255);
        FrameRecord glyph = frameFromPicture(p);
        glyph.deltaX = 7;
        glyph.deltaY = 4;
        f.sprite.actions[0].frames.push_back(glyph);
    }
    dataFileMinorVersion = 5;
    const Bytes body = writeFontBody(f);
    SDL_RWops* rw = SDL_RWFromConstMem(body.data(), int(body.size()));
    KrResource* r = KrResourceFactory::Instance()->Create(KR_FONT_RESOURCE, uint32_t(body.size()), rw, false);
    SDL_RWclose(rw);
    return std::unique_ptr<KrFontResource>(r ? r->ToFontResource() : nullptr);
}

// Line i of text set s: 80 printable characters, different in every set.
std::string lineText(int i, int s)
{
    std::string t(kColumns, ' ');
    for (int j = 0; j < kColumns; ++j) t[size_t(j)] = char(33 + (i * 7 + j * 3 + s * 11) % 94);
    return t;
}

// The frame stays in memory: no display to show it on.
void noUpdate(SDL_Surface*, int, SDL_Rect*) {}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, kW, kH, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    auto engine = std::make_unique<KrSpriteEngine>(screen);
    engine->display.updateRects = noUpdate;
    auto font = makeFont();
    if (!font) {
        std::fprintf(stderr, "the font did not read\n");
        return 1;
    }
    auto* box = new KrTextBox(font.get(), kColumns * 7, kLines * 4, 0, 0);
    engine->Tree()->AddNode(box, nullptr);
    std::vector<std::string> texts[2];
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < kLines; ++i) texts[s].push_back(lineText(i, s));
    for (int i = 0; i < kLines; ++i) box->SetTextLine(texts[0][size_t(i)].c_str(), i);
    engine->Draw();

    std::vector<double> whole, one;
    int shown = 0;
    for (int f = 0; f < frames; ++f) {
        const int s = (f + 1) % 2;
        auto t = bench::Clock::now();
        for (int i = 0; i < kLines; ++i) box->SetTextLine(texts[s][size_t(i)].c_str(), i);
        engine->Draw();
        whole.push_back(bench::microsSince(t));
        shown = s;
    }
    for (int f = 0; f < frames; ++f) {
        // Each pass over the lines takes the other set, so every line changes.
        const int line = f % kLines, set = (shown + 1 + f / kLines) % 2;
        auto t = bench::Clock::now();
        box->SetTextLine(texts[set][size_t(line)].c_str(), line);
        engine->Draw();
        one.push_back(bench::microsSince(t));
    }
    const double w = bench::median(whole), o = bench::median(one);
    std::printf("text box of %d lines x %d characters, %d frames each\n", kLines, kColumns, frames);
    std::printf("  whole box laid out and drawn: %9.1f us a frame\n", w);
    std::printf("  one line laid out and drawn:  %9.1f us a frame (%.1f %% of the whole)\n", o, 100.0 * o / w);
    engine.reset();
    SDL_FreeSurface(screen);
    return 0;
}
