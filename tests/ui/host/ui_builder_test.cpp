// The layout builder: the class table, each class's attributes, what it refuses, the order in
// which controls get attributes, children and WM_CREATE, "node" includes, depth limits and the
// layouts' worked numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_builder.h"
#include "ui/ui_button.h"
#include "ui/ui_check.h"
#include "ui/ui_progress.h"
#include "ui/ui_scroll.h"

namespace {

// Builds `text` (as layout file "t.xml") under a fresh parent; the parent owns the result.
class Build {
public:
    using Files = std::vector<std::pair<std::wstring, std::string>>;
    // Adds the layout text as t.xml, plus any further files, before loading, so that includes can
    // find them. The result lands under a fresh bare parent, and the builder's refusal text is
    // kept for the checks.
    explicit Build(const std::string& text, const Files& more = {}) {
        files.Add(L"t.xml", text);
        for (const auto& file : more)
            files.Add(file.first, file.second);
        parent = new UIControl;
        RegisterBuiltinControls();
        UIBuilder builder(nullptr);
        root = builder.LoadLayoutFile(parent, L"t.xml");
        refusal = builder.Refusal();
    }
    // The parent gets WM_DESTROY before its release, so the whole built tree is torn down. The
    // live-count checks of the budget test rely on this.
    ~Build() {
        parent->SendMessage(WM_DESTROY, 0, 0);
        parent->Release();
    }
    template <class T = UIControl>
    T* Get(const wchar_t* id) {
        // This cast is unchecked, so the caller must name the control's real class; an id that is
        // not found gives null.
        return static_cast<T*>(parent->FindById(id));
    }

