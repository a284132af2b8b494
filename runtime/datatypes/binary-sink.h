// A binary! that bytes from outside (a file, a pipe, a program's output) are read into as
// they come, growing by doubling: they are not gathered elsewhere first and copied, memory
// that runs out raises internal/no-memory as any series' growth does, and bytes beyond what
// a series holds raise script/too-long. Keep the sink on the native stack, where the
// collector finds its node.
#pragma once
#include <cstddef>
#include <span>

#include "platform/posix/files.h"
#include "runtime/core/cell.h"

namespace zel::binary {

class Sink final : public platform::ByteSink {
public:
    Sink();
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    std::span<char> room(std::size_t wanted) override;
    void took(std::size_t count) override;
    // The binary! of the bytes so far, at its head.
    Cell value() const { return Cell{header_of(Type::binary), 0, node_, 0}; }
    u32 length() const;

private:
    Node node_;
    // Where a byte goes once the series is as long as a series may be: one that comes
    // there is one too many.
    char spill_ = 0;
    bool spilling_ = false;
};

}  // namespace zel::binary
