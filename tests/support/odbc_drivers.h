// A private ODBC driver configuration for the whole test process: an
// odbcinst.ini naming the SQLite3 and PostgreSQL Unicode drivers and, over
// the SQLite3 driver, the Access driver name of the training data base; an
// empty odbc.ini; and ODBCSYSINI/ODBCINI pointing at them. The system's own entries
// are never used (one names a library that is not installed, others leave
// log files behind).
#pragma once

#include <filesystem>
#include <string>

namespace velmora::vtest {

// Which driver answers to the Access driver name: the SQLite3 driver
// standing in for it, or MDB Tools' driver reading real Access files.
enum class AccessDriver { SqliteStandIn, MdbTools };

// Writes the configuration once per process and sets the environment; later
// calls return the same directory (the first call's Access driver holds for
// the whole process). Removed when the process ends.
const std::filesystem::path& UsePrivateOdbcDrivers(AccessDriver access = AccessDriver::SqliteStandIn);

// True when the SQLite3 ODBC driver library is installed.
bool SqliteOdbcDriverPresent();
// True when MDB Tools' ODBC driver library is installed.
bool MdbToolsOdbcDriverPresent();

// A new SQLite data base file in a temporary directory, removed with the
// object; reached through the SQLite3 ODBC driver.
class SqliteDb {
public:
    SqliteDb();
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    const std::filesystem::path& file() const { return file_; }
    // DRIVER=SQLite3;Database=FILE
    std::string connectString() const;

private:
    std::filesystem::path dir_;
    std::filesystem::path file_;
};

}  // namespace velmora::vtest
