/*
 * Chooses a loader by the URL's kind and hides it behind Databaseload. Loadof forwards Consumer()
 * and Finish() to the loader it owns, building the SQLite loader from the URL's path and the
 * server loaders from the whole URL. Tryconnection checks a server by its loader, and an SQLite
 * file only by its folder.
 */
#include "databaseload.h"

#include "common/textfile.h"
#include "db/mariadbloader.h"
#include "db/postgresloader.h"
#include "db/sqliteloader.h"

#include <filesystem>

namespace skyledger {

namespace {

template <typename Loader>
class Loadof final : public Databaseload {
public:
    Loadof(const Dburl& url, const Loadoptions& options) : loader_(Argument(url), options) {}
    Recordconsumer& Consumer() override { return loader_; }
    void Finish() override { loader_.Finish(); }

private:
    static auto Argument(const Dburl& url)
    {
        // if constexpr keeps the branch that does not apply uninstantiated, since the two return
        // types differ.
        if constexpr (std::is_same_v<Loader, Sqliteloader>) {
            return std::filesystem::path(url.path);
        } else {
            return url;
        }
    }
    Loader loader_;
};

} // namespace

std::unique_ptr<Databaseload> Opendatabase(const Dburl& url, const Loadoptions& options)
{
    switch (url.kind) {
    case Dbkind::Postgresql: return std::make_unique<Loadof<Postgresloader>>(url, options);
    case Dbkind::Mariadb: return std::make_unique<Loadof<Mariadbloader>>(url, options);
    // Any kind not listed above also reaches the SQLite loader.
    case Dbkind::Sqlite: break;
    }
    return std::make_unique<Loadof<Sqliteloader>>(url, options);
}

void Tryconnection(const Dburl& url, const Loadoptions& options)
{
    switch (url.kind) {
    case Dbkind::Postgresql: Postgresloader::Tryconnection(url, options); return;
    case Dbkind::Mariadb: Mariadbloader::Tryconnection(url, options); return;
    case Dbkind::Sqlite: break;
    }
    // For "sqlite:data/x.db" the folder checked is the absolute form of data.
    const std::filesystem::path folder = std::filesystem::absolute(url.path).parent_path();
    // The error_code form keeps is_directory from throwing, so a failed check reads as a missing
    // folder.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw Filefailure("Cannot write file " + url.path + ": the folder " + folder.string() + " does not exist");
    }
}

} // namespace skyledger
