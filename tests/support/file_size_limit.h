#pragma once

#include <sys/resource.h>

namespace ormelune {

// While alive, every write of this process that would make a file larger
// than `bytes` fails (EFBIG), as a full disk makes it fail: a write() past
// the limit writes what fits and the next one is refused. SIGXFSZ is
// ignored meanwhile so that the refusal reaches the caller as an error.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace ormelune
