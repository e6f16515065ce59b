// Parameter files: the descriptor forms databases are written in and read
// back from, values, comments and quotes, nested blocks, replaced keys, the
// walking calls, and every syntax error with the line it names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lg/host.h"
#include "p_pf.h"

namespace {

// Owns a compiled parameter file for the length of a test.
struct Compiled {
    // Stays null if compiling fails, and the destructor may still run because pffree accepts null.
    Pf *pf = nullptr;
    int status = 0;
    // Passing c_str() means the text ends at its first NUL byte, so texts with embedded NULs go
    // through pf_compile_bytes instead.
    explicit Compiled(const std::string &text) { status = pfcompile(text.c_str(), &pf); }
    ~Compiled() { pffree(pf); }
    // A copy would hold the same handle and free it a second time.
    Compiled(const Compiled &) = delete;
    Compiled &operator=(const Compiled &) = delete;
};

// Reads the message register without clearing it. The text from elog_string belongs to the caller,
// so it is copied and then freed.
std::string registered() {
    char *s = elog_string(0);
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

// A compact rendering of a value through the walking calls only:
// 'text', [entry, ...], {key: value, ...} with keys in file order.
std::string render(Pf *pf) {
    std::string out;
    switch (pftype(pf)) {
    case PFSTRING:
        return "'" + std::string(pfstring(pf)) + "'";
    case PFTBL:
        out = "[";
        // List entries are reached by position and rendered recursively, so nested blocks print
        // inside their parent's brackets.
        for (long i = 0; i < pfcount(pf); i++) out += (i ? ", " : "") + render(pfindex(pf, i));
        return out + "]";
    case PFARR:
        out = "{";
        for (long i = 0; i < pfcount(pf); i++) {
            // Sets give their keys by position but their values by key, so each entry is fetched
            // in two steps. If the two calls disagree, or the reported type differs from pftype,
            // the marker text below makes the comparison fail and names the key.
            const char *key = pfkey(pf, i);
            int type = -1;
            Pf *value = pfget(pf, key, &type);
            if (!value || type != pftype(value)) return "<lookup of " + std::string(key) + " failed>";
            out += (i ? ", " : "") + std::string(key) + ": " + render(value);
        }
        return out + "}";
    default:
        return "<bad type>";
    }
}

// Register 0 is emptied before each test so message checks start from nothing, and again
// afterwards so expected errors do not reach later tests.
class PfTest : public ::testing::Test {
  protected:
    void SetUp() override { elog_clear_register(0); }
    void TearDown() override { elog_clear_register(0); }
};

// The descriptor exactly as database creation writes it: a header comment,
// schema, dbpath, and a description and detail written on one line, or as a
// literal block when they hold a newline.
std::string descriptor(const char *schema, const char *dbpath, const char *description, const char *detail) {
    std::string text = "# Ledgerine Database Descriptor file\n";
    // snprintf cuts a longer line silently, so a case whose description or detail does not fit
    // with its key would no longer read back as given.
    char line[1024];
    std::snprintf(line, sizeof line, "schema %s\n", schema);
    text += line;
    // A null or empty value writes no line at all, so reading back finds the key absent rather
    // than empty.
    if (dbpath && *dbpath) {
        std::snprintf(line, sizeof line, "dbpath %s\n", dbpath);
        text += line;
    }
    const char *names[] = {"Description", "Detail"};
    const char *values[] = {description, detail};
    for (int i = 0; i < 2; i++) {
        if (!values[i] || !*values[i]) continue;
        // A value with a newline cannot sit on one line. "a\nb" becomes the opening line, a, b and
        // a closing brace. The newline before that brace is a separator and not part of the value,
        // so "one\ntwo\n" writes an extra empty line and keeps its final newline when read back.
        if (std::string(values[i]).find('\n') != std::string::npos)
            std::snprintf(line, sizeof line, "%s &Literal{\n%s\n}\n", names[i], values[i]);
        else
            std::snprintf(line, sizeof line, "%s %s\n", names[i], values[i]);
        text += line;
    }
    return text;
}

TEST_F(PfTest, DescriptorWrittenByCreationReadsBackExactly) {
    struct Case {
        const char *schema, *dbpath, *description, *detail;
    };
    // A literal block ends at a line holding just a closing brace and blanks. Lines such as "
    // indented }" and "}x" therefore stay in the value, as do text that looks like a comment and
    // text that looks like a block opener.
    const Case cases[] = {
        {"css3.0", nullptr, nullptr, nullptr},
        {"css3.0", "/db/{demo}:$HOME/db/{master}", "Demo catalogue", nullptr},
        {"css3.0", "/data/run#3/{demo}", "paths like /db/demo.arrival#3#5 stay whole", "it's the \"main\" one"},
        {"rt1.0", nullptr, "\"Quoted\" first word", "100% 'done'"},
        {"css3.0", nullptr, "a\nb", nullptr},
        {"css3.0", "db", "first line\n\nthird line after an empty one", "one\ntwo\n"},
        {"css3.0", nullptr, "\n", "ends with two newlines\n\n"},
        {"css3.0", nullptr, "# not a comment inside\n  indented }\n{ braces } kept\n\t} tab", "x"},
        {"css3.0", nullptr, "Description &Arr{\nlooks like syntax\n}x", nullptr},
    };
    for (const Case &c : cases) {
        std::string text = descriptor(c.schema, c.dbpath, c.description, c.detail);
        SCOPED_TRACE(text);
        Compiled p(text);
        ASSERT_EQ(p.status, 0) << registered();
        EXPECT_STREQ(pfget_string(p.pf, "schema"), c.schema);
        // Mirrors descriptor(): a null or empty wanted value was never written, so the lookup must
        // give null.
        auto same = [&](const char *key, const char *want) {
            const char *got = pfget_string(p.pf, key);
            if (!want || !*want) EXPECT_EQ(got, nullptr) << key;
            else EXPECT_STREQ(got, want) << key;
        };
        same("dbpath", c.dbpath);
        same("Description", c.description);
        same("Detail", c.detail);
        EXPECT_EQ(registered(), "");
    }
}

TEST_F(PfTest, DescriptorKeysAndTheirAbsence) {
    // A key with no value, or with empty quotes, is present with an empty text, whereas a key that
    // was not written gives null. Callers can tell the two apart.
    Compiled p("# Ledgerine Database Descriptor file\n"
               "schema\n"
               "dbpath \"\"\n"
               "dblocks\n"
               "dbidserver ''   # none\n");
    ASSERT_EQ(p.status, 0) << registered();
    for (const char *key : {"schema", "dbpath", "dblocks", "dbidserver"}) {
        ASSERT_NE(pfget_string(p.pf, key), nullptr) << key;
        EXPECT_STREQ(pfget_string(p.pf, key), "") << key;
    }
    EXPECT_EQ(pfget_string(p.pf, "Description"), nullptr);
    EXPECT_EQ(pfget_string(p.pf, "Ledgerine"), nullptr);
    // The header comment adds no key, so just the four written ones are counted.
    EXPECT_EQ(pfcount(p.pf), 4);
}

TEST_F(PfTest, TextValues) {
    struct Case {
        const char *text, *key, *want;  // want null: key absent
    };
    // Quotes are removed when the closing quote ends the value, apart from blanks and a comment;
    // otherwise they stay, as in "a"b. A # starts a comment at the start of a line or value or
    // after a blank, so "a #b" gives "a" but "a#b" is kept whole. Block words count as openers
    // when they start an unquoted value and carry their brace, so "&Tbl" alone is text.
    const Case cases[] = {
        {"k v", "k", "v"},
        {"  k \t a b  c \t ", "k", "a b  c"},
        {"k v\r\n", "k", "v"},
        {"k", "k", ""},
        {"k   ", "k", ""},
        {"k \"\"", "k", ""},
        {"k ''", "k", ""},
        {"k \"  padded  \"", "k", "  padded  "},
        {"k \"a # b\"", "k", "a # b"},
        {"k \"a\" # note", "k", "a"},
        {"k 'it\"s'", "k", "it\"s"},
        {"k \"a\"b", "k", "\"a\"b"},
        {"k \"a\" b", "k", "\"a\" b"},
        {"k \"a\"#b", "k", "\"a\"#b"},
        {"k 'tis the season", "k", "'tis the season"},
        {"k \"open", "k", "\"open"},
        {"k \"&Tbl{\"", "k", "&Tbl{"},
        {"k &Tbl", "k", "&Tbl"},
        {"k &Literal", "k", "&Literal"},
        {"k x&Arr{", "k", "x&Arr{"},
        {"k a#b", "k", "a#b"},
        {"k /db/demo.arrival#3#5", "k", "/db/demo.arrival#3#5"},
        {"k a #b", "k", "a"},
        {"k a\t#b", "k", "a"},
        {"k #b", "k", ""},
        {"k#x v", "k#x", "v"},
        {"k#x v", "k", nullptr},
        {"# k v", "k", nullptr},
        {"   # k v", "k", nullptr},
        {"\n\n  \t\nk v\n\n", "k", "v"},
        {"k 1\nk 2\n", "k", "2"},
        {"k &Arr{\n}\nk text", "k", "text"},
        {"k $HOME/~x", "k", "$HOME/~x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Compiled p(c.text);
        ASSERT_EQ(p.status, 0) << registered();
        const char *got = pfget_string(p.pf, c.key);
        // Checked for null first, because a null want means an absent key and an empty want means
        // a present key with no text.
        if (c.want) {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.want);
        } else {
            EXPECT_EQ(got, nullptr);
        }
    }
}

TEST_F(PfTest, LiteralBlocks) {
    struct Case {
        const char *text, *want;
    };
    // Lines are joined with newlines and none is added at the end. One empty line therefore gives
    // the same empty text as no lines, and two empty lines give "\n". Carriage returns inside the
    // block are kept, yet a closing brace followed by one still ends it.
    const Case cases[] = {
        {"d &Literal{\na\nb\n}\n", "a\nb"},
        {"d &Literal{\na\nb\n}", "a\nb"},
        {"d &Literal{\n}\n", ""},
        {"d &Literal{\n\n}\n", ""},
        {"d &Literal{\n\n\n}\n", "\n"},
        {"d &Literal{\na\n\n}\n", "a\n"},
        {"d &Literal{   # comment on the opening line\nx\n}\n", "x"},
        {"d &Literal{\n  # kept\n\tindented  \n}\n", "  # kept\n\tindented  "},
        {"d &Literal{\nwindows\r\nline\r\n}\r\n", "windows\r\nline\r"},
        {"d &Literal{\n} not the end\n}x\nend\n  }  \n", "} not the end\n}x\nend"},
        {"d &Literal{\nk &Arr{\n&Tbl{\n}\n", "k &Arr{\n&Tbl{"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Compiled p(c.text);
        ASSERT_EQ(p.status, 0) << registered();
        ASSERT_NE(pfget_string(p.pf, "d"), nullptr);
        EXPECT_EQ(std::string(pfget_string(p.pf, "d")), c.want);
    }
}

TEST_F(PfTest, StructureAndFileOrder) {
    struct Case {
        const char *text, *want;
    };
    // In a list a whole line is one entry, so "k v" stays a single text instead of becoming a key
    // and a value. A quoted brace is an entry, not the end of the block. Blank and comment lines
    // add nothing, but a pair of empty quotes adds an empty entry.
    const Case cases[] = {
        {"", "{}"},
        {"# only a comment\n\n", "{}"},
        {"b 1\na 2\nc 3", "{b: '1', a: '2', c: '3'}"},
        // A replaced key keeps its first place and takes the new value, of any kind.
        {"b 1\na 2\nb 3", "{b: '3', a: '2'}"},
        {"x &Tbl{\n1\n}\ny 2\nx &Arr{\nk v\n}", "{x: {k: 'v'}, y: '2'}"},
        {"t &Tbl{\n}", "{t: []}"},
        {"a &Arr{\n}", "{a: {}}"},
        {"t &Tbl{\n  first entry  \n# comment\n\nsecond # note\n\"\"\n'  '\n\"}\"\nk v\n}",
         "{t: ['first entry', 'second', '', '  ', '}', 'k v']}"},
        {"t &Tbl{\n&Tbl{\na\n}\n&Arr{\nk v\n}\n&Literal{\nl1\nl2\n}\nlast\n}",
         "{t: [['a'], {k: 'v'}, 'l1\nl2', 'last']}"},
        {"a &Arr{\n  inner &Arr{\n    k 1\n    k 2\n  }  # end inner\n  list &Tbl{\n    x\n  }\n}\nafter yes",
         "{a: {inner: {k: '2'}, list: ['x']}, after: 'yes'}"},
        {"a &Arr{\n  text &Literal{\n  indented\n  }\n}", "{a: {text: '  indented'}}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Compiled p(c.text);
        ASSERT_EQ(p.status, 0) << registered();
        EXPECT_EQ(pftype(p.pf), PFARR);
        EXPECT_EQ(render(p.pf), c.want);
    }
}

TEST_F(PfTest, NestingUpToTheLimit) {
    // Sets and lists alternate: "k &Tbl{" inside a set, "&Arr{" inside a list.
    std::string text;
    // The top level is a set, so the first opener needs a key and the next, inside a list, must
    // have none.
    for (int i = 0; i < lg_host::kPfMaxDepth; i++) text += (i % 2 ? "&Arr{\n" : "k &Tbl{\n");
    // The limit is an even number, 100, so the last opener is "&Arr{" and this line is a key with
    // its value. An odd limit would end in a list, where "leaf 1" would be a plain entry and the
    // final lookup would fail.
    text += "leaf 1\n";
    for (int i = 0; i < lg_host::kPfMaxDepth; i++) text += "}\n";
    Compiled p(text);
    ASSERT_EQ(p.status, 0) << registered();
    Pf *v = p.pf;
    for (int i = 0; i < lg_host::kPfMaxDepth; i++) {
        // Goes down one block per step, by key from a set and by position from a list.
        v = pftype(v) == PFARR ? pfget(v, "k", nullptr) : pfindex(v, 0);
        ASSERT_NE(v, nullptr) << "level " << i;
        ASSERT_EQ(pfcount(v), 1) << "level " << i;
    }
    ASSERT_EQ(pftype(v), PFARR);
    EXPECT_STREQ(pfget_string(v, "leaf"), "1");
}

TEST_F(PfTest, SyntaxErrorsNameTheLine) {
    struct Case {
        const char *text, *message;
    };
    std::string too_deep;
    for (int i = 0; i <= lg_host::kPfMaxDepth; i++) too_deep += "k &Arr{\n";
    std::string too_deep_literal;
    for (int i = 0; i < lg_host::kPfMaxDepth; i++) too_deep_literal += "k &Arr{\n";
    // The sets alone use up the limit, so this shows that a literal block counts as a level too.
    too_deep_literal += "d &Literal{\n";
    const Case cases[] = {
        {"a 1\nb 2\nc &Arr{\n  k v\n  l w\n\n  # end?", "parameter file line 7: unterminated &Arr{ opened at line 3"},
        {"t &Tbl{\nx\n", "parameter file line 2: unterminated &Tbl{ opened at line 1"},
        {"d &Literal{\ntext\n} x\n", "parameter file line 3: unterminated &Literal{ opened at line 1"},
        {"a &Arr{\nt &Tbl{\n&Arr{\n}\n}\n", "parameter file line 5: unterminated &Arr{ opened at line 1"},
        {"a &Arr{\nb &Arr{\nc &Tbl{\n", "parameter file line 3: unterminated &Tbl{ opened at line 3"},
        {"a 1\n}\n", "parameter file line 2: \"}\" with no open block"},
        {"a &Arr{\n}\n}\n", "parameter file line 3: \"}\" with no open block"},
        {"a &Arr{\n} x\n", "parameter file line 2: text after \"}\""},
        {"t &Tbl{ garbage\n}\n", "parameter file line 1: text after &Tbl{"},
        {"a &Arr{x\n}\n", "parameter file line 1: text after &Arr{"},
        {"d &Literal{ first line here\n}\n", "parameter file line 1: text after &Literal{"},
        {"t &Tbl{\nok\n&Arr{}\n}\n", "parameter file line 3: text after &Arr{"},
        {"k v\n&Arr{\n}\n", "parameter file line 2: &Arr{ with no key"},
        {"&Tbl{x\n", "parameter file line 1: &Tbl{ with no key"},
        {too_deep.c_str(), "parameter file line 101: blocks nested deeper than 100"},
        {too_deep_literal.c_str(), "parameter file line 101: blocks nested deeper than 100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        elog_clear_register(0);
        // Starting from null would hide a call that fails without touching the handle.
        Pf *pf = reinterpret_cast<Pf *>(&pf);  // must be overwritten
        EXPECT_NE(pfcompile(c.text, &pf), 0);
        EXPECT_EQ(pf, nullptr);
        // Comparing the whole register, newline included, also shows that one error gives exactly
        // one message.
        EXPECT_EQ(registered(), std::string(c.message) + "\n");
    }
}

TEST_F(PfTest, NulByteIsAnError) {
    // The length is given because a string built from the bare literal would stop at the NUL. Four
    // bytes for the first line and eight for the second make 12.
    const std::string text("a 1\nb \"x\0y\"\n", 12);
    Pf *pf = nullptr;
    EXPECT_NE(lg_host::pf_compile_bytes(text.data(), text.size(), &pf), 0);
    EXPECT_EQ(pf, nullptr);
    EXPECT_EQ(registered(), "parameter file line 2: NUL byte\n");

    elog_clear_register(0);
    // 12 bytes for the opening line, three for "ok", two for the NUL line and two for the closing
    // brace make 19. Literal text is otherwise taken as it stands, but a NUL is refused there too.
    const std::string literal("d &Literal{\nok\n\0\n}\n", 19);
    EXPECT_NE(lg_host::pf_compile_bytes(literal.data(), literal.size(), &pf), 0);
    EXPECT_EQ(registered(), "parameter file line 3: NUL byte\n");

    // Without NUL bytes the two entry points agree.
    elog_clear_register(0);
    const std::string clean = "a 1\nb &Tbl{\nx\n}\n";
    ASSERT_EQ(lg_host::pf_compile_bytes(clean.data(), clean.size(), &pf), 0);
    Compiled p(clean);
    // The handles are separate trees, so their contents are compared and not the pointers. The
    // first is freed by hand below, the second by Compiled.
    EXPECT_EQ(render(pf), render(p.pf));
    pffree(pf);
}

TEST_F(PfTest, WalkingCallsOnTheWrongKindGiveNothing) {
    Compiled p("s text\nt &Tbl{\none\ntwo\n}\na &Arr{\nk v\n}\n");
    ASSERT_EQ(p.status, 0) << registered();
    // Starts at a value that is no type, so the checks below show that pfget writes it. A failed
    // lookup writes 0.
    int type = -1;
    Pf *s = pfget(p.pf, "s", &type);
    EXPECT_EQ(type, PFSTRING);
    Pf *t = pfget(p.pf, "t", &type);
    EXPECT_EQ(type, PFTBL);
    Pf *a = pfget(p.pf, "a", &type);
    EXPECT_EQ(type, PFARR);
    ASSERT_TRUE(s && t && a);

    EXPECT_EQ(pfget(p.pf, "missing", &type), nullptr);
    EXPECT_EQ(type, 0);
    // The type pointer may be null, and a repeated lookup gives the same handle, not a new copy.
    EXPECT_EQ(pfget(p.pf, "s", nullptr), s);
    EXPECT_EQ(pfget_string(p.pf, "t"), nullptr);   // a list is not a text
    EXPECT_EQ(pfget_string(p.pf, "a"), nullptr);
    EXPECT_EQ(pfget_string(t, "one"), nullptr);    // lists have no keys
    EXPECT_EQ(pfget_string(s, "s"), nullptr);
    EXPECT_EQ(pfget_string(p.pf, nullptr), nullptr);
    EXPECT_STREQ(pfget_string(a, "k"), "v");

    EXPECT_EQ(pfcount(s), 0);
    EXPECT_EQ(pfcount(t), 2);
    EXPECT_EQ(pfcount(a), 1);
    // Valid positions run from 0 to pfcount - 1, here 0 and 1; outside them the result is null.
    EXPECT_EQ(pfindex(t, -1), nullptr);
    EXPECT_EQ(pfindex(t, 2), nullptr);
    EXPECT_STREQ(pfstring(pfindex(t, 1)), "two");
    EXPECT_EQ(pfindex(a, 0), nullptr);             // sets are walked by key
    EXPECT_EQ(pfkey(t, 0), nullptr);
    EXPECT_EQ(pfkey(a, 1), nullptr);
    EXPECT_STREQ(pfkey(p.pf, 2), "a");
    EXPECT_EQ(pfstring(t), nullptr);
    EXPECT_EQ(pfstring(a), nullptr);

    // A null handle is accepted by the walking calls, giving 0 or null, so a failed lookup can be
    // passed straight on to the next call.
    EXPECT_EQ(pftype(nullptr), 0);
    EXPECT_EQ(pfcount(nullptr), 0);
    EXPECT_EQ(pfindex(nullptr, 0), nullptr);
    EXPECT_EQ(pfkey(nullptr, 0), nullptr);
    EXPECT_EQ(pfstring(nullptr), nullptr);
    EXPECT_EQ(pfget(nullptr, "s", &type), nullptr);
    pffree(nullptr);
}

TEST_F(PfTest, SuccessRegistersNothingAndTheHandleIsSet) {
    Pf *pf = nullptr;
    ASSERT_EQ(pfcompile("k v\n", &pf), 0);
    EXPECT_NE(pf, nullptr);
    // Checks the count as well as the status, so a compile that succeeds but leaves a message
    // behind fails here.
    EXPECT_EQ(elog_count(), 0);
    pffree(pf);
}

}  // namespace
