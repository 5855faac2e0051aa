// The layout builder: a window's controls from a layout file of the resource pack. One element
// per control, the element name is the control class and the attributes are its properties
// in document order; child elements are child controls; an element "node" with "file" stands
// for the root element of another layout file.
#pragma once

#include "ui/ui_windows.h"

#include <map>
#include <string>
#include <vector>

class IUIContainer;
class UIControl;
class XmlDoc;

// Makes a new control with one reference.
using UIControlCreator = UIControl *(*)();

// Enters the built-in classes into the process-wide table, once per process (it does nothing
// when the table holds any entry).
void RegisterBuiltinControls();
// Adds a class to the process-wide table; false when the name is taken. The built-in table
// lists the classes the framework has; a program adds its own here before building windows.
bool RegisterControlClass(const std::wstring &element, UIControlCreator creator);

// Layouts nest at most this deep (elements inside elements, included files counted in), and a
// "node" may include at most this many files inside one another; deeper parts are not built.
// A "node" that names a file already being built (a file including itself, directly or
// through others) is not built either.
constexpr int kMaxLayoutDepth = 64;
constexpr int kMaxLayoutIncludes = 8;
// One build creates at most this many controls and reads at most this many layout files (its
// own file counted in). A build that would pass either gives up: what it built is destroyed
// and the build gives no control.
constexpr int kMaxLayoutControls = 4096;
constexpr int kMaxLayoutFiles = 1024;

// One window build.
class UIBuilder {
public:
    explicit UIBuilder(IUIContainer *host) : host_(host) {}
    UIBuilder(const UIBuilder &) = delete;
    UIBuilder &operator=(const UIBuilder &) = delete;

    // A class for this window only, consulted before the process-wide table.
    void AddCreator(const std::wstring &element, UIControlCreator creator);
    // The control for an element name (this window's table first), with this builder's host;
    // null when no table knows the name.
    UIControl *CreateControl(const std::wstring &element);
    // Builds the layout file `name` under parent (which may be null) and arranges its root
    // control. Returns that control (owned by parent when there is one, else by the caller),
    // or null for a missing file, a document that is not well formed, a root element that
    // builds nothing, an include too deep or of a file already being built, or a build that
    // gave up.
    UIControl *LoadLayoutFile(UIControl *parent, const std::wstring &name);
    // Builds the element the document stands on, with its attributes and children.
    UIControl *BuildElement(UIControl *parent, XmlDoc &doc);
    // Why the last build left something out or gave up (also written to the debug output);
    // empty when it built the whole layout.
    const std::wstring &Refusal() const { return refusal_; }

private:
    UIControl *BuildFile(UIControl *parent, const std::wstring &name);
    void Refuse(const std::wstring &reason);
    void Discard(UIControl *parent, UIControl *control);

    IUIContainer *host_;
    std::map<std::wstring, UIControlCreator> creators_;
    int depth_ = 0;   // elements being built, one inside the other
    // The files being built, one inside the other, by the name the pack compares.
    std::vector<std::wstring> open_files_;
    int controls_made_ = 0;
    int files_read_ = 0;
    bool given_up_ = false;
    std::wstring refusal_;
    // Reused for every attribute: a build allocates nothing per attribute it reads.
    std::wstring attribute_;
    std::wstring value_;
};

// A layout file's bytes as UTF-16: UTF-8 up to the first zero byte.
std::wstring LayoutTextFromUtf8(const std::string &bytes);
