// UIDropTargetDispatcher: the OLE drop target of a host window as a whole. It hands each drag
// event to the drop target that the container has registered for the control under the
// cursor (UIContainer::RegisterDropTarget), so that controls take drops without windows of
// their own. The framework never registers a window with OLE itself; an application that
// wants drops calls RegisterDragDrop with UIHostWnd::DropTarget(), and the window revokes the
// registration when it goes.
#pragma once

#include "ui/ui_windows.h"

#include <ole2.h>

class UIContainer;

class UIDropTargetDispatcher final : public IDropTarget {
public:
    // `root`: the host window's root control and container, not owned.
    explicit UIDropTargetDispatcher(UIContainer *root) : root_(root) {}
    ~UIDropTargetDispatcher();
    UIDropTargetDispatcher(const UIDropTargetDispatcher &) = delete;
    UIDropTargetDispatcher &operator=(const UIDropTargetDispatcher &) = delete;

    // Forgets the drag in progress: the data object is released, no control is current.
    void Reset();
    // The serial of the control the drag is over; 0 for none.
    int CurrentSerial() const { return current_; }

    // IUnknown: the window owns the dispatcher, nothing is counted.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDropTarget. Points are in screen coordinates and reach the targets unchanged.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *data, DWORD keys, POINTL point,
                                        DWORD *effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD *effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject *data, DWORD keys, POINTL point,
                                   DWORD *effect) override;

private:
    // The serial of the deepest visible, enabled, hit-testable control at a screen point.
    int SerialAt(POINTL point);

    UIContainer *root_;
    IDataObject *data_ = nullptr;
    int current_ = 0;
};
