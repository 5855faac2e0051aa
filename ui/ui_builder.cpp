/*
 * Builds trees of controls from XML layout files read through the process's resource loader.
 * Element names map to creator functions: the builder's own first, then a process-wide table
 * seeded with the built-in classes. A top-level LoadLayoutFile resets the build's budget;
 * BuildFile refuses self-includes and excess files, parses the text and calls BuildElement, which
 * creates each control, applies its attributes, recurses into its children and follows "node"
 * elements back into LoadLayoutFile. Exceeding a limit sets given_up_, which stops every level,
 * and the top-level call then discards what was built.
 */
#include "ui/ui_builder.h"

#include "ui/resource_pack.h"
#include "ui/ui_button.h"
#include "ui/ui_check.h"
#include "ui/ui_combo.h"
#include "ui/ui_control.h"
#include "ui/ui_edit.h"
#include "ui/ui_host_interface.h"
#include "ui/ui_native.h"
#include "ui/ui_progress.h"
#include "ui/ui_scroll.h"
#include "xmldoc/xml_doc.h"

namespace {

using CreatorTable = std::map<std::wstring, UIControlCreator>;

CreatorTable &GlobalCreators()
{
    // The table is allocated once and never deleted, so it is not torn down at exit.
    static CreatorTable *table = new CreatorTable;
    return *table;
}

template <class T>
UIControl *Create()
{
    return new T;
}

// The built-in classes, in the order they are entered.
struct BuiltinClass {
    const wchar_t *element;
    UIControlCreator creator;
};
const BuiltinClass kBuiltinClasses[] = {
    {L"UIWnd", Create<UIControl>},           {L"UIControl", Create<UIControl>},
    {L"UINativeEdit", Create<UINativeEdit>}, {L"UIButton", Create<UIButton>},
    {L"UILabel", Create<UILabel>},           {L"UILink", Create<UILink>},
    {L"UIScrollView", Create<UIScrollView>}, {L"UIEdit", Create<UIEdit>},
    {L"UICheckBox", Create<UICheckBox>},     {L"UIRadioBox", Create<UIRadioBox>},
    {L"UIProgress", Create<UIProgress>},     {L"UIComboBox", Create<UIComboBox>},
    {L"UISwitch", Create<UISwitch>},         {L"UIImage", Create<UIImage>},
    {L"UISlider", Create<UISlider>},
};

// Counts one level of nesting for the life of a scope.
class Nesting {
public:
    explicit Nesting(int *depth) : depth_(depth) { ++*depth_; }
    ~Nesting() { --*depth_; }
    Nesting(const Nesting &) = delete;
    Nesting &operator=(const Nesting &) = delete;

private:
    int *depth_;
};

}   // namespace

void RegisterBuiltinControls()
{
    CreatorTable &table = GlobalCreators();
    // A table that already has any entry counts as seeded, so the built-in classes are entered at
    // most once.
    if (!table.empty())
        return;
    for (const BuiltinClass &builtin : kBuiltinClasses)
        table.emplace(builtin.element, builtin.creator);
}

bool RegisterControlClass(const std::wstring &element, UIControlCreator creator)
{
    if (!creator)
        return false;
    RegisterBuiltinControls();   // first, or the built-in classes would never be entered
    // emplace keeps an existing entry, so a name already taken, built-in or not, gives false and
    // is not replaced.
    return GlobalCreators().emplace(element, creator).second;
}

std::wstring LayoutTextFromUtf8(const std::string &bytes)
{
    const size_t end = bytes.find('\0');
    // The text stops at the first NUL byte; the first call measures the converted length and the
    // second fills a buffer of exactly that size.
    const int length = static_cast<int>(end == std::string::npos ? bytes.size() : end);
    if (length <= 0)
        return std::wstring();
    int size = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
    std::wstring text(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, &text[0], size);
    return text;
}

void UIBuilder::AddCreator(const std::wstring &element, UIControlCreator creator)
{
    // Unlike RegisterControlClass, this replaces any creator already entered under that name.
    creators_[element] = creator;
}

UIControl *UIBuilder::CreateControl(const std::wstring &element)
{
    UIControl *control = nullptr;
    auto own = creators_.find(element);
    if (own != creators_.end())
        control = own->second();
    // A builder creator that returns null falls through to the process-wide table.
    if (!control) {
        const CreatorTable &table = GlobalCreators();
        auto global = table.find(element);
        if (global != table.end())
            control = global->second();
    }
    if (control && control->Host() != host_)
        control->SetHost(host_);
    return control;
}

