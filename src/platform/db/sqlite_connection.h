#pragma once
// The SQLite driver: a Connection over the host's open sqlite3 handle.
#include <memory>

#include "platform/db/connection.h"

namespace pr::db {

// The host's sqlite3*, adopted as it is: never opened, closed or written here.
std::unique_ptr<Connection> adoptSqlite(void *sqlite3Handle);

} // namespace pr::db
