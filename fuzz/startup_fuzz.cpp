// The start-up record the previous run left.
#include <cstring>

#include "qx/app/StartupState.h"

namespace {

class Record : public qx::app::StartupState {
public:
    Record(const uint8_t* data, size_t size) : StartupState(3, 7), data(data), size(size) {}

protected:
    // Writes are accepted and discarded.
    bool writeData(const u8*, s32) override { return true; }
    // A read succeeds only when it asks for exactly the input's size; with size 0 the copy is
    // skipped.
    bool readData(u8* buffer, s32 length) override {
        if (length < 0 || size_t(length) != size) return false;
        if (size) std::memcpy(buffer, data, size);
        return true;
    }

private:
    const uint8_t* data;
    size_t size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Record record(data, size);
    record.readPrevious();
    // The names are looked up for whatever step and install type the input held.
    qx::app::StartupState::getStepName(record.getPreviousStep());
    qx::app::StartupState::getInstallTypeName(record.getInstallType());
    return 0;
}
