// The five image modes, drawn without interpolation from images whose pixels name their own
// coordinates: every drawn pixel tells which source pixel it came from.
#include "tests/ui/draw/draw_test_support.h"
#include "ui/draw_image.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class ImageModes : public ::testing::Test {
protected:
    ImageModes() : paint_(170, 140)
    {
        paint_.graphics().SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        paint_.graphics().SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    }

    // The source pixel that dest pixel (x, y) came from; fails the test for an undrawn pixel.
    POINT Source(int x, int y)
    {
        Bgra p = paint_.At(x, y);
        EXPECT_EQ(255, p.a) << "pixel " << x << "," << y << " not drawn";
        EXPECT_EQ(200, p.b) << "pixel " << x << "," << y << " not from the image";
        return POINT{p.r, p.g};
    }
    bool Drawn(int x, int y) { return paint_.At(x, y).a != 0; }

    Gdiplus::Graphics &g() { return paint_.graphics(); }
    PaintedCanvas paint_;
};

TEST_F(ImageModes, StretchedMapsTheWholeImageOntoTheDestination)
{
    auto image = MakeCoordinateImage(20, 10);
    DrawImageStretched(g(), image.get(), 10, 20, 40, 30);

    EXPECT_EQ(0, Source(10, 20).x);
    EXPECT_EQ(0, Source(10, 20).y);
    EXPECT_EQ(19, Source(49, 49).x);
    EXPECT_EQ(9, Source(49, 49).y);
    EXPECT_FALSE(Drawn(9, 20));
    EXPECT_FALSE(Drawn(50, 49));
    EXPECT_FALSE(Drawn(49, 50));
    for (int x = 11; x < 50; ++x)
        EXPECT_GE(Source(x, 30).x, Source(x - 1, 30).x) << x;
}

TEST_F(ImageModes, ThirdsOfANinetyPixelImageIntoSixtyPixels)
{
    // e = 20: left 0..19, middle 20..39 (stretched to w - 2e = 20), right 70..89.
    auto image = MakeCoordinateImage(90, 8);
    DrawImageThirds(g(), image.get(), 0, 0, 60, 8);

    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(x, Source(x, 4).x) << x;
    for (int x = 40; x < 60; ++x)
        EXPECT_EQ(x + 30, Source(x, 4).x) << x;
    EXPECT_FALSE(Drawn(60, 4));
}

TEST_F(ImageModes, ThirdsIntoAWiderDestinationStretchOnlyTheMiddle)
{
    // e = min(150, 90) / 3 = 30: ends 30 wide and unscaled, source 30..59 over 90 pixels.
    auto image = MakeCoordinateImage(90, 8);
    DrawImageThirds(g(), image.get(), 10, 0, 150, 8);

    for (int x = 0; x < 30; ++x) {
        EXPECT_EQ(x, Source(10 + x, 4).x);
        EXPECT_EQ(60 + x, Source(130 + x, 4).x);
    }
    std::set<int> middle;
    for (int x = 40; x < 130; ++x)
        middle.insert(Source(x, 4).x);
    EXPECT_EQ(30, *middle.begin());
    EXPECT_EQ(59, *middle.rbegin());
    EXPECT_EQ(30u, middle.size());
}

TEST_F(ImageModes, ThreeSliceHorizontalKeepsEndsAndStretchesAnLWideMiddle)
{
    // Source (5, 1, 10, 4): l = 3; the middle source is 8..10, three pixels wide.
    auto image = MakeCoordinateImage(20, 6);
    DrawImageThreeSliceH(g(), image.get(), 5, 1, 10, 4, 10, 10, 40, 8);

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(5 + i, Source(10 + i, 12).x);
        EXPECT_EQ(12 + i, Source(47 + i, 12).x);
    }
    std::set<int> middle;
    for (int x = 13; x < 47; ++x)
        middle.insert(Source(x, 12).x);
    EXPECT_EQ((std::set<int>{8, 9, 10}), middle);
    EXPECT_EQ(1, Source(30, 10).y);
    EXPECT_EQ(4, Source(30, 17).y);
    EXPECT_FALSE(Drawn(30, 18));
    EXPECT_FALSE(Drawn(50, 12));
}

TEST_F(ImageModes, ThreeSliceHorizontalNarrowerThanTheSourceIsOneStretchedPiece)
{
    auto image = MakeCoordinateImage(20, 6);
    DrawImageThreeSliceH(g(), image.get(), 5, 1, 10, 4, 10, 10, 6, 8);

    // The end pixels come from the source's ends (rounding differs between GDI+ versions).
    EXPECT_EQ(5, Source(10, 12).x);
    EXPECT_GE(Source(15, 12).x, 13);
    EXPECT_LE(Source(15, 12).x, 14);
    // Sliced, the third pixel would still be the left piece (7); stretched it is mid-source.
    EXPECT_GE(Source(12, 12).x, 8);
    EXPECT_LE(Source(12, 12).x, 11);
}

