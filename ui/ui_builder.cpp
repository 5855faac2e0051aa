#include "ui/ui_builder.h"

#include "ui/resource_pack.h"
#include "ui/ui_button.h"
#include "ui/ui_check.h"
#include "ui/ui_control.h"
#include "ui/ui_host_interface.h"
#include "ui/ui_progress.h"
#include "ui/ui_scroll.h"
#include "xmldoc/xml_doc.h"

namespace {

using CreatorTable = std::map<std::wstring, UIControlCreator>;

CreatorTable& GlobalCreators() {
    static CreatorTable* table = new CreatorTable;
    return *table;
}

template <class T>
UIControl* Create() {
    return new T;
}

// The built-in classes, in the order they are entered. The edit, native edit and combo box
// classes join this table when they exist.
struct BuiltinClass {
    const wchar_t* element;
    UIControlCreator creator;
};
const BuiltinClass kBuiltinClasses[] = {
    {L"UIWnd", Create<UIControl>},
    {L"UIControl", Create<UIControl>},
    {L"UIButton", Create<UIButton>},
    {L"UILabel", Create<UILabel>},
    {L"UILink", Create<UILink>},
    {L"UIScrollView", Create<UIScrollView>},
    {L"UICheckBox", Create<UICheckBox>},
    {L"UIRadioBox", Create<UIRadioBox>},
    {L"UIProgress", Create<UIProgress>},
    {L"UISwitch", Create<UISwitch>},
    {L"UIImage", Create<UIImage>},
    {L"UISlider", Create<UISlider>},
};

// Counts one level of nesting for the life of a scope.
class Nesting {
public:
    explicit Nesting(int* depth) : depth_(depth) { ++*depth_; }
    ~Nesting() { --*depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

private:
    int* depth_;
};

}  // namespace

void RegisterBuiltinControls() {
    CreatorTable& table = GlobalCreators();
    if (!table.empty())
        return;
    for (const BuiltinClass& builtin : kBuiltinClasses)
        table.emplace(builtin.element, builtin.creator);
}

bool RegisterControlClass(const std::wstring& element, UIControlCreator creator) {
    if (!creator)
        return false;
    RegisterBuiltinControls();  // first, or the built-in classes would never be entered
    return GlobalCreators().emplace(element, creator).second;
}

std::wstring LayoutTextFromUtf8(const std::string& bytes) {
    const size_t end = bytes.find('\0');
    const int length = static_cast<int>(end == std::string::npos ? bytes.size() : end);
    if (length <= 0)
        return std::wstring();
    int size = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
    std::wstring text(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, &text[0], size);
    return text;
}

void UIBuilder::AddCreator(const std::wstring& element, UIControlCreator creator) {
    creators_[element] = creator;
}

UIControl* UIBuilder::CreateControl(const std::wstring& element) {
    UIControl* control = nullptr;
    auto own = creators_.find(element);
    if (own != creators_.end())
        control = own->second();
    if (!control) {
        const CreatorTable& table = GlobalCreators();
        auto global = table.find(element);
        if (global != table.end())
            control = global->second();
    }
    if (control && control->Host() != host_)
        control->SetHost(host_);
    return control;
}

UIControl* UIBuilder::LoadLayoutFile(UIControl* parent, const std::wstring& name) {
    // A layout that includes itself, directly or through others, stops here.
    if (includes_ >= kMaxLayoutIncludes)
        return nullptr;
    UIResLoader* loader = GetUIResLoader();
    if (!loader)
        return nullptr;
    XmlDoc doc;
    if (!doc.SetText(LayoutTextFromUtf8(loader->GetData(name))) || !doc.NextNode())
        return nullptr;
    Nesting include(&includes_);
    UIControl* control = BuildElement(parent, doc);
    if (control)
        control->Arrange();
    return control;
}

// Attributes are applied before the children exist; children receive WM_CREATE before their
// parent, which gets it when its attributes and children are complete.
UIControl* UIBuilder::BuildElement(UIControl* parent, XmlDoc& doc) {
    if (depth_ >= kMaxLayoutDepth)
        return nullptr;
    Nesting level(&depth_);
    const int position = doc.CurrentPos();
    std::wstring element;
    doc.ReadNodeName(element);
    const bool node = element == L"node";
    UIControl* control = nullptr;
    if (node) {
        std::wstring file;
        doc.ReadAttribute(position, L"file", file);
        control = LoadLayoutFile(parent, file);
    } else {
        control = CreateControl(element);
        if (control && parent)
            parent->AddChild(control);
    }
    if (!control)
        return nullptr;

    XmlAttributeCursor cursor;
    while (doc.NextAttribute(position, cursor, attribute_, value_))
        control->SetAttribute(attribute_, value_);

    doc.IntoElem();
    while (doc.NextNode())
        BuildElement(control, doc);
    doc.OutOfElem();

    if (!node) {
        control->SendMessage(WM_CREATE, 0, 0);
        if (control->Layout())
            control->Arrange();
    }
    return control;
}
