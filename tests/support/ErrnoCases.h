#pragma once
// The errors a save can meet, and whether each can pass when tried again:
// the one table the save tests inject, below the save file system and above it.
#include <cerrno>

#include "qx/code/Types.h"

namespace qx::test {

struct ErrnoCase {
    s32 error;
    bool canPass;
};

inline constexpr ErrnoCase kErrnoCases[] = {
    {EINTR, true},    {EAGAIN, true},  {EBUSY, true},   {EACCES, false},       {EPERM, false},
    {EROFS, false},   {ENOSPC, false}, {EDQUOT, false}, {ENOTDIR, false},      {EISDIR, false},
    {ELOOP, false},   {EIO, false},    {ENOENT, false}, {ENAMETOOLONG, false},
};

} // namespace qx::test