// One call from outside is one build: its budget starts here, and a build that gave up leaves
// nothing behind.
UIControl *UIBuilder::LoadLayoutFile(UIControl *parent, const std::wstring &name)
{
    // A non-empty stack of open files means this call comes from a "node" element inside a build,
    // so it shares that build's counters and is not discarded on its own.
    if (!open_files_.empty())
        return BuildFile(parent, name);
    controls_made_ = 0;
    files_read_ = 0;
    given_up_ = false;
    refusal_.clear();
    UIControl *control = BuildFile(parent, name);
    if (control && given_up_) {
        Discard(parent, control);
        control = nullptr;
    }
    return control;
}

UIControl *UIBuilder::BuildFile(UIControl *parent, const std::wstring &name)
{
    // After a give-up every further file returns null at once; the include-depth limit refuses
    // quietly, without giving up the build.
    if (given_up_ || open_files_.size() >= static_cast<size_t>(kMaxLayoutIncludes))
        return nullptr;
    const std::wstring folded = FoldResourceName(name);
    for (const std::wstring &open : open_files_) {
        if (open == folded) {
            Refuse(L"layout \"" + name + L"\" includes itself; the include is left out");
            return nullptr;
        }
    }
    if (files_read_ >= kMaxLayoutFiles) {
        given_up_ = true;
        Refuse(L"layout build gave up: more than " + std::to_wstring(kMaxLayoutFiles) +
               L" layout files");
        return nullptr;
    }
    // The file counts against the budget even when the loader is missing or its text does not
    // parse.
    ++files_read_;
    UIResLoader *loader = GetUIResLoader();
    if (!loader)
        return nullptr;
    XmlDoc doc;
    if (!doc.SetText(LayoutTextFromUtf8(loader->GetData(name))) || !doc.NextNode())
        return nullptr;
    // The folded name stays on the stack only while this file's elements are built, and that stack
    // is what the self-include check walks.
    open_files_.push_back(folded);
    UIControl *control = BuildElement(parent, doc);
    open_files_.pop_back();
    if (control && !given_up_)
        control->Arrange();
    return control;
}

void UIBuilder::Refuse(const std::wstring &reason)
{
    refusal_ = reason;
    ::OutputDebugStringW((L"UIBuilder: " + reason + L"\r\n").c_str());
}

// The controls built so far hear WM_DESTROY, as a window's controls do when it goes, and are
// released.
void UIBuilder::Discard(UIControl *parent, UIControl *control)
{
    UIRefGuard hold(control);
    control->SendMessage(WM_DESTROY, 0, 0);
    if (host_)
        host_->RevokeDropTarget(control->Serial());
    if (parent)
        parent->RemoveChild(control);
    else
        control->Release();
}

// Attributes are applied before the children exist; children receive WM_CREATE before their
// parent, which gets it when its attributes and children are complete.
UIControl *UIBuilder::BuildElement(UIControl *parent, XmlDoc &doc)
{
    // Nesting that is too deep drops only this element and does not end the build.
    if (given_up_ || depth_ >= kMaxLayoutDepth)
        return nullptr;
    Nesting level(&depth_);
    // Attributes are read later by this position, which is taken before the name is read.
    const int position = doc.CurrentPos();
    std::wstring element;
    doc.ReadNodeName(element);
    const bool node = element == L"node";
    UIControl *control = nullptr;
    if (node) {
        std::wstring file;
        doc.ReadAttribute(position, L"file", file);
        // A "node" includes another file: the included root then takes this element's attributes
        // and children, and its WM_CREATE was already sent by its own build.
        control = LoadLayoutFile(parent, file);
    } else {
        if (controls_made_ >= kMaxLayoutControls) {
            given_up_ = true;
            Refuse(L"layout build gave up: more than " + std::to_wstring(kMaxLayoutControls) +
                   L" controls");
            return nullptr;
        }
        control = CreateControl(element);
        if (control) {
            ++controls_made_;
            // The control joins its parent before any of its attributes is applied.
            if (parent)
                parent->AddChild(control);
        }
    }
    // An element name with no creator gives no control, so its attributes and children are not
    // read here.
    if (!control || given_up_)
        return control;

    XmlAttributeCursor cursor;
    while (doc.NextAttribute(position, cursor, attribute_, value_))
        control->SetAttribute(attribute_, value_);

    doc.IntoElem();
    while (doc.NextNode() && !given_up_)
        BuildElement(control, doc);
    doc.OutOfElem();

    if (!node && !given_up_) {
        control->SendMessage(WM_CREATE, 0, 0);
        if (control->Layout())
            control->Arrange();
    }
    return control;
}
