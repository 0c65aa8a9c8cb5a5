// expect: repositories/bonsai_writes\.h: No such file
#include "repositories/bonsai_writes.h"
