// Ownership of GObject and GLib references: one release per reference, done by a
// destructor, never by hand.
#pragma once

#include <glib-object.h>

#include <memory>
#include <mutex>
#include <utility>

namespace cdm::gtk {

// A strong reference to a GObject. Copying takes another reference.
template <class T>
class ObjectRef {
public:
    ObjectRef() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    static ObjectRef adopt(T* object) { return ObjectRef(object); }
    // Takes a new reference to an object owned elsewhere ("transfer none").
    static ObjectRef retain(T* object) {
        if (object) g_object_ref(object);
        return ObjectRef(object);
    }

    ObjectRef(const ObjectRef& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ObjectRef& operator=(ObjectRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ObjectRef() {
        if (object_) g_object_unref(object_);
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit ObjectRef(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// A unique owner for GLib values with a free function of their own
// (GBytes, SoupMessageHeaders, WebKitUserScript, g_free'd strings, ...).
template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* p) const {
        Free(p);
    }
};

template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

using OwnedString = Owned<char, g_free>;
using OwnedError = Owned<GError, g_error_free>;

// An object the UI thread hands to a worker and takes back exactly once: a reference is
// held while the call is away, the object itself is only used on the UI thread, and
// take() leaves an empty reference behind, so a second answer finds nothing to answer.
template <class T>
class HeldOnce {
public:
    explicit HeldOnce(T* object) : object_(ObjectRef<T>::retain(object)) {}

    ObjectRef<T> take() {
        std::lock_guard lock(mutex_);
        return std::move(object_);
    }

private:
    std::mutex mutex_;
    ObjectRef<T> object_;
};

}  // namespace cdm::gtk
