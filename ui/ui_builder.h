// The layout builder: a window's controls from a layout file of the resource pack. One element
// per control, the element name is the control class and the attributes are its properties
// in document order; child elements are child controls; an element "node" with "file" stands
// for the root element of another layout file.
#pragma once

#include "ui/ui_windows.h"

#include <map>
#include <string>

class IUIContainer;
class UIControl;
class XmlDoc;

// Makes a new control with one reference.
using UIControlCreator = UIControl* (*)();

// Enters the built-in classes into the process-wide table, once per process (it does nothing
// when the table holds any entry).
void RegisterBuiltinControls();
// Adds a class to the process-wide table; false when the name is taken. The built-in table
// lists the classes the framework has; a program adds its own here before building windows.
bool RegisterControlClass(const std::wstring& element, UIControlCreator creator);

// Layouts nest at most this deep (elements inside elements, included files counted in), and a
// "node" may include at most this many files inside one another; deeper parts are not built.
constexpr int kMaxLayoutDepth = 64;
constexpr int kMaxLayoutIncludes = 8;

// One window build.
class UIBuilder {
public:
    explicit UIBuilder(IUIContainer* host) : host_(host) {}
    UIBuilder(const UIBuilder&) = delete;
    UIBuilder& operator=(const UIBuilder&) = delete;

    // A class for this window only, consulted before the process-wide table.
    void AddCreator(const std::wstring& element, UIControlCreator creator);
    // The control for an element name (this window's table first), with this builder's host;
    // null when no table knows the name.
    UIControl* CreateControl(const std::wstring& element);
    // Builds the layout file `name` under parent (which may be null) and arranges its root
    // control. Returns that control (owned by parent when there is one, else by the caller),
    // or null for a missing file, a document that is not well formed, a root element that
    // builds nothing, or an include too deep.
    UIControl* LoadLayoutFile(UIControl* parent, const std::wstring& name);
    // Builds the element the document stands on, with its attributes and children.
    UIControl* BuildElement(UIControl* parent, XmlDoc& doc);

private:
    IUIContainer* host_;
    std::map<std::wstring, UIControlCreator> creators_;
    int depth_ = 0;       // elements being built, one inside the other
    int includes_ = 0;    // layout files being built, one inside the other
    // Reused for every attribute: a build allocates nothing per attribute it reads.
    std::wstring attribute_;
    std::wstring value_;
};

// A layout file's bytes as UTF-16: UTF-8 up to the first zero byte.
std::wstring LayoutTextFromUtf8(const std::string& bytes);