    LayoutFiles files;
    UIControl* parent;
    UIControl* root;
    std::wstring refusal;
};

// Counts the controls of its class that were made and that are alive.
class CountedControl : public UIControl {
public:
    // Made counts constructions since a test last reset it. Live falls in the destructor, so Live
    // back at zero means each control made was destroyed.
    CountedControl() {
        ++Made();
        ++Live();
    }
    ~CountedControl() override { --Live(); }
    // These are function-local statics returned by reference, so a test can reset a count by
    // assigning to the call.
    static int& Made() {
        static int made = 0;
        return made;
    }
    static int& Live() {
        static int live = 0;
        return live;
    }
};

// Concatenates `times` copies; zero or a negative count gives an empty string.
std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

// The number of controls from root down its first children.
int FirstChildChain(UIControl* root) {
    // Counts the root itself, so a root with one child that has one child gives 3, and a null root
    // gives 0.
    int length = 0;
    for (UIControl* c = root; c; c = c->GetRelative(UI_REL_FIRST_CHILD))
        ++length;
    return length;
}

TEST(LayoutBuilder, TheClassTableMakesEachBuiltInClass) {
    struct Case {
        const char* element;
        const char* class_name;   // null: no class of that name
    } cases[] = {
        {"UIWnd", "UIControl"},       {"UIControl", "UIControl"},   {"UIButton", "UIButton"},
        {"UILabel", "UILabel"},       {"UILink", "UILink"},         {"UIScrollView", "UIScrollView"},
        {"UICheckBox", "UICheckBox"}, {"UIRadioBox", "UIRadioBox"}, {"UIProgress", "UIProgress"},
        {"UISwitch", "UISwitch"},     {"UIImage", "UIControl"},     {"UISlider", "UISlider"},
        {"UIProbe", "UIProbe"},       {"uibutton", nullptr},        {"UIScrollBar", nullptr},
        {"node", nullptr},
    };
    // The built-in classes must be registered before the builder can create them by element name.
    RegisterBuiltinControls();
    UIBuilder builder(nullptr);
    // Element names match case-sensitively, so uibutton is refused. UIWnd and UIImage both report
    // the UIControl class name, and node is no class at all.
    for (const Case& c : cases) {
        // Widens byte by byte, which holds for these ASCII names.
        std::wstring element(c.element, c.element + std::strlen(c.element));
        UIControl* control = builder.CreateControl(element);
        if (!c.class_name) {
            EXPECT_EQ(nullptr, control) << c.element;
            continue;
        }
        ASSERT_NE(nullptr, control) << c.element;
        EXPECT_STREQ(c.class_name, control->GetClassName()) << c.element;
        // A control fresh from the table holds one reference, which this test owns and releases
        // next.
        EXPECT_EQ(1, control->RefCount());
        control->Release();
    }
    EXPECT_FALSE(RegisterControlClass(L"UIButton", [] { return new UIControl; }))
        << "a name is registered once";

    // This window's own classes come first.
    builder.AddCreator(L"UIButton", [] { return static_cast<UIControl*>(new UILabel); });
    // A creator added to this builder overrides the global table for this builder alone, so here
    // UIButton yields a UILabel.
    UIControl* own = builder.CreateControl(L"UIButton");
    EXPECT_STREQ("UILabel", own->GetClassName());
    own->Release();
}

// Each class's attributes, as a layout writes them.
TEST(LayoutBuilder, EachClassTakesItsAttributes) {
    struct Case {
        const char* what;
        const char* element;
        std::function<void(UIControl*)> check;
    } cases[] = {
        {"label", R"(<UILabel id="x" txtattr="clr=#ff112233|horz=1|inset=1,2,3,4" xstart="5" xend="6"/>)",
         [](UIControl* c) {
             auto* label = static_cast<UILabel*>(c);
             EXPECT_EQ(0xFF112233u, label->TextRender()->Colour(0));
             EXPECT_EQ(1, label->TextRender()->HorizontalAlign());
             EXPECT_EQ("1,2,3,4", RectText(label->TextRender()->Inset()));
             EXPECT_EQ(5, label->XStart());
             EXPECT_EQ(6, label->XEnd());
         }},
        {"label styled by plain attributes", R"(<UILabel id="x" clr="#ffffffff" horz="1" font="14b"/>)",
         [](UIControl* c) {
             auto* label = static_cast<UILabel*>(c);
             EXPECT_EQ(0xFFFFFFFFu, label->TextRender()->Colour(0)) << "clr reaches the text";
             // clr sets both colour slots 0 and 3, and font lands in font slot 2.
             EXPECT_EQ(0xFFFFFFFFu, label->TextRender()->Colour(3));
             EXPECT_EQ(1, label->TextRender()->HorizontalAlign());
             EXPECT_EQ(L"14b", label->TextRender()->FontKey(2));
         }},
        {"button", R"(<UIButton id="x" group="g" page="p" backrect="1,2,3,4" bkn="clr:clr=#ff00ff00" bkh="nothing"/>)",
         [](UIControl* c) {
             auto* button = static_cast<UIButton*>(c);
             EXPECT_EQ(L"g", button->Group());
             EXPECT_EQ(L"p", button->Page());
             // backrect is read as left, top, width, height, so 1,2,3,4 gives right 1+3=4 and
             // bottom 2+4=6.
             EXPECT_EQ("1,2,4,6", RectText(button->BackRect()));
             auto* normal = dynamic_cast<UIRenderColor*>(button->GetStateRenderer(0));
             ASSERT_NE(nullptr, normal);
             EXPECT_EQ(0xFF00FF00u, normal->Fill(0));
             // bkh names no renderer that parses, so state 1 returns the normal state's renderer
             // object itself.
             EXPECT_EQ(normal, button->GetStateRenderer(1)) << "a bad descriptor falls back";
             EXPECT_TRUE(button->IsFocusable());
             EXPECT_EQ(32649, button->Cursor()) << "the hand";
         }},
        {"button strip", R"(<UIButton id="x" btn="img\btn_primary.png"/>)",
         [](UIControl* c) {
             for (int j = 0; j < 4; ++j) {
                 auto* frame = dynamic_cast<UIRenderImg*>(static_cast<UIButton*>(c)->GetStateRenderer(j));
                 ASSERT_NE(nullptr, frame) << j;
                 // btn cuts the image into four frames side by side, each 120 by 36; frame 2, for
                 // example, spans x 240 to 360.
                 EXPECT_EQ(RectText(RECT{j * 120, 0, j * 120 + 120, 36}), RectText(frame->SourceRect()));
                 EXPECT_EQ(0, frame->Type());
             }
         }},
        {"button column strip", R"(<UIButton id="x" vbtn="img\btn_primary.png"/>)",
         [](UIControl* c) {
             auto* frame = dynamic_cast<UIRenderImg*>(static_cast<UIButton*>(c)->GetStateRenderer(3));
             ASSERT_NE(nullptr, frame);
             // vbtn cuts the same 480 by 36 image into four rows of 36/4 = 9, so the fourth frame
             // spans y 27 to 36 at full width.
             EXPECT_EQ("0,27,480,36", RectText(frame->SourceRect()));
         }},
        {"check box", R"(<UICheckBox id="x" xlabel="30" ylabel="2" rcbox="0,4,16,16" check="yes" ckimg="img\check_on.png"/>)",
         [](UIControl* c) {
             auto* box = static_cast<UICheckBox*>(c);
             EXPECT_TRUE(box->Checked());
             // rcbox is also left, top, width, height, so the bottom is 4+16=20.
             EXPECT_EQ("0,4,16,20", RectText(box->BoxRect()));
             RECT text;
             box->GetTextRect(&text);
             EXPECT_EQ(30, text.left);
             EXPECT_EQ(2, text.top);
         }},
        {"radio box", R"(<UIRadioBox id="x" group="g"/>)",
         [](UIControl* c) {
             EXPECT_EQ(L"g", static_cast<UIRadioBox*>(c)->RadioGroup());
             EXPECT_EQ(L"", static_cast<UIRadioBox*>(c)->Group()) << "not the button's group";
         }},
        {"progress", R"(<UIProgress id="x" value="42" prob="img\progress_bg.png" prof="img\progress_fg.png" drawtype="0"/>)",
         [](UIControl* c) {
             auto* progress = static_cast<UIProgress*>(c);
             EXPECT_EQ(42, progress->Value());
             ASSERT_NE(nullptr, progress->BackgroundBar());
             ASSERT_NE(nullptr, progress->ForegroundBar());
             EXPECT_NE(nullptr, progress->ForegroundBar()->Image());
             // drawtype applies only to bars that already exist, so its place among the attributes
             // decides its effect.
             EXPECT_EQ(0, progress->BackgroundBar()->Type()) << "drawtype after both bars";
         }},
        {"progress drawtype first", R"(<UIProgress id="x" drawtype="0" prob="img\progress_bg.png"/>)",
         [](UIControl* c) {
             EXPECT_EQ(4, static_cast<UIProgress*>(c)->BackgroundBar()->Type())
                 << "drawtype before the bar changes nothing";
         }},
        {"image", R"(<UIImage id="x" back="img\logo.png"/>)",
         [](UIControl* c) {
             EXPECT_NE(nullptr, static_cast<UIImage*>(c)->Picture());
             EXPECT_EQ(nullptr, c->Background()) << "an image has no background renderer";
         }},
        {"scroll view", R"(<UIScrollView id="x" pos="0,0,50,50"/>)",
         [](UIControl* c) {
             UIScrollBar* bar = static_cast<UIScrollView*>(c)->ScrollBar();
             ASSERT_NE(nullptr, bar);
             EXPECT_EQ(c, bar->Parent());
             // The scroll view makes its own bar as a child, hidden at first.
             EXPECT_FALSE(bar->HasConfig(UI_CFG_VISIBLE));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own build under a UIWnd root, so the id x is unique within it.
        Build build(std::string("<UIWnd>") + c.element + "</UIWnd>");
        UIControl* control = build.Get(L"x");
        ASSERT_NE(nullptr, control);
        c.check(control);
    }
}

// What the builder refuses it skips, and building goes on.
TEST(LayoutBuilder, RefusalsSkipTheElementAndGoOn) {
    {
        SCOPED_TRACE("unknown class");
        // The unknown class sits between the root's start and a sibling, so the checks see both
        // the skipped subtree and the sibling built after it.
        Build build(R"(<UIWnd><UIFancy id="fancy"><UIProbe id="inner"/></UIFancy><UIProbe id="sibling"/></UIWnd>)");
        EXPECT_EQ(nullptr, build.Get(L"fancy"));
        EXPECT_EQ(nullptr, build.Get(L"inner")) << "its whole subtree is skipped";
        EXPECT_NE(nullptr, build.Get(L"sibling"));
    }
    {
        SCOPED_TRACE("bad attributes");
        // Each value here fails: an unknown name, a pos with three numbers, a non-numeric height,
        // Horz where horz is accepted, and a back descriptor the builder refuses.
        Build build(R"(<UIWnd><UIProbe id="p" nonsense="1" pos="1,2,3" height="abc" layout="Horz" back="image:x"/></UIWnd>)");
        auto* probe = build.Get<ProbeControl>(L"p");
        ASSERT_NE(nullptr, probe);
        EXPECT_EQ("0,0,0,0", RectText(probe->Position()));
        EXPECT_EQ(nullptr, probe->Layout());
        EXPECT_EQ(nullptr, probe->Background());
        // id, nonsense, pos, height, layout and back make the six, so a refused value still
        // reaches the control.
        EXPECT_EQ(6u, probe->attributes.size()) << "every attribute was offered";
    }
    {
        SCOPED_TRACE("missing images");
        Build build(R"(<UIWnd><UIButton id="b" btn="img\none.png"/><UIButton id="c" bkn="img:file=img\none.png"/>)"
                    R"(<UIProgress id="p" prob="img\none.png"/></UIWnd>)");
        // A missing strip image leaves no state renderer. An img descriptor with a missing file
        // still makes an image renderer whose image is null, and a progress bar is still created
        // without an image.
        EXPECT_EQ(nullptr, build.Get<UIButton>(L"b")->GetStateRenderer(0));
        auto* render = dynamic_cast<UIRenderImg*>(build.Get<UIButton>(L"c")->GetStateRenderer(0));
        ASSERT_NE(nullptr, render);
        EXPECT_EQ(nullptr, render->Image()) << "an image renderer that draws nothing";
        EXPECT_EQ(nullptr, build.Get<UIProgress>(L"p")->BackgroundBar()->Image());
    }
    struct Whole {
        const char* what;
        std::string text;
    } wholes[] = {
        {"not well formed", "<UIWnd><UIProbe></UIWnd>"},
        {"two top-level elements", "<UIWnd/><UIWnd/>"},
        {"empty", ""},
        {"a root without class", "<Nothing><UIProbe/></Nothing>"},
        {"a missing include", R"(<node file="xml\none.xml"><UIProbe/></node>)"},
    };
    // Each whole-file failure gives a null root and leaves the parent with no children.
    for (const Whole& w : wholes) {
        SCOPED_TRACE(w.what);
        Build build(w.text);
        EXPECT_EQ(nullptr, build.root);
        EXPECT_TRUE(build.parent->Children().empty());
    }
    LayoutFiles none;
    UIBuilder builder(nullptr);
    // Loading a missing file under a null parent returns null.
    EXPECT_EQ(nullptr, builder.LoadLayoutFile(nullptr, L"missing.xml"));
}

// Attributes come before the children; children get WM_CREATE before their parent; a layout
// arranges the children after all of that.
TEST(LayoutBuilder, AttributesThenChildrenThenCreateThenArrangement) {
    // The creation log is shared by all probes across tests, so it is emptied first.
    ProbeControl::CreationLog().clear();
    Build build(R"(<UIWnd><UIProbe id="p" pos="0,0,90,30" layout="horz"><UIProbe id="c1" adj="1"/>)"
                R"(<UIProbe id="c2" adj="1"/></UIProbe></UIWnd>)");
    auto* p = build.Get<ProbeControl>(L"p");
    ASSERT_NE(nullptr, p);
    // There were no children when the first attribute arrived and two at WM_CREATE, and c1 and c2
    // are logged before p.
    EXPECT_EQ(0u, p->children_at_first_attribute);
    EXPECT_EQ(2u, p->children_at_create);
    EXPECT_EQ((std::vector<std::wstring>{L"c1", L"c2", L"p"}), ProbeControl::CreationLog());
    // horz splits p's 90-pixel width between the two adj=1 children, 45 each, at the full height
    // of 30.
    EXPECT_EQ("0,0,45,30", RectText(build.Get(L"c1")->Position()));
    EXPECT_EQ("45,0,90,30", RectText(build.Get(L"c2")->Position()));
    // p records only its own attributes, in the order written; the children's adj attributes go to
    // the children.
    EXPECT_EQ((std::vector<std::wstring>{L"id", L"pos", L"layout"}), p->attributes);
}

// "node" stands for the root of another file: its id replaces the included root's, its other
// attributes come after the file's own, and its children follow the file's children.
TEST(LayoutBuilder, NodeIncludesAnotherLayoutInItsPlace) {
    Build build(R"(<UIWnd><node id="panel" file="xml\panel.xml" pos="5,6,70,80"><UIProbe id="extra"/></node></UIWnd>)",
                {{L"xml\\panel.xml", R"(<UIProbe id="inside" pos="1,1,10,10" tips="file"><UIProbe id="first"/></UIProbe>)"}});
    auto* panel = build.Get<ProbeControl>(L"panel");
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(nullptr, build.Get(L"inside"));
    // pos is left, top, width, height. The node's 5,6,70,80 is applied after the file's 1,1,10,10,
    // giving right 5+70=75 and bottom 6+80=86.
    EXPECT_EQ("5,6,75,86", RectText(panel->Position()));
    EXPECT_EQ(L"file", panel->Tips());
    // The file's three attributes come first, then the node's three, so the node's id wins and
    // inside no longer names any control.
    EXPECT_EQ((std::vector<std::wstring>{L"id", L"pos", L"tips", L"id", L"file", L"pos"}), panel->attributes);
    ASSERT_EQ(2u, panel->Children().size());
    EXPECT_EQ(L"first", panel->Children()[0]->Id());
    EXPECT_EQ(L"extra", panel->Children()[1]->Id());
    EXPECT_EQ(build.root->Children().front(), panel) << "under the node's parent";
}

// Layouts nest at most 64 deep, and includes at most 8 files deep.
TEST(LayoutBuilder, DepthAndIncludeNestingAreLimited) {
    // A hundred nested probes give a chain of only kMaxLayoutDepth controls: the deeper elements
    // are left out and the shallower ones kept.
    Build build(Repeat("<UIProbe>", 100) + Repeat("</UIProbe>", 100));
    EXPECT_EQ(kMaxLayoutDepth, FirstChildChain(build.root));

    // t.xml includes xml\1.xml, which includes xml\2.xml, ... up to xml\11.xml.
    Build::Files chain;
    // File i holds a probe that includes file i+1, so each file reached adds one control to the
    // first-child chain. The chain ends at kMaxLayoutIncludes controls, though eleven files are
    // present.
    for (int i = 1; i <= 11; ++i) {
        chain.emplace_back(L"xml\\" + std::to_wstring(i) + L".xml",
                           "<UIProbe><node file=\"xml\\" + std::to_string(i + 1) + ".xml\"/></UIProbe>");
    }
    Build nested(R"(<UIProbe><node file="xml\1.xml"/></UIProbe>)", chain);
    EXPECT_EQ(kMaxLayoutIncludes, FirstChildChain(nested.root));
}

// A file that includes itself, directly or through others, is refused at the include: the
// rest is built, and the reason is given. Before, each such include was built again inside
// itself until the nesting limit, so ten of them at each level made 10^8 controls.
TEST(LayoutBuilder, AnIncludeOfAFileBeingBuiltIsLeftOut) {
    struct Case {
        const char* what;
        std::string layout;
        std::string other;   // xml\other.xml
        int children;        // of the root, from its own file
    } cases[] = {
        {"itself", R"(<UIProbe><node file="t.xml"/><UIProbe id="after"/></UIProbe>)", "", 1},
        {"itself in other letters", R"(<UIProbe><node file="T.XML"/><UIProbe id="after"/></UIProbe>)", "", 1},
        {"through another file", R"(<UIProbe><node file="xml\other.xml"/><UIProbe id="after"/></UIProbe>)",
         R"(<UIProbe id="other"><node file="t.xml"/></UIProbe>)", 2},
        {"ten times at each level", "<UIProbe>" + Repeat(R"(<node file="t.xml"/>)", 10) + "</UIProbe>", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case also gets xml\other.xml, which is empty where the layout does not use it.
        Build build(c.layout, {{L"xml\\other.xml", c.other}});
        ASSERT_NE(nullptr, build.root);
        // Only the root's own children count: one (after) when the self include is refused, two
        // when other is also built, and none when all ten includes are refused. The T.XML case
        // shows that the file check ignores letter case.
        EXPECT_EQ(static_cast<size_t>(c.children), build.root->Children().size());
        // Only the case through another file builds other.
        if (UIControl* other = build.Get(L"other"))
            EXPECT_TRUE(other->Children().empty()) << "the way back is refused";
        EXPECT_NE(std::wstring::npos, build.refusal.find(L"includes itself")) << build.refusal.c_str();
    }
}

// One build makes at most kMaxLayoutControls controls and reads at most kMaxLayoutFiles files;
// past either it gives up, destroys what it made and says why.
TEST(LayoutBuilder, ABuildGivesUpPastItsBudgetAndReleasesWhatItMade) {
    // UICounted is registered globally, so every build below can make CountedControl objects.
    RegisterControlClass(L"UICounted", [] { return static_cast<UIControl*>(new CountedControl); });
    auto include = [](int i) { return "<node file=\"xml\\" + std::to_string(i) + ".xml\"/>"; };
    // A level: a control with `plain` children of its own that includes the next level ten
    // times, so that level n is built 10^n times.
    auto level = [&include](int i, int plain) {
        return "<UICounted>" + Repeat("<UICounted/>", plain) + Repeat(include(i + 1), 10) + "</UICounted>";
    };
    // Files 1 to last-1 are levels and file last is a single control, so the counts compound. With
    // 40 plain children and last 3, file 2 is 1+40+10 = 51, file 1 is 1+40+510 = 551 and the root
    // is 1+40+5510 = 5551.
    auto levels = [&level](int last, int plain) {
        Build::Files files;
        for (int i = 1; i < last; ++i)
            files.emplace_back(L"xml\\" + std::to_wstring(i) + L".xml", level(i, plain));
        files.emplace_back(L"xml\\" + std::to_wstring(last) + L".xml", "<UICounted/>");
        return files;
    };
    struct Case {
        const char* what;
        std::string layout;
        Build::Files files;
        const wchar_t* reason;      // null: built whole
        int made;
    } cases[] = {
        {"5551 controls", level(0, 40), levels(3, 40), L"controls",
         kMaxLayoutControls},
        {"two thousand files that build nothing", "<UICounted>" + Repeat(include(1), 2000) + "</UICounted>",
         {{L"xml\\1.xml", "<Nothing/>"}}, L"layout files", 1},
        {"a hundred and eleven controls", level(0, 0), levels(2, 0), nullptr, 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made is reset for each case. Live is not, since it must come back to zero by itself when
        // each build is destroyed.
        CountedControl::Made() = 0;
        {
            Build build(c.layout, c.files);
            // Past the control budget the builder stops before making one more, so exactly
            // kMaxLayoutControls are made. Under the file budget only the root is made, as every
            // included file has a root without a class. Without either budget, level 0 over file 1
            // makes 1 + 10 × (1 + 10) = 111.
            EXPECT_EQ(c.made, CountedControl::Made());
            if (c.reason) {
                EXPECT_EQ(nullptr, build.root);
                EXPECT_TRUE(build.parent->Children().empty());
                EXPECT_EQ(0, CountedControl::Live()) << "what was built is released";
                EXPECT_NE(std::wstring::npos, build.refusal.find(c.reason)) << build.refusal.c_str();
            } else {
                ASSERT_NE(nullptr, build.root);
                // The root keeps its ten includes as children, each replaced by file 1's control.
                // The same file may be included many times when it does not include itself.
                EXPECT_EQ(10u, build.root->Children().size());
                EXPECT_EQ(L"", build.refusal);
            }
        }
        EXPECT_EQ(0, CountedControl::Live());
    }
    // The limit itself is within the budget.
    CountedControl::Made() = 0;
    // A root plus kMaxLayoutControls-1 children is exactly the budget, and it still builds.
    Build full("<UICounted>" + Repeat("<UICounted/>", kMaxLayoutControls - 1) + "</UICounted>");
    ASSERT_NE(nullptr, full.root);
    EXPECT_EQ(static_cast<size_t>(kMaxLayoutControls - 1), full.root->Children().size());
}

TEST(LayoutBuilder, LayoutFilesAreUtf8UpToTheFirstZeroByte) {
    // The literal is split after \x9F so that the e after it is not read as another hex digit. The
    // bytes hold two-byte and three-byte UTF-8 sequences.
    std::string text = "<UIWnd><UILabel id=\"l\" txt=\"Gr\xC3\xB6\xC3\x9F" "e \xE4\xB8\xAD\"/></UIWnd>";
    // Everything after the zero byte, here an unclosed tag, is ignored.
    text.push_back('\0');
    text += "<garbage";
    Build build(text);
    ASSERT_NE(nullptr, build.Get(L"l"));
    EXPECT_EQ(L"Gr\x00F6\x00DF" L"e \x4E2D", build.Get(L"l")->Text());
    // A zero first byte gives empty text even with bytes after it.
    EXPECT_EQ(L"", LayoutTextFromUtf8(std::string("\0abc", 4)));
}

// The worked numbers of the layouts, built from XML.
TEST(LayoutBuilder, RowsAndColumnsArrangeAsTheirWorkedNumbersSay) {
    Build row(R"(<UIWnd pos="0,0,650,40" layout="horz"><UIControl id="a" adj="1"/>)"
              R"(<UIControl id="b" width="210" height="16"/><UIControl id="c" width="60" height="30"/>)"
              R"(<UIControl id="d" width="210" height="30"/><UIControl id="e" adj="1"/></UIWnd>)");
    // b, c and d fix 210+60+210 = 480 of the 650 width, so a and e split the other 170 at 85 each.
    // The adj children take the full height of 40, while b keeps its height of 16.
    EXPECT_EQ("0,0,85,40", RectText(row.Get(L"a")->Position()));
    EXPECT_EQ("85,0,295,16", RectText(row.Get(L"b")->Position()));
    // e starts at 85+480 = 565.
    EXPECT_EQ("565,0,650,40", RectText(row.Get(L"e")->Position()));

    Build pages(R"(<UIWnd pos="0,0,650,450" layout="vert"><UIControl id="p1" adj="1" visible="false"/>)"
                R"(<UIControl id="p2" adj="1"/><UIControl id="p3" adj="1" visible="false"/></UIWnd>)");
    EXPECT_EQ("0,0,650,450", RectText(pages.Get(L"p2")->Position())) << "the visible page takes it all";
}

}  // namespace
