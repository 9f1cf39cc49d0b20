#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "files/ArcFile.h"
#include "files/FilesFixture.h"
#include "files/Lzss.h"
#include "files/Scramble.h"
#include "graphics/DIBitmap.h"
#include "graphics/PictureBuilder.h"
#include "platform/Encoding.h"

namespace talex {
namespace {

using test::Bytes;
using test::BuildBmp;
using test::BuildPsd;
using test::LastBox;
using test::PsdSpec;
using test::testHost;

const std::string kData = std::string(TALEX_TEST_DATA) + "/graphics/";

Bytes Slurp(const std::string& path) { return test::ReadFile(path); }

// R G B A bytes as ImageMagick writes them, to our B G R A pixels.
std::vector<uint32_t> FromRgba(const Bytes& rgba) {
    std::vector<uint32_t> out(rgba.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = rgba[4 * i + 2] | rgba[4 * i + 1] << 8 | rgba[4 * i] << 16 |
                 uint32_t(rgba[4 * i + 3]) << 24;
    return out;
}

std::vector<uint32_t> Frame(const CDIBitmap& bmp, int frame) {
    const uint32_t* p = bmp.Pixels(frame);
    return std::vector<uint32_t>(p, p + size_t(bmp.Width()) * bmp.Height());
}

TEST(PictureReaders, FlatPicturesMatchWhatImageMagickReadsBack) {
    struct Case {
        const char* file;
        int width, height;
    } cases[] = {
        {"rgb24.bmp", 13, 7}, {"pal8.bmp", 13, 7}, {"rle8.bmp", 13, 7}, {"rgb3.psd", 9, 6},
        // PackBits rows each ended by a 0x80 after the row is full.
        {"rgb3rle.psd", 9, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CDIBitmap bmp;
        ASSERT_TRUE(bmp.Load(kData + c.file));
        EXPECT_EQ(bmp.Width(), c.width);
        EXPECT_EQ(bmp.Height(), c.height);
        EXPECT_EQ(bmp.FrameCount(), 1);
        EXPECT_EQ(Frame(bmp, 0), FromRgba(Slurp(kData + c.file + ".rgba")));
    }
    EXPECT_TRUE(testHost().boxes.empty());
}

TEST(PictureReaders, LayeredPsdGivesOneFramePerLayerOnTheCanvas) {
    // Raw layers, and RLE layers of which the second has no transparency
    // channel (opaque over its rectangle, offset from the canvas).
    for (const char* file : {"layers.psd", "layersrle.psd"}) {
        SCOPED_TRACE(file);
        const std::string base = kData + file;
        testHost().boxes.clear();
        CDIBitmap bmp;
        ASSERT_TRUE(bmp.Load(base));
        ASSERT_EQ(bmp.FrameCount(), 3);
        EXPECT_EQ(bmp.UseAlpha(), 1);
        const int W = 10, H = 8;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            std::ifstream geo(base + "." + std::to_string(i + 1) + ".geometry");
            int lw, lh, lx, ly;
            geo >> lw >> lh >> lx >> ly;
            auto layer = FromRgba(Slurp(base + "." + std::to_string(i + 1) + ".rgba"));
            std::vector<uint32_t> want(W * H, 0);
            for (int y = 0; y < lh; ++y)
                for (int x = 0; x < lw; ++x)
                    if (x + lx >= 0 && x + lx < W && y + ly >= 0 && y + ly < H)
                        want[(y + ly) * W + x + lx] = layer[y * lw + x];
            auto got = Frame(bmp, i);
            for (int p = 0; p < W * H; ++p) {
                // Colours under alpha 0 are not shown; ImageMagick reports them as 0.
                if ((want[p] >> 24) == 0)
                    EXPECT_EQ(got[p] >> 24, 0u) << p;
                else
                    EXPECT_EQ(got[p], want[p]) << p;
            }
        }
        const FrameBounds b = bmp.Bounds(0);
        EXPECT_EQ(b.left, 2);
        EXPECT_EQ(b.top, 1);
        EXPECT_EQ(b.width, 4);
        EXPECT_EQ(b.height, 3);
        // The third layer hangs over the left and bottom edges.
        const FrameBounds c = bmp.Bounds(2);
        EXPECT_EQ(c.left, 0);
        EXPECT_EQ(c.top, 6);
        EXPECT_EQ(c.width, 2);
        EXPECT_EQ(c.height, 2);
        EXPECT_TRUE(testHost().boxes.empty());
    }
}

TEST(PictureReaders, RefusedDocumentsReportTheirReason) {
    auto with = [](auto change) {
        PsdSpec s;
        change(s);
        return BuildPsd(s);
    };
    auto headerOnly = [&](auto change) {
        Bytes b = with(change);
        b.resize(26);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;  // UTF-8, the start of the box text after the module line
    } cases[] = {
        {"version 2", with([](PsdSpec& s) { s.version = 2; }), "SCRIPT (327)\nイメージ情報が取得できない"},
        {"colour mode 1", with([](PsdSpec& s) { s.mode = 1; }),
         "SCRIPT (334)\n現在サポートしていないカラーモ－ド"},
        {"depth 16", with([](PsdSpec& s) { s.depth = 16; }), "SCRIPT (341)\n現在サポートしていない色深度"},
        {"4 channels, positive layer count",
         with([](PsdSpec& s) {
             s.channels = 4;
             s.layerSection = true;
             s.storedLayerCount = 1;
             s.layers = {test::SolidLayer(0, 0, 1, 1, 1, 2, 3, 4)};
         }),
         "SCRIPT (368)\n現在サポートしていないチャネルの数 \nmem.psd\nチャネル数 4\nレイヤ数 1\nαチャネル false"},
        {"4 channels, no layer section", with([](PsdSpec& s) { s.channels = 4; }),
         "SCRIPT (368)\n現在サポートしていないチャネルの数 \nmem.psd\nチャネル数 4\nレイヤ数 0\nαチャネル false"},
        {"3 channels, negative layer count",
         with([](PsdSpec& s) {
             s.layerSection = true;
             s.storedLayerCount = -1;
             s.layers = {test::SolidLayer(0, 0, 1, 1, 1, 2, 3, 4)};
         }),
         "SCRIPT (368)\n現在サポートしていないチャネルの数 \nmem.psd\nチャネル数 3\nレイヤ数 1\nαチャネル true"},
        {"header cut short", Bytes{'8', 'B', 'P', 'S', 0, 1, 0, 0}, "SCRIPT (327)\n"},
        // A whole fixed header with nothing behind it: mode and depth are
        // judged before the missing sections.
        {"mode 0 and depth 0, sections missing", headerOnly([](PsdSpec& s) { s.mode = s.depth = 0; }),
         "SCRIPT (334)\n現在サポートしていないカラーモ－ド mem.psd"},
        {"sections missing", headerOnly([](PsdSpec&) {}), "SCRIPT (327)\nイメージ情報が取得できない mem.psd"},
        // Sizes the bytes present cannot fill are refused before any frame
        // memory is asked for.
        {"11000x11000 raw in a few bytes",
         with([](PsdSpec& s) {
             s.width = s.height = 11000;
             s.composite = {0, 0, 1, 2, 3, 4};
         }),
         "SCRIPT (291)\nデータサイズがおかしい mem.psd"},
        // A run covers at most 129 pixels.
        {"RLE rows shorter than two bytes per 129 pixels",
         with([](PsdSpec& s) {
             s.width = 130;
             s.height = 1;
             s.composite = {0, 1, 0, 2, 0, 2, 0, 2, 0x80, 1, 0x80, 2, 0x80, 3};
         }),
         "SCRIPT (291)\nデータサイズがおかしい mem.psd"},
        {"RLE table cut short",
         with([](PsdSpec& s) {
             s.width = 1;
             s.height = 4;
             s.composite = {0, 1, 0, 2, 0, 2};
         }),
         "SCRIPT (291)\nデータサイズがおかしい mem.psd"},
        {"raw planes one byte short", [&] {
             Bytes b = with([](PsdSpec&) {});
             b.pop_back();
             return b;
         }(),
         "SCRIPT (291)\nデータサイズがおかしい mem.psd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testHost().boxes.clear();
        CDIBitmap bmp;
        EXPECT_FALSE(bmp.LoadPsdFromMemory(c.bytes, "mem.psd"));
        ASSERT_EQ(testHost().boxes.size(), 1u);
        EXPECT_EQ(testHost().boxes[0].caption, "System Error");
        EXPECT_EQ(LastBox().rfind(c.message, 0), 0u) << LastBox();
        EXPECT_FALSE(bmp.IsValid());
    }
}

TEST(PictureReaders, ThreeChannelLayersAllReceiveTheOpaqueComposite) {
    PsdSpec s;
    s.layerSection = true;
    s.storedLayerCount = 4;
    for (int i = 0; i < 4; ++i)
        s.layers.push_back({0, 0, 1, 1, {{0, test::RawChannel(1, 1, 9)}, {1, test::RawChannel(1, 1, 9)},
                                          {2, test::RawChannel(1, 1, 9)}}});
    CDIBitmap bmp;
    ASSERT_TRUE(bmp.LoadPsdFromMemory(BuildPsd(s), "m.psd"));
    ASSERT_EQ(bmp.FrameCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Frame(bmp, i), std::vector<uint32_t>(4, 0xFF404040u));
}

// A composite of width `w`, one row, all three planes given as RLE rows.
Bytes RleComposite(int w, const std::vector<Bytes>& planes, uint16_t compression = 1) {
    Bytes c;
    test::Be16(c, compression);
    for (const Bytes& p : planes) test::Be16(c, uint32_t(p.size()));
    for (const Bytes& p : planes) c.insert(c.end(), p.begin(), p.end());
    return c;
}

TEST(PictureReaders, PackBitsHeader0x80Repeats129Times) {
    PsdSpec s;
    s.width = 129;
    s.height = 1;
    s.composite = RleComposite(129, {{0x80, 0x11}, {0x80, 0x22}, {0x80, 0x33}});
    CDIBitmap bmp;
    ASSERT_TRUE(bmp.LoadPsdFromMemory(BuildPsd(s), "m.psd"));
    EXPECT_EQ(Frame(bmp, 0), std::vector<uint32_t>(129, 0xFF112233u));
    EXPECT_TRUE(testHost().boxes.empty());
}

TEST(PictureReaders, RleRowsStartWhereTheirByteCountsPutThem) {
    // Two rows per plane; every row ends with bytes after it is full (a
    // 0x80 as ImageMagick writes, or anything else), which are passed over.
    PsdSpec s;
    s.width = 2;
    s.height = 2;
    Bytes c;
    test::Be16(c, 1);
    const Bytes rows[6] = {{0x01, 1, 2, 0x80}, {0xFF, 3, 0x80, 0x80, 0x80},
                           {0xFF, 4, 0x7F},   {0x01, 5, 6, 0x80},
                           {0xFF, 7},         {0x01, 8, 9, 0x00, 0xAA}};
    for (const Bytes& r : rows) test::Be16(c, uint32_t(r.size()));
    for (const Bytes& r : rows) c.insert(c.end(), r.begin(), r.end());
    s.composite = c;
    CDIBitmap bmp;
    ASSERT_TRUE(bmp.LoadPsdFromMemory(BuildPsd(s), "m.psd"));
    EXPECT_EQ(Frame(bmp, 0),
              (std::vector<uint32_t>{0xFF010407u, 0xFF020407u, 0xFF030508u, 0xFF030609u}));
    EXPECT_TRUE(testHost().boxes.empty());

    // The same in a layer's channel.
    PsdSpec l;
    l.channels = 4;
    l.layerSection = true;
    l.storedLayerCount = -1;
    l.layers = {test::SolidLayer(0, 0, 2, 2, 1, 2, 3, 4)};
    l.layers[0].channels[0].data = {0, 1, 0, 4, 0, 3, 0x01, 9, 8, 0x80, 0xFF, 7, 0x80};
    CDIBitmap layered;
    ASSERT_TRUE(layered.LoadPsdFromMemory(BuildPsd(l), "lay.psd"));
    EXPECT_EQ(Frame(layered, 0),
              (std::vector<uint32_t>{0x04090203u, 0x04080203u, 0x04070203u, 0x04070203u}));
    EXPECT_TRUE(testHost().boxes.empty());
}

TEST(PictureReaders, UnknownCompositeCompressionIsReportedAndReadAsRle) {
    PsdSpec s;
    s.width = 3;
    s.height = 1;
    s.composite = RleComposite(3, {{0xFE, 1}, {0xFE, 2}, {0x02, 3, 4, 5}}, 7);
    CDIBitmap bmp;
    ASSERT_TRUE(bmp.LoadPsdFromMemory(BuildPsd(s), "m.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (184)\n不明な圧縮タイプ 7");
    EXPECT_EQ(Frame(bmp, 0), (std::vector<uint32_t>{0xFF010203u, 0xFF010204u, 0xFF010205u}));
}

TEST(PictureReaders, OverrunStopsBeforeWritingTheRun) {
    PsdSpec s;
    s.width = 4;
    s.height = 1;
    // Red: three 0x11, then a run of two that would end at column 5.
    s.composite = RleComposite(4, {{0xFE, 0x11, 0xFF, 0x77}, {0xFD, 0x22}, {0xFD, 0x33}});
    CDIBitmap bmp;
    // Read errors are shown; the load itself goes on.
    ASSERT_TRUE(bmp.LoadPsdFromMemory(BuildPsd(s), "over.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (783)\nRLE データがオーバーランしました over.psd");
    EXPECT_EQ(Frame(bmp, 0), (std::vector<uint32_t>{0x110000u, 0x110000u, 0x110000u, 0u}));

    PsdSpec l;
    l.channels = 4;
    l.layerSection = true;
    l.storedLayerCount = -1;
    l.layers = {test::SolidLayer(0, 0, 2, 2, 1, 2, 3, 4)};
    l.layers[0].channels[1].data = {0, 1, 0, 2, 0, 2, 0x02, 5, 5, 5};  // green: 3 bytes in a row of 2
    testHost().boxes.clear();
    CDIBitmap layered;
    ASSERT_TRUE(layered.LoadPsdFromMemory(BuildPsd(l), "lay.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (954)\nRLE データがオーバーランしました\nlay.psd\nレイヤ 0 チャネル 1 ");
    // Red was read before the failure; transparency never was.
    EXPECT_EQ(Frame(layered, 0), std::vector<uint32_t>(4, 0x010000u));
}

TEST(PictureReaders, DataEndingEarlyIsAReportedReadFailure) {
    // Enough bytes for the smallest rows, but the rows ask for more.
    PsdSpec s;
    s.width = 4;
    s.height = 2;
    Bytes c;
    test::Be16(c, 1);
    for (int i = 0; i < 6; ++i) test::Be16(c, 5);
    for (int i = 0; i < 6; ++i) c.insert(c.end(), {0x03, 1, 2, 3, 4});
    c.resize(c.size() - 11);
    s.composite = c;
    CDIBitmap bmp;
    EXPECT_TRUE(bmp.LoadPsdFromMemory(BuildPsd(s), "cut.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (753)\nチャネルのポインタが不正 cut.psd");
    // Red was read, and green's first row; green's second row was not.
    EXPECT_EQ(Frame(bmp, 0), (std::vector<uint32_t>{0x010100u, 0x020200u, 0x030300u, 0x040400u,
                                                     0x010000u, 0x020000u, 0x030000u, 0x040000u}));

    PsdSpec l;
    l.channels = 4;
    l.layerSection = true;
    l.storedLayerCount = -1;
    l.layers = {test::SolidLayer(0, 0, 2, 2, 1, 2, 3, 4)};
    // A byte-count table that puts the second row of transparency beyond the file.
    l.layers[0].channels[3].data = {0, 1, 0x7F, 0xFF, 0, 2, 0x01, 9, 9};
    testHost().boxes.clear();
    CDIBitmap layered;
    EXPECT_TRUE(layered.LoadPsdFromMemory(BuildPsd(l), "lay.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (915)\nチャネルのポインタが不正 lay.psd");

    // A document cut inside a layer's channel has no composite behind it:
    // it cannot fill its size and is refused.
    Bytes cutLayered = BuildPsd(l);
    cutLayered.resize(cutLayered.size() - 22 - 2);
    testHost().boxes.clear();
    CDIBitmap refused;
    EXPECT_FALSE(refused.LoadPsdFromMemory(cutLayered, "lay.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (291)\nデータサイズがおかしい lay.psd");

    // A layer record that claims more extra data than the file holds.
    l.layers[0] = test::SolidLayer(0, 0, 2, 2, 1, 2, 3, 4);
    Bytes records = BuildPsd(l);
    const size_t extra = 26 + 4 + 4 + 4 + 4 + 4 + 2 + 18 + 6 * 4 + 12;
    ASSERT_EQ(records[extra + 3], 3);
    records[extra] = 0x7F;
    testHost().boxes.clear();
    CDIBitmap broken;
    EXPECT_TRUE(broken.LoadPsdFromMemory(records, "rec.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (864)\nレイヤ情報が取得できない rec.psd");
}

TEST(PictureReaders, LayerWithoutTransparencyIsOpaqueOverItsRectangle) {
    PsdSpec l;
    l.channels = 4;
    l.width = 3;
    l.height = 2;
    l.layerSection = true;
    l.storedLayerCount = -2;
    l.layers = {test::SolidLayer(1, 1, 3, 4, 1, 2, 3, 4), test::SolidLayer(0, 0, 1, 2, 5, 6, 7, 8)};
    l.layers[0].channels.pop_back();  // the bottom layer: red, green, blue only
    CDIBitmap bmp;
    ASSERT_TRUE(bmp.LoadPsdFromMemory(BuildPsd(l), "three.psd"));
    EXPECT_TRUE(testHost().boxes.empty());
    // Hanging over the right edge: clipped, and opaque where it lies.
    EXPECT_EQ(Frame(bmp, 0), (std::vector<uint32_t>{0, 0, 0, 0, 0xFF010203u, 0xFF010203u}));
    EXPECT_EQ(Frame(bmp, 1), (std::vector<uint32_t>{0x08050607u, 0x08050607u, 0, 0, 0, 0}));

    // A layer that lacks a colour channel still fails its frame.
    PsdSpec g = l;
    g.storedLayerCount = -1;
    g.layers.resize(1);
    g.layers[0] = test::SolidLayer(1, 1, 3, 4, 1, 2, 3, 4);
    g.layers[0].channels.erase(g.layers[0].channels.begin() + 1);
    CDIBitmap noGreen;
    EXPECT_TRUE(noGreen.LoadPsdFromMemory(BuildPsd(g), "nogreen.psd"));
    // Every channel read finds three channels in layer 0; green is missing.
    ASSERT_EQ(testHost().boxes.size(), 3u);
    EXPECT_EQ(testHost().boxes[0].text, "SCRIPT (870)\nチャネルの数が不正 nogreen.psd");
    EXPECT_EQ(LastBox(), "SCRIPT (915)\nチャネルのポインタが不正 nogreen.psd");
    EXPECT_EQ(Frame(noGreen, 0)[4], 0x010000u);
}

TEST(PictureReaders, MoreThan200LayersLoadTheFirst200) {
    PsdSpec l;
    l.channels = 4;
    l.width = l.height = 1;
    l.layerSection = true;
    l.storedLayerCount = -201;
    for (int i = 0; i < 201; ++i) l.layers.push_back(test::SolidLayer(0, 0, 1, 1, uint8_t(i), 0, 0, 255));
    CDIBitmap bmp;
    ASSERT_TRUE(bmp.LoadPsdFromMemory(BuildPsd(l), "many.psd"));
    EXPECT_EQ(bmp.FrameCount(), 200);
    EXPECT_EQ(bmp.Pixels(199)[0], 0xFFC70000u);
    EXPECT_TRUE(testHost().boxes.empty());
}

TEST(PictureReaders, HugeCanvasIsRefusedBeforeAllocation) {
    PsdSpec s;
    s.width = 30000;
    s.height = 30000;
    s.composite = {0, 0};
    CDIBitmap bmp;
    // Its few bytes cannot fill it: refused before the size limit is reached.
    EXPECT_FALSE(bmp.LoadPsdFromMemory(BuildPsd(s), "huge.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (291)\nデータサイズがおかしい huge.psd");
    // A document that could fill its 600 MB (RLE rows of the smallest
    // size) still meets the bitmap's size limit.
    testHost().boxes.clear();
    s.height = 5000;
    s.composite = {0, 1};
    s.composite.resize(2 + 3 * 5000 * 2 + 3 * 5000 * 2 * ((30000 + 128) / 129));
    const Bytes big = BuildPsd(s);
    CDIBitmap limited;
    EXPECT_FALSE(limited.LoadPsdFromMemory(big.data(), big.size(), "huge.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (155)\nビットマップが作成できません ");
}

TEST(PictureReaders, BmpForms) {
    const Bytes palette = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
    const uint32_t c0 = 0xFF1E140Au, c1 = 0xFF3C3228u, c2 = 0xFF5A5046u;
    struct Case {
        const char* what;
        Bytes file;
        std::vector<uint32_t> want;  // 3 x 2, top row first
    } cases[] = {
        {"24-bit", BuildBmp(3, 2, 24, 0, {}, {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0,
                                               70, 80, 90, 70, 80, 90, 10, 20, 30, 0, 0, 0}),
         {c2, c2, c0, c0, c1, c2}},
        {"8-bit", BuildBmp(3, 2, 8, 0, palette, {0, 1, 2, 0, 2, 2, 0, 0}), {c2, c2, c0, c0, c1, c2}},
        {"RLE8 with delta and absolute run",
         BuildBmp(3, 2, 8, 1, palette, {0, 2, 5, 5, 0, 3, 0, 1, 2, 0, 0, 0, 3, 2, 0, 1}),
         {c2, c2, c2, c0, c1, c2}},
        {"RLE8 run past the row end", BuildBmp(3, 2, 8, 1, palette, {5, 1, 0, 0, 2, 2, 0, 1}),
         {c2, c2, 0, c1, c1, c1}},
        {"negative height read bottom-up", BuildBmp(3, -2, 8, 0, palette, {0, 1, 2, 0, 2, 2, 0, 0}),
         {c2, c2, c0, c0, c1, c2}},
        {"8-bit with compression 2 stays empty", BuildBmp(3, 2, 8, 2, palette, {0, 0, 0, 0}),
         std::vector<uint32_t>(6, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDIBitmap bmp;
        ASSERT_TRUE(bmp.LoadBmpFromMemory(c.file, "m.bmp"));
        EXPECT_EQ(Frame(bmp, 0), c.want);
        EXPECT_EQ(bmp.FrameCount(), 1);
        EXPECT_EQ(bmp.UseAlpha(), 0);
    }
    EXPECT_TRUE(testHost().boxes.empty());

    struct Bad {
        const char* what;
        Bytes file;
        const char* box;
    } bad[] = {
        {"16-bit", BuildBmp(2, 2, 16, 0, {}, Bytes(8, 0)), "SCRIPT (369)\nサポートされない色数 b.bmp"},
        {"32-bit", BuildBmp(2, 2, 32, 0, {}, Bytes(16, 0)), "SCRIPT (369)\nサポートされない色数 b.bmp"},
        {"pixels cut short", BuildBmp(3, 2, 24, 0, {}, Bytes(13, 0)),
         "SCRIPT (329)\nメモリが足りない、またはファイルが開けない b.bmp"},
        // Refused before the frame is made, not by the bitmap's size limit.
        {"11000x11000 in a few bytes", BuildBmp(11000, 11000, 24, 0, {}, Bytes(16, 0)),
         "SCRIPT (329)\nメモリが足りない、またはファイルが開けない b.bmp"},
        {"8-bit rows cut short", BuildBmp(5, 3, 8, 0, {1, 2, 3, 0}, Bytes(8 + 4, 0)),
         "SCRIPT (329)\nメモリが足りない、またはファイルが開けない b.bmp"},
        // A pair of RLE8 bytes paints at most 255 pixels.
        {"RLE8 11000x11000 in a few bytes", BuildBmp(11000, 11000, 8, 1, {1, 2, 3, 0}, {0, 1}),
         "SCRIPT (329)\nメモリが足りない、またはファイルが開けない b.bmp"},
        {"RLE8 without end", BuildBmp(3, 2, 8, 1, palette, {2, 1}),
         "SCRIPT (329)\nメモリが足りない、またはファイルが開けない b.bmp"},
        {"index beyond the file", BuildBmp(1, 1, 8, 0, {}, {200, 0, 0, 0}),
         "SCRIPT (329)\nメモリが足りない、またはファイルが開けない b.bmp"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.what);
        testHost().boxes.clear();
        CDIBitmap bmp;
        EXPECT_FALSE(bmp.LoadBmpFromMemory(c.file, "b.bmp"));
        EXPECT_EQ(LastBox(), c.box);
        EXPECT_FALSE(bmp.IsValid());
    }
    // Found by the fuzzer: 157 bytes of an unsupported bit count declaring
    // a picture of 470 MB, refused before anything is allocated.
    testHost().boxes.clear();
    CDIBitmap found;
    EXPECT_FALSE(found.Load(kData + "found-bits150-huge.bmp"));
    EXPECT_EQ(testHost().boxes.size(), 1u);
    EXPECT_EQ(LastBox().rfind("SCRIPT (369)\nサポートされない色数 ", 0), 0u) << LastBox();
}

// Loose files and the image archive, as the engine finds pictures.
class PictureSourceTest : public test::GameFolderTest {
protected:
    void TearDown() override {
        delete g_cgArc;
        g_cgArc = nullptr;
        GameFolderTest::TearDown();
    }
    void OpenArchive(const std::vector<test::ArchiveEntry>& entries) {
        test::WriteFile("cg.dat", test::BuildArchive(entries, true));
        g_cgArc = new CArcFile;
        ASSERT_TRUE(g_cgArc->Open("cg.dat", true));
    }
};

Bytes ArchivedForm(Bytes picture, bool pack) {
    if (pack) picture = LzssPackContainer(picture.data(), picture.size());
    XorScrambleHead(picture.data(), picture.size());
    return picture;
}

TEST_F(PictureSourceTest, ArchiveEntriesAreUnscrambledAndUnpacked) {
    PsdSpec s;
    s.width = 40;
    s.height = 3;
    const Bytes psd = BuildPsd(s);
    const Bytes bmp = BuildBmp(1, 1, 24, 0, {}, {1, 2, 3, 0});
    OpenArchive({{"packed.psd", ArchivedForm(psd, true)},
                 {"plain.psd", ArchivedForm(psd, false)},
                 {"pic.bmp", ArchivedForm(bmp, true)},
                 {"noext", ArchivedForm(psd, false)}});
    for (const char* name : {"cg\\packed.psd", "cg\\plain.PSD", "cg\\noext"}) {
        SCOPED_TRACE(name);
        CDIBitmap pic;
        ASSERT_TRUE(pic.Load(name));
        EXPECT_EQ(pic.Width(), 40);
        EXPECT_EQ(pic.Pixels(0)[119], 0xFF404040u);
    }
    CDIBitmap b;
    ASSERT_TRUE(b.Load("cg\\PIC.BMP"));
    EXPECT_EQ(b.Pixels(0)[0], 0xFF030201u);
    EXPECT_TRUE(testHost().boxes.empty());
}

TEST_F(PictureSourceTest, LooseFileShadowsTheArchiveAndIsNotUnscrambled) {
    PsdSpec archived;
    archived.width = 5;
    OpenArchive({{"bg.psd", ArchivedForm(BuildPsd(archived), false)}});
    ASSERT_EQ(mkdir("cg", 0755), 0);
    PsdSpec loose;
    loose.width = 7;
    test::WriteFile("cg/bg.psd", BuildPsd(loose));
    CDIBitmap pic;
    ASSERT_TRUE(pic.Load("cg\\bg.psd"));
    EXPECT_EQ(pic.Width(), 7);
    // A loose file with a scrambled head is not a picture.
    test::WriteFile("cg/bg.psd", ArchivedForm(BuildPsd(loose), false));
    EXPECT_FALSE(pic.Load("cg\\bg.psd"));
}

TEST_F(PictureSourceTest, MissingOrEmptyFilesAreReported) {
    CDIBitmap pic;
    EXPECT_FALSE(pic.Load("cg\\none.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (284)\nファイルが開けない cg\\none.psd");
    EXPECT_FALSE(pic.Load("cg\\none.bmp"));
    EXPECT_EQ(LastBox(), "SCRIPT (329)\nメモリが足りない、またはファイルが開けない cg\\none.bmp");
    ASSERT_EQ(mkdir("cg", 0755), 0);
    test::WriteFile("cg/empty.psd", {});
    EXPECT_FALSE(pic.Load("cg\\empty.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (291)\nデータサイズがおかしい cg\\empty.psd");
    // A packed picture whose stream cannot fill the size it declares.
    test::WriteFile("cg/short.psd", {0, 0, 1, 0, 0xFF, 1, 2});
    EXPECT_FALSE(pic.Load("cg\\short.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (319)\nファイルが正常に読み込めない cg\\short.psd");
}

}  // namespace
}  // namespace talex
