// Include lines: where the named file is found, nesting and its limit,
// missing and unreadable files, messages from inside included files, and
// the extension directory an included file brings.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "schema_fixture.h"

using namespace schematest;
using lgtest::TempDir;
using lgtest::write_file;

namespace {

// Writes small files into temporary directories, names them in Include lines and checks which
// records and messages come out. An included file is read as part of the token stream, so a list
// or a statement may begin in one file and end in another. The failures fall into two groups: a
// file that cannot be found or opened, or is nested too deep, ends the whole input, while one that
// opens but cannot be read ends only itself. The last test checks that descriptors are closed on
// the early exits too.
TEST(SchemaInclude, IncludedTextStandsInPlaceOfTheLine) {
    TempDir dir;
    write_file(dir.file("attrs"), "Attribute a Integer ( 4 ) ;\nAttribute b String ( 6 ) ;\n");
    write_file(dir.file("middle"), "b");
    Compiled c = compile("Include " + dir.file("attrs") + "\n" +
                         "Relation r Fields ( a\n"
                         "Include " + dir.file("middle") + "\n) ;\n");
    ASSERT_EQ(c.status, 0) << c.log;
    Relation *r = relation(c.schema.get(), "r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(texts(r->fieldlist), (std::vector<std::string>{"a", "b"}));
    // Each field takes its width plus one: (4 + 1) + (6 + 1) = 12.
    EXPECT_EQ(r->size, 12);
}

TEST(SchemaInclude, FileIsFoundBesideTheDatabaseAndInTheSchemaDirectories) {
    TempDir dbdir, schemadir;
    write_file(dbdir.file("g_beside_only"), "Attribute beside Integer ( 4 ) ;\n");
    write_file(schemadir.file("g_in_schema_dir"), "Attribute inschemadir Integer ( 4 ) ;\n");
    ScopedEnv env("SCHEMA_DIR", schemadir.path());
    // Only the directory part of the database path matters here; no file called db is ever
    // written. The first name exists only in that directory and the second only along SCHEMA_DIR,
    // so each lookup has a single place to succeed.
    Compiled c = compile("Include g_beside_only\nInclude g_in_schema_dir\n", "t", dbdir.file("db"));
    ASSERT_EQ(c.status, 0) << c.log;
    EXPECT_NE(attribute(c.schema.get(), "beside"), nullptr);
    EXPECT_NE(attribute(c.schema.get(), "inschemadir"), nullptr);
}

// A chain main -> inc1 -> ... -> incN, the last defining attribute "deep".
std::string make_chain(const TempDir &dir, int n) {
    for (int i = 1; i <= n; i++) {
        // With n = 2, inc1 includes inc2 and inc2 defines deep, so n files are open at once when
        // the attribute is read.
        std::string next = i < n ? "Include " + dir.file("inc" + std::to_string(i + 1)) + "\n"
                                 : "Attribute deep Integer ( 4 ) ;\n";
        write_file(dir.file("inc" + std::to_string(i)), next);
    }
    return "Include " + dir.file("inc1") + "\n";
}

TEST(SchemaInclude, ElevenNestedFilesAreReadAndTheTwelfthIsRefused) {
    {
        TempDir dir;
        // Eleven files pass although the message for the twelfth speaks of 10, so a change to the
        // depth count has to keep both sides of this boundary.
        Compiled c = compile(make_chain(dir, 11));
        EXPECT_EQ(c.status, 0) << c.log;
        EXPECT_NE(attribute(c.schema.get(), "deep"), nullptr);
    }
    {
        TempDir dir;
        Compiled c = compile("Attribute top Integer ( 4 ) ;\n" + make_chain(dir, 12));
        EXPECT_NE(c.status, 0);
        // Nothing follows this message: the input ends between two statements, which is no syntax
        // error. What was compiled before the chain, top, stays.
        EXPECT_EQ(c.log, "Includes nested more than 10 deep\n");
        EXPECT_EQ(attribute(c.schema.get(), "deep"), nullptr);
        EXPECT_NE(attribute(c.schema.get(), "top"), nullptr);
    }
}

TEST(SchemaInclude, FileIncludingItselfStopsAtTheNestingLimit) {
    TempDir dir;
    std::string loop = dir.file("loop");
    write_file(loop, "Attribute a Integer ( 4 ) ;\nInclude " + loop + "\n");
    Compiled c = compile("Include " + loop + "\nAttribute never Integer ( 4 ) ;\n");
    EXPECT_NE(c.status, 0);
    EXPECT_EQ(c.log, "Includes nested more than 10 deep\n");
    // Repeating an identical definition is accepted and still counted, so the count shows how many
    // times the file was opened before the limit: 11.
    EXPECT_EQ(c.schema->attrs_count, 11) << "one definition per open file";
    EXPECT_EQ(attribute(c.schema.get(), "never"), nullptr) << "the input ends";
}

TEST(SchemaInclude, MissingFileEndsTheInput) {
    struct Case {
        std::string line;
        std::string first_message_line;
    };
    TempDir dir;
    write_file(dir.file("exists"), "Attribute x Integer ( 4 ) ;\n");
    // In the second case the file exists, but the semicolon touches its name and is taken as part
    // of it, so the lookup fails.
    const std::vector<Case> cases = {
        {"Include g_nosuch_file", "Couldn't find 'g_nosuch_file' to include at line 2 of file t\n"},
        {"Include " + dir.file("exists") + ";", "Couldn't find '" + dir.file("exists") + ";' to include at line 2 of file t\n"},
    };
    for (const Case &k : cases) {
        Compiled c = compile("Attribute a Integer ( 4 ) ;\n" + k.line + "\nAttribute b Integer ( 4 ) ;\n");
        EXPECT_NE(c.status, 0) << k.line;
        EXPECT_EQ(c.log.substr(0, k.first_message_line.size()), k.first_message_line) << c.log;
        // The next newline after the first line must be the last character of the log, which
        // leaves room for exactly one more line, the tabbed system error.
        EXPECT_EQ(c.log.find('\n', k.first_message_line.size()), c.log.size() - 1) << "one message: " << c.log;
        EXPECT_EQ(c.log[k.first_message_line.size()], '\t') << "with the system error";
        EXPECT_NE(attribute(c.schema.get(), "a"), nullptr);
        EXPECT_EQ(attribute(c.schema.get(), "b"), nullptr);
    }
}

TEST(SchemaInclude, FileThatCannotBeOpenedEndsTheInput) {
    TempDir dir;
    std::string sock = dir.file("sock");
    // Opening a socket file with open() fails even for root, which a file with its permissions
    // removed would not ensure.
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The strict comparison leaves room for the terminating null
    // that strcpy writes.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock.c_str());
    // bind creates the file in the directory, so the lookup finds it and only the opening fails.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ScopedEnv env("SCHEMA_DIR", dir.path());
    Compiled c = compile("Include sock\nAttribute b Integer ( 4 ) ;\n");
    close(s);
    EXPECT_NE(c.status, 0);
    // Ends with the tab, so the wording of the system error is not compared.
    std::string first = "Couldn't open '" + sock + "' to include at line 1 of file t\n\t";
    EXPECT_EQ(c.log.substr(0, first.size()), first) << c.log;
    EXPECT_EQ(attribute(c.schema.get(), "b"), nullptr);
}

TEST(SchemaInclude, UnreadableIncludedFileEndsOnlyThatFile) {
    TempDir dir;
    // A directory can be opened for reading, but the first read from it fails. That is why b,
    // after the Include line, is still compiled while the status reports the failure.
    ASSERT_EQ(mkdir(dir.file("adir").c_str(), 0755), 0);
    ScopedEnv env("SCHEMA_DIR", dir.path());
    Compiled c = compile("Attribute a Integer ( 4 ) ;\nInclude adir\nAttribute b Integer ( 4 ) ;\n");
    EXPECT_NE(c.status, 0);
    EXPECT_EQ(c.log, "read failed in compile_schema\n\tIs a directory\n");
    EXPECT_NE(attribute(c.schema.get(), "b"), nullptr);
}

TEST(SchemaInclude, ErrorsNameTheIncludedFileAndItsLine) {
    TempDir dir;
    std::string inc = dir.file("inc");
    write_file(inc, "Attribute a Integer ( 4 ) ;\n\nAttribute b Foo ;\n");
    Compiled c = compile("# main\nInclude " + inc + "\nAttribute c Bar ;\n");
    EXPECT_NE(c.status, 0);
    EXPECT_EQ(c.log, "db : syntax error at 'Foo' while compiling attribute 'b' near line #3 of " + inc +
                         "\n"
                         "db : syntax error at 'Bar' while compiling attribute 'c' near line #3 of t\n");
}

TEST(SchemaInclude, StatementMaySpanTheEndOfAnIncludedFile) {
    TempDir dir;
    // The file ends without a newline in the middle of the statement; its end must be treated as a
    // gap between tokens and not as the end of the input.
    write_file(dir.file("head"), "Attribute a Integer");
    Compiled c = compile("Include " + dir.file("head") + "\n( 4 ) ;\n");
    ASSERT_EQ(c.status, 0) << c.log;
    EXPECT_EQ(attribute(c.schema.get(), "a")->size, 4);
}

TEST(SchemaInclude, IncludedFileBringsItsExtensionDirectory) {
    TempDir dir;
    std::string inc = dir.file("base");
    write_file(inc, "Attribute a Integer ( 4 ) ;\nRelation r Fields ( a ) ;\n");
    ASSERT_EQ(mkdir((inc + ".ext").c_str(), 0755), 0);
    // The files are empty, so the names in alltables can come only from the directory listing. The
    // relation compiled from the text comes first, and the name with a leading dot is left out.
    write_file(inc + ".ext/extra1", "");
    write_file(inc + ".ext/extra2", "");
    write_file(inc + ".ext/.hidden", "");
    Compiled c = compile("Include " + inc + "\n");
    ASSERT_EQ(c.status, 0) << c.log;
    ASSERT_NE(c.schema->ext, nullptr);
    EXPECT_EQ(std::string(c.schema->ext), inc + ".ext");
    EXPECT_EQ(texts(c.schema->alltables), (std::vector<std::string>{"r", "extra1", "extra2"}));
}

TEST(SchemaInclude, IncludedFilesAreClosedAfterTheCompilation) {
    TempDir dir;
    write_file(dir.file("inc"), "Attribute a Integer ( 4 ) ;\nAttribute b (\n");
    write_file(dir.file("loop"), "Include " + dir.file("loop") + "\n");
    write_file(dir.file("rel"), "Attribute a Integer ( 4 ) ;\nRelation r Fields ( a ) ;\n");
    // dup returns the lowest free descriptor. If that is 5 now and a compilation leaves one file
    // open, the later dup returns 6.
    int before = dup(0);
    close(before);
    compile("Include " + dir.file("inc") + "\n");   // the text ends inside a statement
    compile("Include " + dir.file("loop") + "\n");  // eleven files open when it ends
    lg_schema::compiler_set_stack_limit(3);        // the parse stops inside rel
    Compiled stopped = compile("Include " + dir.file("rel") + "\n");
    // Set back before the check so that the low limit cannot reach later tests.
    lg_schema::compiler_set_stack_limit(0);
    EXPECT_NE(stopped.log.find("yacc stack overflow"), std::string::npos) << stopped.log;
    int after = dup(0);
    close(after);
    EXPECT_EQ(after, before) << "no descriptor is left open";
}

}  // namespace
