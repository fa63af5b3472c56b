// SPDX-License-Identifier: MIT
#pragma once

#include "Support/TemporaryFolder.h"
#include "TessellonCore/Event.h"
#include "TessellonCore/EventStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessellon::testing {

// A second, plain connection to the same file, as another process would hold it.
class RawDatabase {
public:
    explicit RawDatabase(const std::filesystem::path& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open test database");
        sqlite3_busy_timeout(m_db, 2000);
    }
    ~RawDatabase() { sqlite3_close(m_db); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "error";
            sqlite3_free(error);
            throw std::runtime_error(text + " in " + sql);
        }
    }

    // The first column of the first row, absent for NULL or no row.
    std::optional<std::string> text(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        std::optional<std::string> result;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return result;
    }

    std::int64_t integer(const std::string& sql) { return std::stoll(text(sql).value_or("0")); }

private:
    sqlite3* m_db = nullptr;
};

inline core::Event makeEvent(std::int64_t ts, core::Event::Kind kind, core::Event::Payload payload = {})
{
    core::Event event;
    event.ts = ts;
    event.mono = static_cast<std::uint64_t>(ts) * 1000000u;
    event.bootID = "6f1c2d4e-boot";
    event.kind = std::move(kind);
    event.payload = std::move(payload);
    return event;
}

// A store on a fresh file in its own temporary folder.
class StoreTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::filesystem::path path = folder / "tessellon.sqlite";
    core::EventStore store{path};
};

} // namespace tessellon::testing
