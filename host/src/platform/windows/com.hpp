// Owning handles for COM: ComPtr holds one reference, and ComObject gives a class the
// IUnknown of the interfaces it implements, with a thread-safe reference count.
// Interface ids come from __uuidof: the system's interfaces carry theirs in mingw-w64's
// headers, WebView2's through platform/windows/webview2.hpp.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <cstddef>
#include <tuple>
#include <utility>

namespace cdm::win {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already owns.
    static ComPtr adopt(T* raw) {
        ComPtr p;
        p.ptr_ = raw;
        return p;
    }
    // Adds a reference of its own.
    static ComPtr share(T* raw) {
        if (raw) raw->AddRef();
        return adopt(raw);
    }
    ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
        if (ptr_) ptr_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (T* old = std::exchange(ptr_, nullptr)) old->Release();
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // For out parameters: releases what is held and hands out the slot.
    T** put() {
        reset();
        return &ptr_;
    }
    // Hands the reference to the caller.
    T* detach() { return std::exchange(ptr_, nullptr); }

    // The same object under another interface, by QueryInterface on U's id.
    template <class U>
    ComPtr<U> query() const {
        ComPtr<U> out;
        if (ptr_) ptr_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out.put()));
        return out;
    }

private:
    T* ptr_ = nullptr;
};

// Base of a COM object implementing Interfaces... (each derived from IUnknown).
// Created with one reference (make_com); freed when the last goes.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            (void)(... || (IsEqualIID(riid, __uuidof(Interfaces)) && (*out = static_cast<Interfaces*>(this), true)));
        }
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    std::atomic<ULONG> refs_{1};
};

// A new object holding one reference, owned by the returned pointer.
template <class T, class... A>
ComPtr<T> make_com(A&&... args) {
    return ComPtr<T>::adopt(new T(std::forward<A>(args)...));
}

}  // namespace cdm::win
