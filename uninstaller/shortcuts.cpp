#include "uninstaller/shortcuts.h"

#include <exdisp.h>
#include <objbase.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "foundation/os_version.h"
#include "foundation/path_exists.h"
#include "uninstaller/delete_guard.h"
#include "uninstaller/no_follow.h"

namespace {

const CLSID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const CLSID kClsidShellWindows = {0x9BA05972, 0xF6A8, 0x11CF,
                                  {0xA4, 0x42, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x39}};
const IID kIidShellWindows = {0x85CB6900, 0x4D95, 0x11CF,
                              {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
const IID kIidWebBrowserApp = {0x0002DF05, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidServiceProvider = {0x6D5140C1, 0x7436, 0x11CE,
                                 {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
const GUID kSidTopLevelBrowser = {0x4C96BE40, 0x915C, 0x11CF,
                                  {0x99, 0xD3, 0x00, 0xAA, 0x00, 0x4A, 0xE8, 0x37}};
const IID kIidShellBrowser = {0x000214E2, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidShellFolderViewDual = {0xE7A1AF80, 0x4D96, 0x11CF,
                                     {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
const IID kIidShellDispatch2 = {0xA4C6892C, 0x3BA9, 0x11D2,
                                {0x9D, 0xEA, 0x00, 0xC0, 0x4F, 0xB1, 0x61, 0x62}};
const CLSID kClsidTaskbandPin = {0x90AA3A4E, 0x1CBA, 0x4233,
                                 {0xB8, 0xBB, 0x53, 0x57, 0x73, 0xD4, 0x84, 0x49}};
const IID kIidPinnedList = {0x0DD79AE2, 0xD156, 0x45D4,
                            {0x9E, 0xEB, 0x3B, 0x54, 0x97, 0x69, 0xE9, 0x40}};
const DWORD kClsCtx = 23;   // inproc server and handler, local server, remote server
const int kIsPinnedSlot = 9;
const int kModifySlot = 16;
const int kPinVerb = 5386;
const int kUnpinVerb = 5387;

// Holds one interface pointer and releases it.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;
    T **out()
    {
        reset();
        return &pointer_;
    }
    void **out_void() { return reinterpret_cast<void **>(out()); }
    T *get() const { return pointer_; }
    T *operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    void reset()
    {
        if (pointer_)
            pointer_->Release();
        pointer_ = nullptr;
    }

private:
    T *pointer_ = nullptr;
};

class Bstr {
public:
    explicit Bstr(const std::wstring &text) : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(text_); }
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;
    BSTR get() const { return text_; }
    BSTR *out()
    {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }

private:
    BSTR text_ = nullptr;
};

std::wstring ParentFolder(const std::wstring &path)
{
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The desktop's shell view as a shell dispatch object; null when it cannot be reached.
bool DesktopShellDispatch(ComRef<IShellDispatch2> &dispatch)
{
    ComRef<IShellWindows> windows;
    if (FAILED(CoCreateInstance(kClsidShellWindows, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                                kIidShellWindows, windows.out_void())))
        return false;
    VARIANT location;
    VariantInit(&location);
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    VARIANT root;
    VariantInit(&root);
    root.vt = VT_I4;
    root.lVal = 0;
    long window_handle = 0;
    ComRef<IDispatch> found;
    if (windows->FindWindowSW(&location, &root, SWC_DESKTOP, &window_handle, SWFO_NEEDDISPATCH,
                              found.out()) != S_OK ||
        !found)
        return false;
    ComRef<IWebBrowserApp> browser_app;
    if (FAILED(found->QueryInterface(kIidWebBrowserApp, browser_app.out_void())))
        return false;
    ComRef<IServiceProvider> services;
    if (FAILED(browser_app->QueryInterface(kIidServiceProvider, services.out_void())))
        return false;
    ComRef<IShellBrowser> browser;
    if (FAILED(services->QueryService(kSidTopLevelBrowser, kIidShellBrowser, browser.out_void())))
        return false;
    ComRef<IShellView> view;
    if (FAILED(browser->QueryActiveShellView(view.out())))
        return false;
    ComRef<IDispatch> background;
    if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, kIidDispatch, background.out_void())))
        return false;
    ComRef<IShellFolderViewDual> folder_view;
    if (FAILED(background->QueryInterface(kIidShellFolderViewDual, folder_view.out_void())))
        return false;
    ComRef<IDispatch> application;
    if (FAILED(folder_view->get_Application(application.out())) || !application)
        return false;
    return SUCCEEDED(application->QueryInterface(kIidShellDispatch2, dispatch.out_void()));
}

template <class Fn>
Fn Slot(void *object, int index)
{
    void **table = *reinterpret_cast<void ***>(object);
    return reinterpret_cast<Fn>(table[index]);
}

using IsPinnedFn = HRESULT(STDMETHODCALLTYPE *)(void *, PCIDLIST_ABSOLUTE);
using ModifyFn = HRESULT(STDMETHODCALLTYPE *)(void *, PCIDLIST_ABSOLUTE, PCIDLIST_ABSOLUTE, int);

bool ChangeTaskbandPin(const std::wstring &link_path, bool pin)
{
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(link_path.c_str());
    if (!item)
        return false;
    IUnknown *pins = nullptr;
    if (FAILED(CoCreateInstance(kClsidTaskbandPin, nullptr, kClsCtx, kIidPinnedList,
                                reinterpret_cast<void **>(&pins))) ||
        !pins) {
        ILFree(item);
        return false;
    }
    HRESULT result = Slot<IsPinnedFn>(pins, kIsPinnedSlot)(pins, item);
    const bool pinned = result != S_FALSE;
    if (pin && !pinned)
        result = Slot<ModifyFn>(pins, kModifySlot)(pins, nullptr, item, 4);
    else if (!pin && pinned)
        result = Slot<ModifyFn>(pins, kModifySlot)(pins, item, nullptr, 4);
    pins->Release();
    ILFree(item);
    return SUCCEEDED(result);
}

} // namespace

std::wstring GetQuickLaunchDir()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::wstring(folder) + L"\\Microsoft\\Internet Explorer\\Quick Launch";
}

std::wstring ExpandEnvPath(const std::wstring &path)
{
    wchar_t expanded[MAX_PATH] = {};
    DWORD length = ExpandEnvironmentStringsW(path.c_str(), expanded, MAX_PATH);
    if (!length || length > MAX_PATH)
        return path;
    return expanded;
}

bool CreateShortcut(const std::wstring &target, const std::wstring &folder,
                    const std::wstring &link_name, const std::wstring &arguments)
{
    ComInitScope com;
    std::wstring link_file = ExpandEnvPath(folder + L"\\" + link_name + L".lnk");
    std::wstring link_folder = ParentFolder(link_file);
    if (!link_folder.empty() && !PathExists(link_folder))
        SHCreateDirectory(nullptr, link_folder.c_str());
    std::wstring expanded_target = ExpandEnvPath(target);

    ComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(kClsidShellLink, nullptr, kClsCtx, kIidShellLinkW, link.out_void())))
        return true;
    if (FAILED(link->SetPath(expanded_target.c_str())))
        return true;
    if (!arguments.empty())
        link->SetArguments(arguments.c_str());
    if (FAILED(link->SetWorkingDirectory(ParentFolder(expanded_target).c_str())))
        return true;
    ComRef<IPersistFile> file;
    if (SUCCEEDED(link->QueryInterface(kIidPersistFile, file.out_void())))
        file->Save(link_file.c_str(), TRUE);
    return true;
}

void CreateTaskBarShortcut(const std::wstring &target, const std::wstring &link_name,
                           const std::wstring &arguments)
{
    CreateShortcut(target, GetQuickLaunchDir(), link_name, arguments);
    PinToTaskBar(true, GetQuickLaunchDir() + L"\\" + link_name + L".lnk");
}

bool DeleteLinkFile(const std::wstring &path)
{
    const std::wstring full_path = NormalisePath(path);
    if (full_path.empty())
        return false;
    HeldEntry link = OpenEntryWithoutLinks(full_path, EntryAccess::kDelete);
    return link.kind == EntryKind::kFile && DeleteThroughHandle(link);
}

bool PinToTaskBar(bool pin, const std::wstring &link_path)
{
    unsigned long major = 0, minor = 0, build = 0;
    GetNtVersionNumbers(major, minor, build);
    if (major < 10) {
        bool done = PinByShellVerb(pin ? kPinVerb : kUnpinVerb, link_path);
        if (done && !pin)
            DeleteLinkFile(link_path);
        return done;
    }
    ComInitScope com;
    if (pin) {
        TaskbandPin(link_path);
    } else {
        TaskbandUnpin(link_path);
        DeleteLinkFile(link_path);
    }
    return true;
}

bool PinByShellVerb(int verb_string_id, const std::wstring &link_path)
{
    if (link_path.empty() || !PathExists(link_path))
        return true;
    size_t slash = link_path.find_last_of(L'\\');
    std::wstring folder = slash == std::wstring::npos ? link_path : link_path.substr(0, slash);
    std::wstring item_name = slash == std::wstring::npos ? std::wstring() : link_path.substr(slash + 1);

    HMODULE shell = LoadLibraryW(L"shell32.dll");
    if (!shell)
        return false;
    const wchar_t *resource_text = nullptr;
    int length = LoadStringW(shell, verb_string_id, reinterpret_cast<LPWSTR>(&resource_text), 0);
    std::wstring verb_text = length > 0 && resource_text ? std::wstring(resource_text, length)
                                                         : std::wstring();
    FreeLibrary(shell);
    if (verb_text.empty())
        return false;

    ComRef<IShellDispatch2> dispatch;
    if (!DesktopShellDispatch(dispatch))
        return false;
    Bstr folder_name(folder);
    VARIANT folder_variant;
    VariantInit(&folder_variant);
    folder_variant.vt = VT_BSTR;
    folder_variant.bstrVal = folder_name.get();
    ComRef<Folder> shell_folder;
    if (FAILED(dispatch->NameSpace(folder_variant, shell_folder.out())) || !shell_folder)
        return false;
    Bstr item_text(item_name);
    ComRef<FolderItem> item;
    if (FAILED(shell_folder->ParseName(item_text.get(), item.out())) || !item)
        return false;
    ComRef<FolderItemVerbs> verbs;
    if (FAILED(item->Verbs(verbs.out())) || !verbs)
        return false;
    long count = 0;
    if (FAILED(verbs->get_Count(&count)))
        return false;
    for (long i = 0; i < count; ++i) {
        VARIANT index;
        VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = i;
        ComRef<FolderItemVerb> verb;
        if (FAILED(verbs->Item(index, verb.out())) || !verb)
            continue;
        Bstr name;
        if (FAILED(verb->get_Name(name.out())) || !name.get())
            continue;
        if (verb_text == std::wstring(name.get(), SysStringLen(name.get())))
            return SUCCEEDED(verb->DoIt());
    }
    return false;
}

bool TaskbandPin(const std::wstring &link_path)
{
    return !link_path.empty() && ChangeTaskbandPin(link_path, true);
}

bool TaskbandUnpin(const std::wstring &link_path)
{
    return !link_path.empty() && ChangeTaskbandPin(link_path, false);
}
