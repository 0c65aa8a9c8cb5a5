/*
 * Clears the process's dumpable flag and reports whether the kernel agreed.
 */
#include "platform/process_privacy.h"

#include <sys/prctl.h>

namespace ormelune {

namespace ProcessPrivacy {

bool apply()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace ProcessPrivacy

} // namespace ormelune
