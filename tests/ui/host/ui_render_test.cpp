// The renderers on a canvas: descriptors, the image modes with pack images, colour fills and
// outlines per state, and text (colours per state, fonts, alignment, wrapping, shadow, and rich
// text, where anything that is no rich-text document draws nothing).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_render.h"

namespace {

// IsRectEmpty reports a rectangle with no positive width or height as empty, so an ink box around
// nothing counts as empty here.
bool Empty(const RECT& rect) {
    return ::IsRectEmpty(&rect) != FALSE;
}

// Holds the one reference that CreateFromString hands back and releases it at the end of the
// scope; a null pointer is allowed, because several descriptors yield no renderer at all.
struct RenderHolder {
    explicit RenderHolder(UIRender* r) : render(r) {}
    ~RenderHolder() {
        if (render)
            render->Release();
    }
    UIRender* render;
};

// A control of a given size to draw for; it is released with the holder.
struct Subject {
    // Placing the control at the origin makes its coordinates the same as the surface's, so pixel
    // checks can use control coordinates directly.
    Subject(int width, int height) : control(new UIControl) { control->MoveTo(0, 0, width, height); }
    ~Subject() { control->Release(); }
    UIControl* control;
};

// The prefix must match exactly and end in a colon: "IMG:" (other case), "img" (no colon), an
// empty string and an unknown word such as "colour:" all give null. What follows the prefix does
// not decide the kind.
TEST(Renderers, TheDescriptorsPrefixChoosesTheKind) {
    struct Case {
        const wchar_t* descriptor;
        const char* kind;  // null: no renderer
    } cases[] = {
        {L"img:", "image"},        {L"IMG:file=img\\logo.png", nullptr}, {L"txt:clr=#ff010203", "text"},
        {L"clr:round=5", "colour"}, {L"img", nullptr},                    {L"", nullptr},
        {L"colour:clr=#ff000000", nullptr},
    };
    for (const Case& c : cases) {
        RenderHolder holder(UIRender::CreateFromString(c.descriptor));
        if (!c.kind) {
            EXPECT_EQ(nullptr, holder.render) << c.descriptor;
            continue;
        }
        ASSERT_NE(nullptr, holder.render) << c.descriptor;
        // The kind is read back through dynamic_cast; a renderer that is neither an image nor a
        // text renderer is taken to be the colour kind.
        std::string kind = dynamic_cast<UIRenderImg*>(holder.render)    ? "image"
                           : dynamic_cast<UIRenderText*>(holder.render) ? "text"
                                                                        : "colour";
        EXPECT_EQ(c.kind, kind) << c.descriptor;
        // The holder's reference is the only one, so releasing it at the end of each iteration
        // frees the renderer.
        EXPECT_EQ(1, holder.render->RefCount());
    }
    // This descriptor mixes valid keys with an unknown key ("css") and a part with no "=" ("bad").
    // The checks below expect dst and type to be parsed anyway, so the unknown parts must be
    // skipped rather than stopping the parse.
    RenderHolder image(UIRender::CreateFromString(L"img:dst=0,0,16,16|src=1,2,3|type=3|css=x|bad"));
    auto* img = static_cast<UIRenderImg*>(image.render);
    EXPECT_EQ("0,0,16,16", RectText(img->DestRect()));
    EXPECT_EQ("0,0,0,0", RectText(img->SourceRect())) << "three numbers are no box";
    EXPECT_EQ(3, img->Type());
    // With no "file" key, the image renderer holds no image.
    EXPECT_EQ(nullptr, img->Image());
    RenderHolder text(UIRender::CreateFromString(L"txt:clr=#ff000001|clr2=#ff000002|clr=#ff000003"));
    // The first "clr" sets state 2 as well, "clr2" then overwrites it, and the last "clr"
    // overwrites it again, which gives 0xFF000003.
    EXPECT_EQ(0xFF000003u, static_cast<UIRenderText*>(text.render)->Colour(2)) << "later pairs win";
}

// The index is 0 for normal, 1 for hovered, 2 for selected and 3 for disabled. Each step keeps the
// earlier states set, so selected is shown to beat hover, and disabled to beat both.
TEST(Renderers, StateIndexIsDisabledThenPressedOrSelectedThenHover) {
    Subject subject(10, 10);
    UIControl* c = subject.control;
    EXPECT_EQ(0, RenderStateIndex(c));
    c->SendMessage(UI_WM_MOUSEHOVER, 0, 0);
    EXPECT_EQ(1, RenderStateIndex(c));
    c->SetAttribute(L"select", L"true");
    EXPECT_EQ(2, RenderStateIndex(c));
    c->SetAttribute(L"enable", L"false");
    EXPECT_EQ(3, RenderStateIndex(c)) << "the enable bit decides, before everything";
}

// In each case one pixel is sampled and its colour compared, with a tolerance, against the pack
// image's known colour. The src x offsets 0, 240 and 360, in 120-wide steps, select the frames
// that kBlueFrames[0], [2] and [3] describe.
TEST(Renderers, ImagesDrawInEachModeAndWithoutAnImageNothing) {
    Subject subject(120, 36);
    PaintSurface surface(200, 60);
    struct Case {
        const wchar_t* descriptor;
        int x, y;
        COLORREF colour;       // expected colour at (x, y); alpha 255
        const char* what;
    } cases[] = {
        {L"img:file=img\\btn_primary.png|src=240,0,120,36", 60, 18, kBlueFrames[2], "one frame stretched"},
        {L"img:file=img\\btn_primary.png|src=240,0,120,36|dst=0,0,60,36", 30, 18, kBlueFrames[2], "into dst"},
        {L"img:file=img\\card.png|type=3", 60, 18, RGB(0xF9, 0xFA, 0xFB), "nine-grid centre"},
        {L"img:file=img\\progress_fg.png|type=4", 60, 18, kBlueFrames[0], "thirds"},
        {L"img:file=img\\btn_primary.png|src=0,0,120,36|type=1", 60, 18, kBlueFrames[0], "three-slice across"},
        {L"img:file=img\\btn_primary.png|src=360,0,120,36|type=2", 60, 18, kBlueFrames[3], "three-slice down"},
    };
    for (const Case& c : cases) {
        // The surface is cleared for each case so that an earlier draw cannot satisfy a later
        // check.
        surface.Clear();
        RenderHolder holder(UIRender::CreateFromString(c.descriptor));
        holder.render->Draw(subject.control, surface.graphics());
        Pixel pixel = surface.At(c.x, c.y);
        EXPECT_TRUE(Near(c.colour, pixel.Colour())) << c.what << ": " << PixelText(pixel);
        // Every mode must cover the sampled point fully opaque, not blended.
        EXPECT_EQ(255, pixel.a) << c.what;
    }
    // The nine-grid keeps the image's rounded corner at the control's corner.
    surface.Clear();
    RenderHolder card(UIRender::CreateFromString(L"img:file=img\\card.png|type=3"));
    card.render->Draw(subject.control, surface.graphics());
    // (0,0) and (119,35) are the first and last pixels of the 120 x 36 control; both must stay
    // transparent. The mid-left pixel at (4,18) must be opaque.
    EXPECT_EQ(0, surface.At(0, 0).a);
    EXPECT_EQ(0, surface.At(119, 35).a);
    EXPECT_EQ(255, surface.At(4, 18).a);
    // Each of these still creates a renderer: one with no file, one whose file is missing from the
    // pack, and one with an unknown type (9). Drawing any of them must leave no ink.
    for (const wchar_t* nothing : {L"img:", L"img:file=img\\none.png", L"img:file=img\\logo.png|type=9"}) {
        surface.Clear();
        RenderHolder holder(UIRender::CreateFromString(nothing));
        holder.render->Draw(subject.control, surface.graphics());
        EXPECT_TRUE(Empty(surface.InkBox(0))) << nothing;
    }
}

// A green rounded fill outlined in black one pixel inside its right and bottom edges; with
// "clrd", a disabled control takes that fill.
TEST(Renderers, ColourFillsAndOutlinesPerState) {
    Subject subject(40, 30);
    // The surface is larger than the 40 x 30 control, so pixels past the control's edges, such as
    // (45,15), can be checked to be untouched.
    PaintSurface surface(60, 40);
    RenderHolder holder(UIRender::CreateFromString(
        L"clr:round=5|clr=#ff00c000|border=#ff000000|clrh=#ff0000c0|clrd=#ff808080"));
    holder.render->Draw(subject.control, surface.graphics());
    EXPECT_TRUE(Near(RGB(0, 0xC0, 0), surface.At(20, 15).Colour()));
    // Column 39 is the last column of the 40-wide control. The outline is antialiased, so the
    // colour is allowed a tolerance of 40 and the alpha need only be above 150.
    EXPECT_TRUE(Near(RGB(0, 0, 0), surface.At(39, 15).Colour(), 40)) << PixelText(surface.At(39, 15));
    EXPECT_GT(surface.At(39, 15).a, 150);
    EXPECT_TRUE(Near(RGB(0, 0, 0), surface.At(20, 29).Colour(), 40));
    EXPECT_EQ(0, surface.At(0, 0).a) << "the corner is rounded off";
    EXPECT_EQ(0, surface.At(45, 15).a);

    // Once hovered, the fill uses "clrh". No Clear is needed between these draws, because each
    // fill covers the centre pixel that is sampled.
    subject.control->SendMessage(UI_WM_MOUSEHOVER, 0, 0);
    holder.render->Draw(subject.control, surface.graphics());
    EXPECT_TRUE(Near(RGB(0, 0, 0xC0), surface.At(20, 15).Colour()));
    // The control is still hovered, but disabled outranks hover in the state index, so "clrd" is
    // used.
    subject.control->SetAttribute(L"enable", L"false");
    holder.render->Draw(subject.control, surface.graphics());
    EXPECT_TRUE(Near(RGB(0x80, 0x80, 0x80), surface.At(20, 15).Colour()));

    surface.Clear();
    // With no "round" key the corners are square: (0,0) is filled and (40,0), just past the
    // control, stays empty.
    RenderHolder square(UIRender::CreateFromString(L"clr:clr=#ffff0000"));
    square.render->Draw(subject.control, surface.graphics());
    EXPECT_TRUE(Near(RGB(0xFF, 0, 0), surface.At(0, 0).Colour())) << "square corners";
    EXPECT_EQ(0, surface.At(40, 0).a);
}

// Text is checked by where its ink lies and what colour its most opaque pixels have.
class TextRendering : public ::testing::Test {
protected:
    // The control lives in a real window opened from probes.xml and is sized 200 x 40, the same as
    // the surfaces these tests use, so control and surface coordinates match.
    void SetUp() override {
        window = OpenWindow(L"xml\\probes.xml");
        control = new UIControl;
        window->AddChild(control);
        control->MoveTo(0, 0, 200, 40);
    }
    void TearDown() override { CloseWindow(window); }

