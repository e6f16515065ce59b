// The css3.0 test database (contract in css_database.h).
#include "css_database.h"

#include <gtest/gtest.h>

namespace lgtest {

// Exactly 156 bytes go to each record, so three records need 468. A shorter source file is
// reported as a failure, but the call still returns what there is.
std::string site_records(int records) {
    std::string all = read_file(source_path("tests/data/css/default.site"));
    EXPECT_GE(all.size(), 156u * records);
    return all.substr(0, 156u * records);
}

CssDatabase::CssDatabase(const TempDir &dir, const std::string &name, const std::string &dbpath)
    : name_(dir.file(name)) {
    // Without a dbpath the descriptor is the single line "css3.0".
    write_file(name_, "css3.0\n" + (dbpath.empty() ? std::string() : dbpath + "\n"));
    write_file(name_ + ".site", site_records(3));
}

int CssDatabase::open(const char *mode) {
    int status = dbopen(name_.data(), const_cast<char *>(mode), &db_);
    // The destructor closes only after a successful open.
    open_ = status == 0;
    return status;
}

int CssDatabase::close() {
    // Cleared before the close, so that the destructor does not close a second time.
    open_ = false;
    return dbclose(db_);
}

CssDatabase::~CssDatabase() {
    if (open_) close();
}

Dbptr CssDatabase::table(const char *relation) const {
    // A relation missing from the schema is reported and gives dbINVALID as the table, instead of
    // a null dereference.
    auto *rel = static_cast<Relation *>(getarr(database()->schema->rels_root, relation));
    EXPECT_NE(rel, nullptr) << relation;
    return Dbptr{db_.database, rel ? rel->id : dbINVALID, dbALL, dbALL};
}

Dbptr CssDatabase::field(const char *relation, const char *field, long record) const {
    Dbptr t = table(relation);
    auto *rel = static_cast<Relation *>(gettbl(database()->schema->rels_tbl, t.table));
    auto *f = rel ? static_cast<Field *>(getarr(rel->fields_root, field)) : nullptr;
    EXPECT_NE(f, nullptr) << relation << "." << field;
    t.field = f ? f->id : dbINVALID;
    t.record = record;
    return t;
}

}  // namespace lgtest
