#pragma once
// The PostgreSQL driver: a Connection over the host's open libpq connection.
#include <memory>

#include "platform/db/connection.h"

namespace pr::db {

// The host's PGconn*: refused with DbError unless it shows as an open, idle
// connection (a pointer that is none at all is checked as far as possible).
std::unique_ptr<Connection> adoptPostgres(void *pgconnHandle);

} // namespace pr::db