    // The text is set on the control with WM_SETTEXT before drawing, because the text renderer
    // draws the control's text and not text from the descriptor. The surface is cleared first, so
    // the returned box holds only this draw's ink.
    RECT Ink(const wchar_t* descriptor, const wchar_t* text, PaintSurface& surface) {
        surface.Clear();
        control->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        RenderHolder holder(UIRender::CreateFromString(descriptor));
        holder.render->Draw(control, surface.graphics());
        return surface.InkBox();
    }
    // The colour of the most opaque ink pixel.
    Pixel Strongest(PaintSurface& surface, const RECT& box) {
        // The search starts from a fully transparent pixel, so an empty box returns all zeros.
        // Since only a strictly higher alpha replaces the best, the first pixel in row order wins
        // a tie.
        Pixel best = {0, 0, 0, 0};
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (surface.At(x, y).a > best.a)
                    best = surface.At(x, y);
        return best;
    }

    TestWindow* window = nullptr;
    UIControl* control = nullptr;
};

TEST_F(TextRendering, OneColourForEveryStateAndTheDisabledFontFallsBackToTheNormal) {
    PaintSurface surface(200, 40);
    const wchar_t* white = L"txt:clr=#ffffffff|font=20";
    RECT normal = Ink(white, L"Hello", surface);
    ASSERT_FALSE(Empty(normal));
    EXPECT_TRUE(Near(RGB(255, 255, 255), Strongest(surface, normal).Colour(), 8));
    control->SetAttribute(L"enable", L"false");
    // The control stays disabled from here to the end of this test, which the font3 check below
    // relies on.
    RECT disabled = Ink(white, L"Hello", surface);
    EXPECT_TRUE(Near(RGB(255, 255, 255), Strongest(surface, disabled).Colour(), 8))
        << "\"clr\" sets the disabled colour too";
    // Equal ink heights show that the disabled state fell back to the normal font, size 20.
    EXPECT_EQ(normal.bottom - normal.top, disabled.bottom - disabled.top)
        << "no font3: the font of the normal state";
    // With no "clr" key the text is drawn in a dark grey near 0x3C3C3C; the tolerance of 24 allows
    // for antialiasing.
    RECT default_grey = Ink(L"txt:font=20", L"Hello", surface);
    EXPECT_TRUE(Near(RGB(0x3C, 0x3C, 0x3C), Strongest(surface, default_grey).Colour(), 24))
        << PixelText(Strongest(surface, default_grey));
    // The control is still disabled, so "font3" (30) is used here and the ink grows taller than
    // the normal-state text at size 20.
    RECT larger = Ink(L"txt:font=20|font3=30", L"Hello", surface);
    EXPECT_GT(larger.bottom - larger.top, normal.bottom - normal.top);
}

TEST_F(TextRendering, AlignmentWrappingAndShadow) {
    PaintSurface surface(200, 40);
    // As the checks show, horz=3 is left, horz=1 is centre and horz=2 is right. On the 200-wide
    // control the centred ink's midpoint lies near x = 100, and the vertical default puts it near
    // y = 20 of 40.
    RECT left = Ink(L"txt:font=14|horz=3", L"Text", surface);
    RECT centre = Ink(L"txt:font=14|horz=1", L"Text", surface);
    RECT right = Ink(L"txt:font=14|horz=2", L"Text", surface);
    EXPECT_LT(left.left, 6);
    EXPECT_NEAR(100, (centre.left + centre.right) / 2, 3);
    EXPECT_GT(right.right, 194);
    EXPECT_NEAR(20, (centre.top + centre.bottom) / 2, 4) << "vertically centred by default";
    RECT top = Ink(L"txt:font=14|vert=0", L"Text", surface);
    EXPECT_LT(top.top, 6);
    // The inset's first two values push the text at least 30 pixels right and 10 pixels down.
    RECT inset = Ink(L"txt:font=14|vert=0|inset=30,10,0,0", L"Text", surface);
    EXPECT_GE(inset.left, 30);
    EXPECT_GE(inset.top, 10);

    // At 60 pixels wide the phrase cannot fit on one line. With "multi" the ink must be at least
    // about two single lines high; the -2 allows for rounding in the ink box.
    control->MoveTo(0, 0, 60, 40);
    const wchar_t* words = L"many words that wrap";
    RECT single = Ink(L"txt:font=12|vert=0", words, surface);
    RECT wrapped = Ink(L"txt:font=12|vert=0|multi=true", words, surface);
    EXPECT_GT(wrapped.bottom - wrapped.top, 2 * (single.bottom - single.top) - 2);

    control->MoveTo(0, 0, 200, 40);
    RECT plain = Ink(L"txt:font=20|clr=#ffffffff", L"Shade", surface);
    // The shadow is drawn offset below and to the right, so it widens the ink box on those two
    // sides.
    RECT shaded = Ink(L"txt:font=20|clr=#ffffffff|shadow=true", L"Shade", surface);
    EXPECT_GT(shaded.bottom, plain.bottom) << "the shadow lies below";
    EXPECT_GT(shaded.right, plain.right) << "and to the right";
}

TEST_F(TextRendering, RichTextDrawsItsPartsSideBySideAndAnythingElseNothing) {
    PaintSurface surface(200, 40);
    const wchar_t* rich = L"<text font='16' clr='#ff000000'><p>Black</p><p clr='#ffff0000' font='16b'>Red</p></text>";
    RECT box = Ink(L"txt:keyword=true", rich, surface);
    ASSERT_FALSE(Empty(box));
    int first_red = -1, last_black = -1;
    // The scan goes column by column. first_red ends as the leftmost column with a strong red
    // pixel, and last_black as the rightmost column with a strong dark pixel. Pixels with alpha
    // below 160 are skipped so that antialiased edges are not counted.
    for (int x = box.left; x < box.right; ++x) {
        for (int y = box.top; y < box.bottom; ++y) {
            Pixel p = surface.At(x, y);
            if (p.a < 160)
                continue;
            if (p.r > 180 && p.g < 80 && first_red < 0)
                first_red = x;
            if (p.r < 80 && p.g < 80)
                last_black = x;
        }
    }
    ASSERT_GE(first_red, 0);
    EXPECT_GT(first_red, last_black) << "the red part follows the black one";

    // A "p" without "clr" takes the text's colour.
    RECT inherited = Ink(L"txt:keyword=true", L"<text clr='#ff00ff00' font='16'><p>Green</p></text>", surface);
    EXPECT_TRUE(Near(RGB(0, 255, 0), Strongest(surface, inherited).Colour(), 40));
    // Anything that is no rich-text document draws nothing: markup of another kind, markup
    // that is not well formed, and text that is no markup at all. Without "keyword" the same
    // texts draw as they are.
    for (const wchar_t* other : {L"<b>bold</b>", L"<text><p>unclosed</text>", L"5 < 6 & more", L"plain"}) {
        // With keyword=true each of these strings draws nothing; without it the same strings draw
        // as plain text, which shows that the empty result comes from the rich-text rule and not
        // from the strings themselves.
        EXPECT_TRUE(Empty(Ink(L"txt:keyword=true|font=16|clr=#ff0000ff", other, surface))) << other;
        EXPECT_FALSE(Empty(Ink(L"txt:font=16|clr=#ff0000ff", other, surface))) << other;
    }

    // ParseRichText yields one segment per "p". The second segment carries its own font and
    // colour, the first inherits the font "16" from its enclosing "text", and markup of another
    // kind gives an empty list.
    std::vector<TextSegment> parts = UIRenderText::ParseRichText(rich);
    ASSERT_EQ(2u, parts.size());
    EXPECT_EQ(L"Red", parts[1].text);
    EXPECT_EQ(L"16b", parts[1].font);
    EXPECT_EQ(0xFFFF0000u, parts[1].colour);
    EXPECT_EQ(L"16", parts[0].font);
    EXPECT_TRUE(UIRenderText::ParseRichText(L"<b>x</b>").empty());
}

}  // namespace
