// Drop targets: the host window's dispatcher hands each drag event to the target registered
// for the control under the cursor, driven directly and by OLE's own drag loop in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ui_thread.h"
#include "tests/ui/host/ui_host_test_support.h"
#include "ui/ui_drop_target.h"

namespace {

// Records the calls it receives and answers with a chosen effect.
class RecordingTarget : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IDropTarget)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                        DWORD* effect) override {
        Note("enter", point);
        entered_with = data;
        *effect = answer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
        Note("over", point);
        *effect = answer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        Note("leave", POINTL{});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        Note("drop", point);
        dropped = data;
        *effect = answer;
        return S_OK;
    }
    // The calls with repeated "over"s folded into one.
    std::string Calls() const {
        std::string text;
        for (const std::string& call : calls) {
            if (call == "over" && text.size() >= 4 && text.compare(text.size() - 4, 4, "over") == 0)
                continue;
            text += (text.empty() ? "" : " ") + call;
        }
        return text;
    }
    void Note(const char* call, POINTL point) {
        calls.push_back(call);
        points.push_back(point);
    }

    LONG refs = 1;
    DWORD answer = DROPEFFECT_COPY;
    std::vector<std::string> calls;
    std::vector<POINTL> points;
    IDataObject* entered_with = nullptr;
    IDataObject* dropped = nullptr;
};

// A data object that offers nothing; only its identity and count matter here.
class EmptyData : public IDataObject {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IDataObject)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

    LONG refs = 1;
};

class Drop : public ::testing::Test {
protected:
    void SetUp() override {
        window = OpenWindow(L"xml\\drop.xml");
        ASSERT_NE(nullptr, window->GetHWND());
        a = window->FindById(L"a");
        b = window->FindById(L"b");
        ASSERT_TRUE(window->RegisterDropTarget(a->Serial(), &target_a));
        ASSERT_TRUE(window->RegisterDropTarget(window->FindById(L"hidden")->Serial(), &target_hidden));
        dispatcher = window->DropTarget();
    }
    void TearDown() override { CloseWindow(window); }

    POINTL Screen(POINT client) {
        ::ClientToScreen(window->GetHWND(), &client);
        return POINTL{client.x, client.y};
    }
    POINTL Over(UIControl* control) { return Screen(Centre(control)); }
    POINTL Nowhere() { return Screen(POINT{250, 100}); }

    TestWindow* window = nullptr;
    UIControl* a = nullptr;
    UIControl* b = nullptr;
    IDropTarget* dispatcher = nullptr;
    RecordingTarget target_a, target_hidden, target_inner;
    EmptyData data;
};

TEST_F(Drop, ADragOverARegisteredControlThenAnotherThenNothing) {
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(S_OK, dispatcher->DragEnter(&data, MK_LBUTTON, Over(a), &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect) << "the target's answer";
    EXPECT_EQ(2, data.refs) << "the drag's data is held";
    EXPECT_EQ(&data, target_a.entered_with);
    POINTL corner = Screen(ClientPoint(a, 2, 2));
    dispatcher->DragOver(MK_LBUTTON, corner, &effect);
    EXPECT_EQ(corner.x, target_a.points.back().x) << "targets get screen points unchanged";
    EXPECT_EQ(corner.y, target_a.points.back().y);

    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    dispatcher->DragOver(MK_LBUTTON, Over(b), &effect);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect) << "no target over b";
    dispatcher->DragOver(MK_LBUTTON, Over(b), &effect);
    dispatcher->DragOver(MK_LBUTTON, Nowhere(), &effect);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
    EXPECT_EQ("enter over leave", target_a.Calls());

    // A child of a: the deepest control is the one under the cursor, and it has no target.
    target_a.calls.clear();
    dispatcher->DragOver(MK_LBUTTON, Over(a), &effect);
    dispatcher->DragOver(MK_LBUTTON, Over(window->FindById(L"inner")), &effect);
    EXPECT_EQ("enter leave", target_a.Calls());
    // A hidden control is never under the cursor.
    dispatcher->DragOver(MK_LBUTTON, Screen(POINT{250, 50}), &effect);
    EXPECT_TRUE(target_hidden.calls.empty());
    dispatcher->DragLeave();
    EXPECT_EQ(1, data.refs) << "released when the drag leaves";
}

