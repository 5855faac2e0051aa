// Reference-counted base of controls, layouts, renderers and the caret.
#pragma once

#include <vector>

#include "ui/ui_windows.h"

// The count starts at 1 (the creator's reference); the last Release calls Destroy.
class UIRefObj {
public:
    UIRefObj() = default;
    UIRefObj(const UIRefObj &) = delete;
    UIRefObj &operator=(const UIRefObj &) = delete;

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
    explicit UIRefGuard(UIRefObj *object) : object_(object)
    {
        if (object_)
            object_->AddRef();
    }
    ~UIRefGuard()
    {
        if (object_)
            object_->Release();
    }
    UIRefGuard(const UIRefGuard &) = delete;
    UIRefGuard &operator=(const UIRefGuard &) = delete;

private:
    UIRefObj *object_;
};

// A copy of a list that holds one reference to each entry for the lifetime of a scope: a walk
// over a control's children survives a handler that releases children it has still to visit.
template <class T>
class UIRefListGuard {
public:
    explicit UIRefListGuard(const std::vector<T *> &objects) : objects_(objects)
    {
        for (T *object : objects_)
            object->AddRef();
    }
    ~UIRefListGuard()
    {
        for (T *object : objects_)
            object->Release();
    }
    UIRefListGuard(const UIRefListGuard &) = delete;
    UIRefListGuard &operator=(const UIRefListGuard &) = delete;

    typename std::vector<T *>::const_iterator begin() const { return objects_.begin(); }
    typename std::vector<T *>::const_iterator end() const { return objects_.end(); }

private:
    std::vector<T *> objects_;
};

// Releases *object when it is set and clears the pointer.
template <class T>
void UIReleaseAndClear(T *&object)
{
    if (object) {
        T *old = object;
        object = nullptr;
        old->Release();
    }
}
