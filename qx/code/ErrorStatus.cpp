/*
 * Keeps each status's error flag and error count local until the status is destroyed, then passes
 * them to its parent. A parent that is already in error takes neither.
 */
#include "qx/code/ErrorStatus.h"

namespace qx::code {

ErrorStatus::ErrorStatus(ErrorStatus* parent, const std::string&)
    : parent_(parent), error_(parent ? parent->error_ : false), ignoreErrors_(parent == nullptr) {}

ErrorStatus::~ErrorStatus() {
    // A parent already in error takes neither the flag nor the count.
    if (!parent_ || parent_->error_)
        return;
    // A status built with a null parent ignores errors, so as a parent it takes the count but not
    // the flag.
    if (error_ && !parent_->ignoreErrors_)
        parent_->error_ = true;
    if (errorCount_ > 0)
        parent_->errorCount_ += errorCount_;
}

void ErrorStatus::setError() {
    if (!ignoreErrors_ && !error_)
        error_ = true;
}

void ErrorStatus::countAndResetError() {
    if (error_) {
        ++errorCount_;
        error_ = false;
    }
}

s32 ErrorStatus::addErrorCount(s32 n) {
    errorCount_ += n;
    return n;
}

} // namespace qx::code
