// Writes a busy animation: an animated GIF of eight dots on a ring, one frame
// per lit dot; 16 x 16 for the tool bar, or the size given (the capture
// tool's wait dialog).  Qt reads GIF but cannot write it, so the
// file is put together here.  The picture data uses 8-bit LZW codes with a
// clear code often enough that the code width never grows: no compression,
// byte-aligned codes, and valid for every decoder.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

namespace {

int kSize = 16;
const int kFrames = 8;

void put16(std::vector<uint8_t>& out, int value)
{
    out.push_back(uint8_t(value & 0xff));
    out.push_back(uint8_t((value >> 8) & 0xff));
}

// Palette index of each pixel for the frame whose lit dot is `lit`.
std::vector<uint8_t> frame(int lit)
{
    std::vector<uint8_t> pixels(kSize * kSize, 0);
    const double centre = (kSize - 1) / 2.0;
    for (int dot = 0; dot < kFrames; ++dot) {
        const double angle = dot * 2 * M_PI / kFrames;
        const double scale = kSize / 16.0;
        const double cx = centre + 5.2 * scale * std::cos(angle);
        const double cy = centre + 5.2 * scale * std::sin(angle);
        // The lit dot is brightest, the two behind it fade out.
        const int age = (lit - dot + kFrames) % kFrames;
        const uint8_t colour = age == 0 ? 3 : (age <= 2 ? 2 : 1);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const double dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy <= 2.3 * scale * scale)
                    pixels[y * kSize + x] = colour;
            }
        }
    }
    return pixels;
}

void imageData(std::vector<uint8_t>& out, const std::vector<uint8_t>& pixels)
{
    const int minCodeSize = 7;
    const uint8_t clear = 1 << minCodeSize;
    const uint8_t end = clear + 1;
    std::vector<uint8_t> codes;
    int sinceClear = 0;
    codes.push_back(clear);
    for (uint8_t p : pixels) {
        if (sinceClear == 120) {
            codes.push_back(clear);
            sinceClear = 0;
        }
        codes.push_back(p);
        ++sinceClear;
    }
    codes.push_back(end);
    out.push_back(uint8_t(minCodeSize));
    for (size_t i = 0; i < codes.size(); i += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), codes.begin() + long(i), codes.begin() + long(i + n));
    }
    out.push_back(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: waitgif <out.gif> [size]\n");
        return 2;
    }
    if (argc == 3)
        kSize = std::max(16, std::min(256, std::atoi(argv[2])));
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    put16(out, kSize);
    put16(out, kSize);
    out.push_back(0xF1);  // global colour table of 4 entries
    out.push_back(0);
    out.push_back(0);
    const uint8_t palette[4][3] = {{0, 0, 0}, {0x4a, 0x4c, 0x50}, {0x8f, 0x91, 0x93}, {0x00, 0x90, 0xff}};
    for (const auto& c : palette)
        out.insert(out.end(), c, c + 3);
    // Loop for ever.
    const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    out.insert(out.end(), loop, loop + sizeof loop);
    for (int f = 0; f < kFrames; ++f) {
        // 100 ms per frame, index 0 transparent, restore to background.
        const uint8_t control[] = {0x21, 0xF9, 4, 0x09, 10, 0, 0, 0};
        out.insert(out.end(), control, control + sizeof control);
        out.push_back(0x2C);
        put16(out, 0);
        put16(out, 0);
        put16(out, kSize);
        put16(out, kSize);
        out.push_back(0);
        imageData(out, frame(f));
    }
    out.push_back(0x3B);
    FILE* file = std::fopen(argv[1], "wb");
    if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
