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
        {"rgb24.bmp", 13, 7}, {"pal8.bmp", 13, 7}, {"rle8.bmp", 13, 7}, {"rgb3.psd", 9, 6}};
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
    CDIBitmap bmp;
    ASSERT_TRUE(bmp.Load(kData + "layers.psd"));
    ASSERT_EQ(bmp.FrameCount(), 3);
    EXPECT_EQ(bmp.UseAlpha(), 1);
    const int W = 10, H = 8;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::ifstream geo(kData + "layers.psd." + std::to_string(i + 1) + ".geometry");
        int lw, lh, lx, ly;
        geo >> lw >> lh >> lx >> ly;
        auto layer = FromRgba(Slurp(kData + "layers.psd." + std::to_string(i + 1) + ".rgba"));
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
    PsdSpec s;
    s.width = 4;
    s.height = 2;
    Bytes whole = BuildPsd(s);
    Bytes cut(whole.begin(), whole.end() - 5);
    CDIBitmap bmp;
    EXPECT_TRUE(bmp.LoadPsdFromMemory(cut, "cut.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (753)\nチャネルのポインタが不正 cut.psd");

    PsdSpec l;
    l.channels = 4;
    l.layerSection = true;
    l.storedLayerCount = -1;
    l.layers = {test::SolidLayer(0, 0, 2, 2, 1, 2, 3, 4)};
    // Cut inside the transparency channel: behind it come the global mask
    // length (4) and the composite (2 + 16).
    Bytes layeredBytes = BuildPsd(l);
    layeredBytes.resize(layeredBytes.size() - 22 - 2);
    testHost().boxes.clear();
    CDIBitmap layered;
    EXPECT_TRUE(layered.LoadPsdFromMemory(layeredBytes, "lay.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (915)\nチャネルのポインタが不正 lay.psd");

    // A layer record that claims more extra data than the file holds.
    Bytes records = BuildPsd(l);
    const size_t extra = 26 + 4 + 4 + 4 + 4 + 4 + 2 + 18 + 6 * 4 + 12;
    ASSERT_EQ(records[extra + 3], 3);
    records[extra] = 0x7F;
    testHost().boxes.clear();
    CDIBitmap broken;
    EXPECT_TRUE(broken.LoadPsdFromMemory(records, "rec.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (864)\nレイヤ情報が取得できない rec.psd");
}

TEST(PictureReaders, LayerWithoutTransparencyChannelIsReported) {
    PsdSpec l;
    l.channels = 4;
    l.layerSection = true;
    l.storedLayerCount = -1;
    l.layers = {test::SolidLayer(0, 0, 1, 1, 1, 2, 3, 4)};
    l.layers[0].channels.pop_back();
    CDIBitmap bmp;
    EXPECT_TRUE(bmp.LoadPsdFromMemory(BuildPsd(l), "three.psd"));
    // Every channel read finds three channels in layer 0; the fourth is missing.
    ASSERT_EQ(testHost().boxes.size(), 5u);
    EXPECT_EQ(testHost().boxes[0].text, "SCRIPT (870)\nチャネルの数が不正 three.psd");
    EXPECT_EQ(LastBox(), "SCRIPT (915)\nチャネルのポインタが不正 three.psd");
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
    EXPECT_FALSE(bmp.LoadPsdFromMemory(BuildPsd(s), "huge.psd"));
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
