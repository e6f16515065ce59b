// Fixtures for the expression tests: a css3.0 database in a fresh
// directory (with a grouped table and a table of a binary field added),
// compiling against one of its tables, and the printed forms of trees.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lg/db.h"
#include "messages.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace lgtest {

// A compiled tree, released with the object.
struct Compiled {
    Compiled() = default;
    Compiled(Compiled &&other) noexcept : status(other.status), tree(other.tree) { other.tree = nullptr; }
    Compiled(const Compiled &) = delete;
    Compiled &operator=(const Compiled &) = delete;
    ~Compiled() { dbex_free(tree); }

    int status = dbINVALID;
    Expression *tree = nullptr;
};

// What exshow_expression prints for tree (flag 1: with types).
std::string shown(Expression *tree, int flag);
// The same with every run of blanks made one and the ends trimmed, so
// that trees read as "a b +".
std::string postfix(Expression *tree);

class ExprDatabase : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // db's pointer to the table of that name (a relation of css3.0, or
    // "grouped": lat and a bundle field, or "binary": lat and a Bfloat).
    Dbptr table(const char *name);
    Compiled compile(const std::string &text, const char *table_name = "origin", int type = 0);
    // The postfix form of text compiled against table_name, or the
    // registered messages when it does not compile.
    std::string tree_of(const std::string &text, const char *table_name = "origin");

    TempDir dir;
    ScopedEnv schema_dir{"SCHEMA_DIR", std::nullopt};
    Dbptr db{};
};

}  // namespace lgtest
