// A COM handler object (an interface with one Invoke method) around a callable.
#pragma once

#include <functional>
#include <utility>

#include "platform/windows/com.hpp"

namespace cdm::win {

template <class I, class... A>
class CallbackHandler final : public ComObject<I> {
public:
    explicit CallbackHandler(std::function<HRESULT(A...)> f) : f_(std::move(f)) {}
    HRESULT STDMETHODCALLTYPE Invoke(A... args) override { return f_(args...); }

private:
    std::function<HRESULT(A...)> f_;
};

namespace detail {
template <class I, class M>
struct HandlerFor;
template <class I, class... A>
struct HandlerFor<I, HRESULT (I::*)(A...)> {
    using type = CallbackHandler<I, A...>;
};
}  // namespace detail

// callback<ICoreWebView2...Handler>([](HRESULT, ICoreWebView2Environment*) { ... })
template <class I, class F>
ComPtr<I> callback(F&& f) {
    using Impl = typename detail::HandlerFor<I, decltype(&I::Invoke)>::type;
    return ComPtr<I>::adopt(new Impl(std::forward<F>(f)));
}

}  // namespace cdm::win
