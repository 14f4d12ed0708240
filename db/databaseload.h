// One way to load into any database a URL names, for front ends that do not care which kind.
#pragma once

#include "db/dburl.h"
#include "db/loadoptions.h"
#include "import/reader.h"

#include <memory>
#include <string>

namespace skyledger {

/// A load under way: hand every record to Consumer(), then Finish() puts the tables in place.
/// Destroyed without a successful Finish(), it leaves the database as it was.
class Databaseload {
public:
    virtual ~Databaseload() = default;
    virtual Recordconsumer& Consumer() = 0;
    /// Throws Dbfailure (a server) or Filefailure (an SQLite file).
    virtual void Finish() = 0;
};

/// Connects to the database of `url` (or starts the SQLite file) and makes the new tables.
/// Throws Urlerror, Dbfailure or Filefailure.
[[nodiscard]] std::unique_ptr<Databaseload> Opendatabase(const Dburl& url, const Loadoptions& options = {});

/// Connects and disconnects, changing nothing; an SQLite file needs an existing folder.
/// Throws like Opendatabase.
void Tryconnection(const Dburl& url, const Loadoptions& options = {});

} // namespace skyledger
