#pragma once

#include "platform/durable_file.h"

#include <QtGlobal>

namespace ormelune {

// While alive, the disk refuses this process's file writes with `error`:
// ENOSPC (a full disk) once `afterBytes` more bytes were written, EACCES or
// EROFS at the creation of every new file (see DurableFile).
class DiskRefusal
{
public:
    explicit DiskRefusal(int error, qint64 afterBytes = 0) { DurableFile::refuseWritesForTesting(error, afterBytes); }
    ~DiskRefusal() { DurableFile::refuseWritesForTesting(0); }
    DiskRefusal(const DiskRefusal &) = delete;
    DiskRefusal &operator=(const DiskRefusal &) = delete;
};

} // namespace ormelune
