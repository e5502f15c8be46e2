#pragma once
// Failure reporting for parses and loads: a status is handed down a call chain
// by pointer; each step builds its own with the caller's as parent and hands
// its error and error count up when it ends.
#include <string>
#include <utility>

#include "qx/code/Types.h"
#include "qx/code/Uncopyable.h"

namespace qx::code {

class ErrorStatus : public Uncopyable {
public:
    // Root status: records errors.
    ErrorStatus() = default;
    // Chained status. A null parent makes a status that never enters error.
    ErrorStatus(ErrorStatus* parent, const std::string& name);
    ~ErrorStatus() override;

    void setError();
    void resetError() { error_ = false; }
    void countAndResetError();
    s32 addErrorCount(s32 n);

    bool isError() const { return error_; }
    bool isIgnoringErrors() const { return ignoreErrors_; }
    s32 getErrorCount() const { return errorCount_; }
    ErrorStatus* getParent() const { return parent_; }
    std::string getName() const { return std::string(); }

private:
    ErrorStatus* parent_ = nullptr;
    bool error_ = false;
    bool ignoreErrors_ = false;
    s32 errorCount_ = 0;
};

// A status that also carries the fallback value a typed parse returns on failure.
template <typename T>
class ErrorStatusChain : public ErrorStatus {
public:
    ErrorStatusChain(ErrorStatus* parent, const std::string& name, T fallback)
        : ErrorStatus(parent, name), fallback_(std::move(fallback)) {}

    T getFallback() const { return fallback_; }

private:
    T fallback_;
};

// A status for steps that produce no value.
class ErrorStatusChainVoid : public ErrorStatus {
public:
    ErrorStatusChainVoid(ErrorStatus* parent, const std::string& name)
        : ErrorStatus(parent, name) {}
};

} // namespace qx::code
