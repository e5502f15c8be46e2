#pragma once

namespace qx::code {

// Base of classes that must not be copied or assigned.
class Uncopyable {
public:
    Uncopyable() = default;
    virtual ~Uncopyable() = default;
    Uncopyable(const Uncopyable&) = delete;
    Uncopyable& operator=(const Uncopyable&) = delete;
};

} // namespace qx::code
