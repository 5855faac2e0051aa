// Reference-counted base of controls, layouts, renderers and the caret.
#pragma once

#include "ui/ui_windows.h"

// The count starts at 1 (the creator's reference); the last Release calls Destroy.
class UIRefObj {
public:
    UIRefObj() = default;
    UIRefObj(const UIRefObj&) = delete;
    UIRefObj& operator=(const UIRefObj&) = delete;

    virtual ~UIRefObj() = default;
    // Called when the count reaches 0; deletes the object.
    virtual void Destroy();

    LONG AddRef();
    LONG Release();
    LONG RefCount() const { return ref_count_; }

private:
    volatile LONG ref_count_ = 1;
};

// Holds one reference for the lifetime of a scope: keeps an object alive across a call
// that may release it. A null object is skipped.
class UIRefGuard {
public:
    explicit UIRefGuard(UIRefObj* object) : object_(object) {
        if (object_) object_->AddRef();
    }
    ~UIRefGuard() {
        if (object_) object_->Release();
    }
    UIRefGuard(const UIRefGuard&) = delete;
    UIRefGuard& operator=(const UIRefGuard&) = delete;

private:
    UIRefObj* object_;
};

// Releases *object when it is set and clears the pointer.
template <class T>
void UIReleaseAndClear(T*& object) {
    if (object) {
        T* old = object;
        object = nullptr;
        old->Release();
    }
}
