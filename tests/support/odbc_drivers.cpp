/*
 * Writes ODBC configuration files into a temporary directory and points the driver manager at them
 * through the environment. A function-local static Config holds that directory, so the first call
 * of UsePrivateOdbcDrivers decides its content and process exit removes it. SqliteDb makes that
 * call before it builds its own directory, so its connect string finds the SQLite3 entry.
 */
#include "support/odbc_drivers.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace velmora::vtest {
namespace {

constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
constexpr const char* kAccessDriverName = "Microsoft Access Driver (*.mdb)";
constexpr const char* kPostgresDriver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
constexpr const char* kMdbToolsDriver = "/usr/lib/x86_64-linux-gnu/odbc/libmdbodbc.so";

std::filesystem::path makeTempDir(const char* pattern) {
    std::string templ = (std::filesystem::temp_directory_path() / pattern).string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer, and
    // templ then holds the real name.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed for " + templ);
    return templ;
}

struct Config {
    std::filesystem::path dir;
    explicit Config(AccessDriver access) {
        dir = makeTempDir("velmora-odbc-XXXXXX");
        std::ofstream inst(dir / "odbcinst.ini", std::ios::binary);
        inst << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" << kSqliteDriver << "\n\n";
        if (access == AccessDriver::MdbTools)
            inst << "[" << kAccessDriverName << "]\nDescription=MDB Tools ODBC driver\nDriver=" << kMdbToolsDriver
                 << "\n\n";
        else
            // The training data base's driver name, served by the SQLite driver:
            // its data base file is named by Database= in the connect string.
            inst << "[" << kAccessDriverName << "]\nDescription=Access driver stand-in\nDriver=" << kSqliteDriver
                 << "\n\n";
        inst << "[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode)\nDriver=" << kPostgresDriver
             << "\nCommLog=0\nDebug=0\n";
        // Closing flushes the text, so the file is complete before the environment names it.
        inst.close();
        std::ofstream(dir / "odbc.ini", std::ios::binary).close();
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
    }
    ~Config() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace

const std::filesystem::path& UsePrivateOdbcDrivers(AccessDriver access) {
    // Built on the first call only; a later call's access is ignored. If the constructor throws,
    // the next call tries again.
    static Config config(access);
    return config.dir;
}

bool SqliteOdbcDriverPresent() { return std::filesystem::exists(kSqliteDriver); }
bool MdbToolsOdbcDriverPresent() { return std::filesystem::exists(kMdbToolsDriver); }

SqliteDb::SqliteDb() {
    UsePrivateOdbcDrivers();
    dir_ = makeTempDir("velmora-sqlite-XXXXXX");
    // Only names the path; nothing is created there yet.
    file_ = dir_ / "remote.db";
}

SqliteDb::~SqliteDb() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string SqliteDb::connectString() const { return "DRIVER=SQLite3;Database=" + file_.string(); }

}  // namespace velmora::vtest
