// A table freed and replaced by another that takes its id (and often the
// memory of its records): what a compiled tree remembers of the first, the
// fields its names were in and the counts of its aggregates, must not be
// used for the second.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "unchecked_add.h"
#include "functions_fixture.h"
#include "p_db.h"
#include "storage/p_storage.h"

namespace {

using lgtest::call_row;
using lgtest::Compiled;
using lgtest::take_messages;

// Three small base tables whose fields sit in different orders, so that
// the field id of lat in one names another real field in the next (a field
// of another type would be read by name and hide the fault).
class ReusedTableIds : public lgtest::FunctionDatabase {
  protected:
    void SetUp() override {
        FunctionDatabase::SetUp();
        if (HasFatalFailure()) return;
        char bases[] =
            "Relation lat_first Fields ( lat elev ) ;\n"
            "Relation elev_first Fields ( elev lat ) ;\n"
            "Relation no_lat Fields ( elev depth ) ;\n";
        ASSERT_EQ(dbcompile(db, bases), 0) << take_messages();
        ASSERT_GE(lgtest::add_unchecked(table("lat_first"), nullptr, "lat", 1.0, "elev", 100.0, nullptr), 0) << take_messages();
        ASSERT_GE(lgtest::add_unchecked(table("elev_first"), nullptr, "elev", 200.0, "lat", 2.0, nullptr), 0) << take_messages();
        ASSERT_GE(lgtest::add_unchecked(table("no_lat"), nullptr, "elev", 300.0, "depth", 30.0, nullptr), 0) << take_messages();
        elog_clear_register(0);
    }

    // A new view named name over record 0 of base: its record 0.
    Dbptr view_over(const std::string &name, const char *base) {
        std::string text = "Relation " + name + " Fields ( " + base + " ) Transient ;\n";
        EXPECT_EQ(dbcompile(db, text.data()), 0) << take_messages();
        Dbptr v = table(name.c_str());
        Table *t = nullptr;
        EXPECT_EQ(dbresolve(v, nullptr, nullptr, &t, nullptr, nullptr, nullptr), dbTABLE_LEVEL);
        Dbptr row{db.database, table(base).table, dbALL, 0};
        char bytes[sizeof row];
        std::memcpy(bytes, &row, sizeof row);
        if (t) {
            EXPECT_EQ(transient_append(t, bytes), 0);
        }
        v.record = 0;
        return v;
    }

    // A new grouped table named name (transient) whose records bundle the
    // given ranges of origin: its table pointer.
    Dbptr grouped_over(const std::string &name, std::initializer_list<std::pair<long, long>> ranges) {
        std::string text = "Relation " + name + " Fields ( lat bundle ) Transient ;\n";
        EXPECT_EQ(dbcompile(db, text.data()), 0) << take_messages();
        Dbptr g = table(name.c_str());
        for (const auto &[start, end] : ranges)
            EXPECT_GE(lgtest::add_unchecked(g, nullptr, "lat", 0.0, "bundle", Dbptr{db.database, origin_id, end, start}, nullptr), 0)
                << take_messages();
        return g;
    }

    // Where the records behind table pointer d are (its record and field
    // ignored), as numbers: they are compared after the records are freed.
    uintptr_t relation_address(Dbptr d) {
        d.record = d.field = dbALL;
        Relation *r = nullptr;
        EXPECT_EQ(dbresolve(d, nullptr, &r, nullptr, nullptr, nullptr, nullptr), dbTABLE_LEVEL);
        return reinterpret_cast<uintptr_t>(r);
    }
    uintptr_t table_address(Dbptr d) {
        d.record = d.field = dbALL;
        Table *t = nullptr;
        EXPECT_EQ(dbresolve(d, nullptr, nullptr, &t, nullptr, nullptr, nullptr), dbTABLE_LEVEL);
        return reinterpret_cast<uintptr_t>(t);
    }

    // lat of record on through tree, or "failed".
    static std::string lat_of(Dbptr on, Expression *tree) {
        elog_clear_register(0);
        double v = 0;
        if (dbex_eval(on, tree, 0, &v) < 0) return "failed";
        return std::to_string(v);
    }
};

TEST_F(ReusedTableIds, AFieldIsLookedUpAgainInTheViewThatTakesTheId) {
    // The replacing view is tried a few times over: each round its relation
    // may or may not land where the freed one was, and every round must
    // read the new view's field.
    const int rounds = 4;
    int same_address = 0;
    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        Dbptr a = view_over("view_a" + std::to_string(round), "lat_first");
        Compiled tree = compile("lat", ("view_a" + std::to_string(round)).c_str(), dbREAL);
        ASSERT_NE(tree.tree, nullptr) << take_messages();
        EXPECT_EQ(lat_of(a, tree.tree), std::to_string(1.0));
        const uintptr_t freed = relation_address(a);
        ASSERT_EQ(dbfree(a), 0) << take_messages();

        Dbptr b = view_over("view_b" + std::to_string(round), "elev_first");
        ASSERT_EQ(b.table, a.table) << "the freed view's id is taken again";
        if (relation_address(b) == freed) same_address++;
        EXPECT_EQ(lat_of(b, tree.tree), std::to_string(2.0)) << "elev read through the first view's field id";
        const uintptr_t second = relation_address(b);
        ASSERT_EQ(dbfree(b), 0) << take_messages();

        // A view without the field: the tree fails rather than reading elev.
        Dbptr c = view_over("view_c" + std::to_string(round), "no_lat");
        ASSERT_EQ(c.table, a.table);
        if (relation_address(c) == second) same_address++;
        EXPECT_EQ(lat_of(c, tree.tree), "failed");
        elog_clear_register(0);
        ASSERT_EQ(dbfree(c), 0) << take_messages();
    }
    // Whether the allocator handed the freed relation's memory to the next
    // one (it rarely does under the sanitizers, whose quarantine holds it).
    RecordProperty("same_relation_address", same_address);
}

TEST_F(ReusedTableIds, AGroupCountIsNotCarriedToATableThatTakesTheId) {
    // Same id, same number of records, same record asked: only the bundles
    // differ.
    const int rounds = 4;
    int same_address = 0;
    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        Dbptr first = grouped_over("first_groups" + std::to_string(round), {{0, 2}, {2, 3}});
        first.record = 0;
        EXPECT_EQ(call_row<long>("%count_group", nullptr, first), 2);
        const uintptr_t freed = table_address(first);
        ASSERT_EQ(dbfree(first), 0) << take_messages();

        Dbptr second = grouped_over("second_groups" + std::to_string(round), {{0, 3}, {1, 2}});
        second.record = 0;
        ASSERT_EQ(second.table, first.table) << "the freed table's id is taken again";
        EXPECT_EQ(call_row<long>("%count_group", nullptr, second), 3);
        if (table_address(second) == freed) same_address++;
        ASSERT_EQ(dbfree(second), 0) << take_messages();
    }
    RecordProperty("same_table_address", same_address);
}

}  // namespace
