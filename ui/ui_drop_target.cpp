#include "ui/ui_drop_target.h"

#include "ui/ui_container.h"
#include "ui/ui_refobj.h"

namespace {

// Holds a target for the length of a call into it: the target may revoke itself meanwhile.
class HeldTarget {
public:
    explicit HeldTarget(IDropTarget *target) : target_(target)
    {
        if (target_)
            target_->AddRef();
    }
    ~HeldTarget()
    {
        if (target_)
            target_->Release();
    }
    HeldTarget(const HeldTarget &) = delete;
    HeldTarget &operator=(const HeldTarget &) = delete;
    IDropTarget *operator->() const { return target_; }
    explicit operator bool() const { return target_ != nullptr; }

private:
    IDropTarget *target_;
};

}   // namespace

UIDropTargetDispatcher::~UIDropTargetDispatcher()
{
    Reset();
}

void UIDropTargetDispatcher::Reset()
{
    current_ = 0;
    if (IDataObject *data = data_) {
        data_ = nullptr;
        data->Release();
    }
}

HRESULT STDMETHODCALLTYPE UIDropTargetDispatcher::QueryInterface(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    if (::IsEqualIID(iid, IID_IUnknown) || ::IsEqualIID(iid, IID_IDropTarget)) {
        *object = static_cast<IDropTarget *>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE UIDropTargetDispatcher::AddRef()
{
    return 1;
}

ULONG STDMETHODCALLTYPE UIDropTargetDispatcher::Release()
{
    return 1;
}

int UIDropTargetDispatcher::SerialAt(POINTL point)
{
    HWND window = root_ ? root_->GetHWND() : nullptr;
    if (!window)
        return 0;
    POINT client = {point.x, point.y};
    ::ScreenToClient(window, &client);
    UIControl *control = root_->ChildFromPoint(client.x, client.y);
    return control ? control->Serial() : 0;
}

HRESULT STDMETHODCALLTYPE UIDropTargetDispatcher::DragEnter(IDataObject *data, DWORD keys,
                                                            POINTL point, DWORD *effect)
{
    if (data)
        data->AddRef();
    if (data_)
        data_->Release();
    data_ = data;
    return DragOver(keys, point, effect);
}

// Every call into a target holds the target and the window object: a target may revoke
// itself, or close the window and let go of the last reference to it, and the dispatcher (a
// member of that object) still writes its state afterwards. The hold on the window is taken
// first, so that it is let go last, when nothing is left to do.
HRESULT STDMETHODCALLTYPE UIDropTargetDispatcher::DragOver(DWORD keys, POINTL point, DWORD *effect)
{
    UIRefGuard hold_window(root_);
    if (effect)
        *effect = DROPEFFECT_NONE;
    const int serial = SerialAt(point);
    if (serial == current_) {
        HeldTarget target(current_ ? root_->FindDropTarget(current_) : nullptr);
        if (target)
            target->DragOver(keys, point, effect);
        return S_OK;
    }
    {
        HeldTarget left(current_ ? root_->FindDropTarget(current_) : nullptr);
        if (left)
            left->DragLeave();
    }
    current_ = serial;
    HeldTarget entered(serial ? root_->FindDropTarget(serial) : nullptr);
    if (entered)
        entered->DragEnter(data_, keys, point, effect);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE UIDropTargetDispatcher::DragLeave()
{
    UIRefGuard hold_window(root_);
    {
        HeldTarget target(current_ ? root_->FindDropTarget(current_) : nullptr);
        if (target)
            target->DragLeave();
    }
    Reset();
    return S_OK;
}

// A drop where no control takes it drops nothing: the effect says so, so that the source
// does not take a move for done.
HRESULT STDMETHODCALLTYPE UIDropTargetDispatcher::Drop(IDataObject *data, DWORD keys, POINTL point,
                                                       DWORD *effect)
{
    UIRefGuard hold_window(root_);
    {
        HeldTarget target(current_ ? root_->FindDropTarget(current_) : nullptr);
        if (target)
            target->Drop(data, keys, point, effect);
        else if (effect)
            *effect = DROPEFFECT_NONE;
    }
    Reset();
    return S_OK;
}
