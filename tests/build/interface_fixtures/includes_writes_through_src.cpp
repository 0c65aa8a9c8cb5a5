// expect: #error "A repository's writes are the core library's
// The private folder is reachable from src/; its headers refuse all the same.
#include "core_private/repositories/bonsai_writes.h"
