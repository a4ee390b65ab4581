#pragma once
// A single-instance window as the code that uses it sees it: get() refers to it and so
// creates it on first reference (its Load step runs); loaded() only looks.

#include <functional>

namespace kes {

template <class Form> struct WindowRef {
    std::function<Form&()> get;
    std::function<Form*()> loaded;

    Form& operator()() const { return get(); }
};

} // namespace kes