TEST_F(Drop, LeavingTheWindowOverATargetEndsItsDragAndTheNextStartsAfresh) {
    DWORD effect = 0;
    dispatcher->DragEnter(&data, MK_LBUTTON, Over(a), &effect);
    dispatcher->DragLeave();
    EXPECT_EQ("enter leave", target_a.Calls());
    EXPECT_EQ(0, window->DropDispatcher().CurrentSerial());
    dispatcher->DragEnter(&data, MK_LBUTTON, Over(a), &effect);
    EXPECT_EQ("enter leave enter", target_a.Calls());
    dispatcher->DragLeave();
}

TEST_F(Drop, ADropGoesToTheTargetUnderTheCursorAndNowhereElse) {
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    dispatcher->DragEnter(&data, MK_LBUTTON, Over(a), &effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(S_OK, dispatcher->Drop(&data, 0, Over(a), &effect));
    EXPECT_EQ("enter drop", target_a.Calls());
    EXPECT_EQ(&data, target_a.dropped);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    EXPECT_EQ(1, data.refs);

    // Over a control without target the drop does nothing, and says so: a source that
    // offered a move must not take it for done.
    target_a.calls.clear();
    dispatcher->DragEnter(&data, MK_LBUTTON, Over(b), &effect);
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(S_OK, dispatcher->Drop(&data, 0, Over(b), &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
    EXPECT_TRUE(target_a.calls.empty());
    EXPECT_EQ(1, data.refs);
}

TEST_F(Drop, RegistrationsAreOnePerControlAndGoWithTheWindow) {
    RecordingTarget second;
    EXPECT_FALSE(window->RegisterDropTarget(a->Serial(), &second)) << "the first stays";
    EXPECT_EQ(1, second.refs);
    EXPECT_EQ(&target_a, window->FindDropTarget(a->Serial()));
    EXPECT_EQ(2, target_a.refs) << "one reference while registered";
    EXPECT_TRUE(window->RevokeDropTarget(a->Serial()));
    EXPECT_EQ(1, target_a.refs);
    EXPECT_FALSE(window->RevokeDropTarget(a->Serial()));
    EXPECT_TRUE(window->RegisterDropTarget(a->Serial(), &second));

    void* object = nullptr;
    EXPECT_EQ(S_OK, dispatcher->QueryInterface(IID_IDropTarget, &object));
    EXPECT_EQ(dispatcher, object);
    EXPECT_EQ(S_OK, dispatcher->QueryInterface(IID_IUnknown, &object));
    EXPECT_EQ(E_NOINTERFACE, dispatcher->QueryInterface(IID_IDataObject, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(1u, dispatcher->AddRef());
    EXPECT_EQ(1u, dispatcher->Release());

    // A control that goes gives back its target; the window lives on.
    UIControl* inner = window->FindById(L"inner");
    const int inner_serial = inner->Serial();
    ASSERT_TRUE(window->RegisterDropTarget(inner_serial, &target_inner));
    EXPECT_EQ(2, target_inner.refs);
    a->SendMessage(WM_DESTROY, 0, 0);
    EXPECT_EQ(1, target_inner.refs);
    EXPECT_EQ(nullptr, window->FindDropTarget(inner_serial));

    // The window goes in the middle of a drag while its object lives on: the targets and the
    // drag's data are given back with the window.
    DWORD effect = 0;
    dispatcher->DragEnter(&data, MK_LBUTTON, Over(a), &effect);
    window->AddRef();
    ::DestroyWindow(window->GetHWND());
    EXPECT_EQ(1, second.refs);
    EXPECT_EQ(1, target_hidden.refs);
    EXPECT_EQ(1, data.refs);
    window->Release();
}

// A window object that says when it is deleted.
class WatchedWindow : public TestWindow {
public:
    explicit WatchedWindow(bool* deleted) : TestWindow(L"xml\\drop.xml"), deleted_(deleted) {}
    ~WatchedWindow() override { *deleted_ = true; }

private:
    bool* deleted_;
};

TestWindow* OpenWatchedWindow(bool* deleted) {
    auto* window = new WatchedWindow(deleted);
    window->SetFlags(UIHostWnd::kFlagLayered);
    if (window->Create(WS_POPUP, 40, 40, 100, 100, nullptr))
        ::ShowWindow(window->GetHWND(), SW_SHOWNOACTIVATE);
    return window;
}

// A target that, from inside its DragLeave or its Drop, closes the window and lets go of the
// last reference to the window object and of its owner's reference to itself. Its count says
// when it would be freed; a Release after that is recorded.
class ClosingTarget : public RecordingTarget {
public:
    ULONG STDMETHODCALLTYPE Release() override {
        if (refs <= 0) {
            released_when_freed = true;
            return 0;
        }
        return static_cast<ULONG>(--refs);
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        RecordingTarget::DragLeave();
        if (closes_on == "leave")
            Close();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                   DWORD* effect) override {
        RecordingTarget::Drop(data, keys, point, effect);
        if (closes_on == "drop")
            Close();
        return S_OK;
    }
    void Close() {
        TestWindow* closing = window;
        window = nullptr;
        ::DestroyWindow(closing->GetHWND());
        closing->Release();
        Release();
        // Said here, before the dispatcher goes on: without its holds it would go on in freed
        // memory.
        window_kept_through_call = !*window_deleted;
        target_kept_through_call = refs > 0;
        EXPECT_TRUE(window_kept_through_call) << "the dispatcher holds the window object";
        EXPECT_TRUE(target_kept_through_call) << "the dispatcher holds the target";
    }

    std::string closes_on;
    TestWindow* window = nullptr;
    const bool* window_deleted = nullptr;
    bool window_kept_through_call = false;
    bool target_kept_through_call = false;
    bool released_when_freed = false;
};

POINTL ScreenCentre(TestWindow* window, UIControl* control) {
    POINT point = Centre(control);
    ::ClientToScreen(window->GetHWND(), &point);
    return POINTL{point.x, point.y};
}

TEST(DropLifetime, ATargetMayCloseTheWindowAndDropTheLastReferencesFromInsideItsCall) {
    struct Case {
        const char* what;
        const char* closes_on;
        // Drives the dispatcher from a drag over a to the call in which a's target closes.
        void (*drive)(IDropTarget* dispatcher, IDataObject* data, POINTL a, POINTL b);
    } cases[] = {
        {"the drag moves on to another control", "leave",
         [](IDropTarget* d, IDataObject* data, POINTL a, POINTL b) {
             DWORD effect = DROPEFFECT_COPY;
             d->DragEnter(data, MK_LBUTTON, a, &effect);
             effect = DROPEFFECT_COPY;
             EXPECT_EQ(S_OK, d->DragOver(MK_LBUTTON, b, &effect));
             EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
         }},
        {"the drag leaves the window", "leave",
         [](IDropTarget* d, IDataObject* data, POINTL a, POINTL) {
             DWORD effect = DROPEFFECT_COPY;
             d->DragEnter(data, MK_LBUTTON, a, &effect);
             EXPECT_EQ(S_OK, d->DragLeave());
         }},
        {"the drop", "drop",
         [](IDropTarget* d, IDataObject* data, POINTL a, POINTL) {
             DWORD effect = DROPEFFECT_COPY;
             d->DragEnter(data, MK_LBUTTON, a, &effect);
             effect = DROPEFFECT_COPY;
             EXPECT_EQ(S_OK, d->Drop(data, 0, a, &effect));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool window_deleted = false;
        TestWindow* window = OpenWatchedWindow(&window_deleted);
        ASSERT_NE(nullptr, window->GetHWND());
        UIControl* a = window->FindById(L"a");
        ClosingTarget target;
        target.closes_on = c.closes_on;
        target.window = window;
        target.window_deleted = &window_deleted;
        ASSERT_TRUE(window->RegisterDropTarget(a->Serial(), &target));
        EmptyData data;
        const POINTL over_a = ScreenCentre(window, a);
        const POINTL over_b = ScreenCentre(window, window->FindById(L"b"));

        c.drive(window->DropTarget(), &data, over_a, over_b);

        EXPECT_TRUE(target.window_kept_through_call);
        EXPECT_TRUE(window_deleted) << "the dispatcher lets the window object go when it returns";
        EXPECT_TRUE(target.target_kept_through_call);
        EXPECT_EQ(0, target.refs) << "the dispatcher lets the target go when it returns";
        EXPECT_FALSE(target.released_when_freed);
        EXPECT_EQ(1, data.refs) << "the drag's data is given back";
        if (!window_deleted && target.window)
            CloseWindow(target.window);
    }
}

// A window registered with OLE that goes takes its registration back, whether the window is
// destroyed or the object goes first and takes its window with it: OLE would otherwise go on
// calling a dispatcher that went with the object. The check runs in the window's WM_DESTROY,
// after the window's own handling, while the handle is still valid.
HRESULT g_revoke_at_destroy = E_UNEXPECTED;
WNDPROC g_host_procedure = nullptr;

LRESULT CALLBACK CheckRegistrationAtDestroy(HWND hwnd, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    LRESULT result = ::CallWindowProcW(g_host_procedure, hwnd, message, wParam, lParam);
    if (message == WM_DESTROY)
        g_revoke_at_destroy = ::RevokeDragDrop(hwnd);
    return result;
}

TEST(DropLifetime, AWindowRegisteredWithOleRevokesItselfWhenItGoes) {
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    struct Case {
        const char* what;
        void (*end)(TestWindow* window);
    } cases[] = {
        {"the window is destroyed", [](TestWindow* w) { CloseWindow(w); }},
        {"the object is deleted with its window", [](TestWindow* w) { delete w; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow* window = OpenWindow(L"xml\\drop.xml");
        HWND hwnd = window->GetHWND();
        ASSERT_NE(nullptr, hwnd);
        ASSERT_EQ(S_OK, ::RegisterDragDrop(hwnd, window->DropTarget()));
        g_host_procedure = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
            hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CheckRegistrationAtDestroy)));
        g_revoke_at_destroy = E_UNEXPECTED;
        c.end(window);
        EXPECT_FALSE(::IsWindow(hwnd));
        EXPECT_EQ(DRAGDROP_E_NOTREGISTERED, g_revoke_at_destroy)
            << "still registered when the window went";
    }
    ::OleUninitialize();
}

// OLE's own drag loop, in-process: the source moves the cursor step by step (the loop reads
// it from its messages) and drops at the end.
class ScriptedSource : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IDropSource)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override {
        if (::GetTickCount64() > deadline)
            return DRAGDROP_S_CANCEL;    // never wait for ever
        // Each place is held for a few rounds of the loop, so that the loop sees it.
        if (step / 3 >= places.size())
            return DRAGDROP_S_DROP;
        const POINTL& place = places[step / 3];
        ::SetCursorPos(place.x, place.y);
        ++step;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override {
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

    std::vector<POINTL> places;
    size_t step = 0;
    ULONGLONG deadline = ::GetTickCount64() + 20000;
};

TEST_F(Drop, OlesDragLoopReachesTheControlsTargetThroughTheDispatcher) {
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    ASSERT_EQ(S_OK, ::RegisterDragDrop(window->GetHWND(), dispatcher));
    ScriptedSource source;
    source.places = {Over(b), Over(a), Screen(ClientPoint(a, 5, 5)), Over(b), Over(a)};
    POINTL start = source.places.front();
    ::SetCursorPos(start.x, start.y);
    DWORD effect = 0;
    HRESULT done = ::DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    ::RevokeDragDrop(window->GetHWND());
    EXPECT_EQ(DRAGDROP_S_DROP, done) << "ended by the source, not by the time limit";
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    EXPECT_EQ("enter over leave enter over drop", target_a.Calls());
    EXPECT_EQ(&data, target_a.dropped);
    EXPECT_EQ(1, data.refs);
    EXPECT_EQ(0, window->DropDispatcher().CurrentSerial());
    ::OleUninitialize();
}

}  // namespace
