#pragma once
// The ODBC driver: a Connection over the host's open ODBC connection
// (unixODBC), for any server that has an ODBC driver.
#include <memory>

#include "platform/db/connection.h"

namespace pr::db {

// The host's SQLHDBC: refused with DbError unless the driver manager knows it
// as an open connection. Never connected, disconnected or freed here.
std::unique_ptr<Connection> adoptOdbc(void *sqlhdbc);

} // namespace pr::db