TEST_F(ImageModes, ThreeSliceVerticalStretchesTheWholeRemainderInTheMiddle)
{
    // Source (1, 5, 4, 10): l = 3; the middle source is rows 8..11, four pixels high.
    auto image = MakeCoordinateImage(6, 20);
    DrawImageThreeSliceV(g(), image.get(), 1, 5, 4, 10, 10, 10, 8, 40);

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(5 + i, Source(12, 10 + i).y);
        EXPECT_EQ(12 + i, Source(12, 47 + i).y);
    }
    std::set<int> middle;
    for (int y = 13; y < 47; ++y)
        middle.insert(Source(12, y).y);
    EXPECT_EQ((std::set<int>{8, 9, 10, 11}), middle);
    EXPECT_EQ(1, Source(10, 30).x);
    EXPECT_EQ(4, Source(17, 30).x);
    EXPECT_FALSE(Drawn(18, 30));
    EXPECT_FALSE(Drawn(12, 50));
}

TEST_F(ImageModes, ThreeSliceVerticalLowerThanTheSourceIsOneStretchedPiece)
{
    auto image = MakeCoordinateImage(6, 20);
    DrawImageThreeSliceV(g(), image.get(), 1, 5, 4, 10, 10, 10, 8, 6);

    EXPECT_EQ(5, Source(12, 10).y);
    EXPECT_GE(Source(12, 15).y, 13);
    EXPECT_LE(Source(12, 15).y, 14);
    EXPECT_GE(Source(12, 12).y, 8);
    EXPECT_LE(Source(12, 12).y, 11);
}

TEST_F(ImageModes, NineGridOfAThirtyBySixtyImage)
{
    // f = 10. Destination (5, 5, 100, 120): cells end at 15 and 95 across, 15 and 115 down.
    auto image = MakeCoordinateImage(30, 60);
    DrawImageNineGrid(g(), image.get(), 5, 5, 100, 120);

    struct Cell {
        const char *name;
        int left, top, right, bottom;          // destination pixels
        int min_x, max_x, min_y, max_y;        // source pixels they may come from
    } cells[] = {
        {"top-left", 5, 5, 15, 15, 0, 9, 0, 9},
        {"top", 15, 5, 95, 15, 10, 19, 0, 9},
        {"top-right", 95, 5, 105, 15, 20, 29, 0, 9},
        {"left", 5, 15, 15, 115, 0, 9, 10, 19},
        {"centre", 15, 15, 95, 115, 15, 15, 30, 30},
        {"right", 95, 15, 105, 115, 20, 29, 10, 19},
        {"bottom-left", 5, 115, 15, 125, 0, 9, 50, 59},
        {"bottom", 15, 115, 95, 125, 10, 19, 50, 59},
        {"bottom-right", 95, 115, 105, 125, 20, 29, 50, 59},
    };
    // Cells are sampled inside, a pixel away from their borders: how a stretched piece's
    // border pixels are sampled differs between GDI+ versions.
    for (const Cell &cell : cells) {
        for (int y = cell.top + 1; y < cell.bottom - 1; y += 2) {
            for (int x = cell.left + 1; x < cell.right - 1; x += 2) {
                POINT s = Source(x, y);
                EXPECT_TRUE(s.x >= cell.min_x && s.x <= cell.max_x && s.y >= cell.min_y &&
                            s.y <= cell.max_y)
                    << cell.name << " at " << x << "," << y << " from " << s.x << "," << s.y;
            }
        }
    }
    // Corners are copied pixel for pixel.
    EXPECT_EQ(3, Source(8, 11).x);
    EXPECT_EQ(6, Source(8, 11).y);
    EXPECT_EQ(27, Source(102, 122).x);
    EXPECT_EQ(57, Source(102, 122).y);
    EXPECT_FALSE(Drawn(105, 60));
    EXPECT_FALSE(Drawn(60, 125));
}

TEST_F(ImageModes, NullImagesDrawNothing)
{
    DrawImageStretched(g(), nullptr, 0, 0, 50, 50);
    DrawImageThirds(g(), nullptr, 0, 0, 50, 50);
    DrawImageThreeSliceH(g(), nullptr, 0, 0, 10, 10, 0, 0, 50, 50);
    DrawImageThreeSliceV(g(), nullptr, 0, 0, 10, 10, 0, 0, 50, 50);
    DrawImageNineGrid(g(), nullptr, 0, 0, 50, 50);
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 50; x += 7)
            EXPECT_FALSE(Drawn(x, y)) << x << "," << y;
}

TEST_F(ImageModes, NineGridOfAnImageTooSmallForCellsIsAllCentre)
{
    // f = 0: the corner and edge cells are empty and the centre pixel covers everything.
    auto tiny = MakeCoordinateImage(2, 2);
    DrawImageNineGrid(g(), tiny.get(), 0, 0, 20, 20);
    for (int y = 0; y < 20; y += 19)
        for (int x = 0; x < 20; x += 19) {
            EXPECT_EQ(1, Source(x, y).x);
            EXPECT_EQ(1, Source(x, y).y);
        }
}

} // namespace
