// pixgen command line:
//   pixgen icon SOURCE.txt OUT.ICO      an icon file from a pixel-map source
//   pixgen picture SOURCE.txt OUT.BMO   a bitmap file from a pixel-map source
//   pixgen scene NAME OUT.BMP           a procedural picture (hills, dusk, weave, stars)
//   pixgen text SOURCE OUT              a text file with CR LF line ends
//   pixgen --sheet OUT.png FILE...      a contact sheet of icon and bitmap files
#include "pixgen.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: pixgen icon SOURCE OUT | picture SOURCE OUT | scene NAME OUT | text SOURCE OUT\n"
                 "       pixgen --sheet OUT.png FILE...\n");
    return 2;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "pixgen: %s\n", what.c_str());
    return 1;
}

int write(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!pixgen::write_file(path, bytes.data(), bytes.size())) return fail("cannot write " + path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1];
    if (cmd == "--sheet") {
        std::vector<std::string> files(argv + 3, argv + argc);
        std::string error;
        if (!pixgen::write_sheet(files, argv[2], &error)) return fail(error);
        return 0;
    }
    if (argc != 4) return usage();
    std::string in = argv[2], out = argv[3];
    if (cmd == "scene") {
        pixgen::Pixmap map;
        if (!pixgen::make_scene(in, &map)) return fail("no scene named " + in);
        return write(out, pixgen::write_bmp(map, 4));
    }
    std::string text, error;
    if (!pixgen::read_file(in, &text)) return fail("cannot read " + in);
    if (cmd == "icon") {
        pixgen::IconSource src;
        if (!pixgen::parse_icon_source(text, &src, &error)) return fail(in + ": " + error);
        return write(out, pixgen::write_ico(src));
    }
    if (cmd == "picture") {
        pixgen::PictureSource src;
        if (!pixgen::parse_picture_source(text, &src, &error)) return fail(in + ": " + error);
        return write(out, pixgen::write_bmp(src.map, src.bits));
    }
    if (cmd == "text") {
        std::string crlf = pixgen::to_crlf(text);
        if (!pixgen::write_file(out, crlf.data(), crlf.size())) return fail("cannot write " + out);
        return 0;
    }
    return usage();
}
