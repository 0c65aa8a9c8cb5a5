// expect: #error "The connection and its transactions are the core library's
#include "core_private/platform/sqlite_database.h"
