// Help texts printed from the command table: a subcommand's help, the
// overview, usage lines, and the whole manual as a man page or Markdown.
#include <cctype>
#include <cstdio>
#include <string>

#include "lg/db.h"
#include "lgdb.h"

namespace lgdb {

namespace {

const char *const kAbout =
    "lgdb looks into liblg databases from the shell: the tables a database has, what its schema says, the "
    "records of a table as columns, csv, tsv or json, counts, and the value of an expression on each record. "
    "A DATABASE is the path of its descriptor file (or of its table files without one); DATABASE.TABLE names "
    "one table, whose file is DATABASE.TABLE beside the descriptor. The examples run where examples/demo is "
    "(the source folder); those that change a database change mydemo, a copy they make first with cp -r "
    "examples/demo/. mydemo, so that the shipped demo stays as it is.";

const char *const kReach =
    "Expressions (show's --where and columns, count --where, eval) can reach outside the database: [\"prog\" "
    "\"arg\" ...] runs the program prog (found along PATH, no shell) once for every record it is evaluated on, "
    "and @FILE reads the file FILE as expression text. --no-exec refuses both, given before the command or "
    "anywhere after it: such an expression fails to compile. Use it for expressions that others wrote.";

// The numbers repeat kOk, kBadData and kBadUsage of lgdb.h in words, so a change to either must be
// made in both.
const char *const kExitStatus =
    "0 when the command did what it was asked; 1 when something it was given or read was wrong (a database, "
    "table or field that does not exist, an expression that does not compile or evaluate, a damaged table "
    "file); 2 when the command line was wrong (an unknown command or option, a missing or extra argument). "
    "Every message starts with \"lgdb: \".";

// Belongs to no command's own option table: the option lists of the help, the man page and the
// Markdown each append it, and usage lines leave it out. Its help names -h itself and alias stays
// null, so option_help adds no second "(also -h)".
const Option kHelpOption = {"--help", nullptr, "this help (also -h)"};

// A summary as a sentence: capitalised, with a full stop.
std::string sentence(const char *summary) {
    // toupper is defined only for unsigned char values and EOF, hence the cast for bytes above
    // 0x7f. An empty summary skips the capital and comes out as a lone full stop.
    std::string s = summary;
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s + ".";
}

// Gives "--where EXPR" for an option that takes a value and the bare name for a flag, whose value
// is null. The column widths in print_options are measured on this text.
std::string option_words(const Option &o) {
    std::string s = o.name;
    if (o.value) s += std::string(" ") + o.value;
    return s;
}

// An option's help, with its other spelling as --help gives -h.
std::string option_help(const Option &o) {
    return o.alias ? std::string(o.help) + " (also " + o.alias + ")" : std::string(o.help);
}

// The synopsis may be empty but not null, as its first character is read. A command show with
// synopsis DATABASE.TABLE and one option gives "lgdb show DATABASE.TABLE [--where EXPR]".
std::string usage_line(const Command &c) {
    std::string s = std::string("lgdb ") + c.name;
    if (*c.synopsis) s += std::string(" ") + c.synopsis;
    for (const Option &o : c.options) s += " [" + option_words(o) + "]";
    return s;
}

// A paragraph folded into lines of at most width columns.
std::vector<std::string> folded(const std::string &para, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
        size_t space = para.find(' ', i);
        if (space == std::string::npos) space = para.size();
        const std::string word = para.substr(i, space - i);
        // The 1 is the blank before the word: at width 10, "abcdef" still takes "ghi" (6 + 1 + 3 =
        // 10), while a word of four letters starts a new line. A word longer than width is not cut
        // but gets a line to itself.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        // Steps over the blank. After the last word i is one past the size, which ends the loop.
        i = space + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// text folded after indent blanks into lines of at most width columns;
// "\n\n" separates paragraphs.
void print_wrapped(FILE *f, const std::string &text, size_t indent, size_t width) {
    // indent must be smaller than width, because their difference is unsigned and would wrap to a
    // huge line length. Empty text prints nothing.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find("\n\n", start);
        if (end == std::string::npos) end = text.size();
        for (const std::string &line : folded(text.substr(start, end - start), width - indent))
            std::fprintf(f, "%*s%s\n", static_cast<int>(indent), "", line.c_str());
        if (end == text.size()) break;
        std::fputc('\n', f);
        // Skips both newlines of the separator, so the next paragraph starts on its first letter;
        // the blank line between the two was just printed.
        start = end + 2;
    }
}

void print_options(FILE *f, const Command &c) {
    // A copy, so that adding --help leaves the shared command table as it is.
    std::vector<Option> all = c.options;
    all.push_back(kHelpOption);
    size_t w = 0;
    for (const Option &o : all) w = std::max(w, option_words(o).size());
    // Continuation lines start under the text.
    const size_t indent = w + 4;
    for (const Option &o : all) {
        const std::vector<std::string> lines = folded(option_help(o), 78 - indent);
        for (size_t i = 0; i < lines.size(); i++) {
            if (i == 0)
                std::fprintf(f, "  %-*s  %s\n", static_cast<int>(w), option_words(o).c_str(), lines[i].c_str());
            else
                std::fprintf(f, "%*s%s\n", static_cast<int>(indent), "", lines[i].c_str());
        }
    }
}

// roff text: backslashes and dashes escaped, no line starting with a
// control character.
std::string roff(const std::string &s) {
    // The work takes two passes in this order: the guard put before a line contains a backslash,
    // which the first pass would turn into a printed one. A newline becomes a paragraph request on
    // a line of its own.
    std::string out;
    for (char ch : s) {
        if (ch == '\\')
            out += "\\e";
        else if (ch == '-')
            out += "\\-";
        else if (ch == '\n')
            out += "\n.PP\n";
        else
            out += ch;
    }
    std::string guarded;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        // roff obeys a line that starts with a dot or an apostrophe; the zero-width \& before it
        // makes it plain text. The .PP lines made above must stay requests and are let through. So
        // "x\n.y" becomes the lines x, .PP and \&.y.
        if (!line.empty() && (line[0] == '\'' || (line[0] == '.' && line != ".PP"))) guarded += "\\&";
        guarded += line;
        // The last line gets a newline only if it had one, since callers supply their own after
        // the text.
        if (end < out.size()) guarded += '\n';
        start = end + 1;
    }
    return guarded;
}

}  // namespace

void print_usage(FILE *f, const Command &c) { std::fprintf(f, "usage: %s\n", usage_line(c).c_str()); }

void print_help(FILE *f, const Command &c) {
    print_usage(f, c);
    std::fprintf(f, "\n%s\n\n", sentence(c.summary).c_str());
    print_wrapped(f, c.description, 0, 78);
    std::fprintf(f, "\noptions:\n");
    print_options(f, c);
    if (!c.examples.empty()) {
        std::fprintf(f, "\nexample%s:\n", c.examples.size() > 1 ? "s" : "");
        // Examples are not folded, so each can be copied as one command line.
        for (const char *e : c.examples) std::fprintf(f, "  %s\n", e);
    }
}

void print_overview(FILE *f) {
    std::fprintf(f, "usage: lgdb [--no-exec] COMMAND [ARGUMENTS] [OPTIONS]\n       lgdb help [COMMAND]\n"
                    "       lgdb --version\n\n");
    print_wrapped(f, kAbout, 0, 78);
    std::fputc('\n', f);
    print_wrapped(f, kReach, 0, 78);
    std::fprintf(f, "\ncommands:\n");
    // The longest command name sets the column in which the summaries start.
    size_t w = 0;
    for (const Command &c : commands()) w = std::max(w, std::string(c.name).size());
    for (const Command &c : commands()) std::fprintf(f, "  %-*s  %s\n", static_cast<int>(w), c.name, c.summary);
    std::fprintf(f, "\n'lgdb help COMMAND' or 'lgdb COMMAND --help' tells more of one. Options may stand anywhere\n"
                    "after the command; '--' ends them, for an argument that starts with '-'.\n\nexit status:\n");
    print_wrapped(f, kExitStatus, 2, 78);
}

// Text from the command table passes through roff() before it is printed, while the requests and
// font changes in the format strings are written already escaped. New text has to follow the same
// split, or a dash or leading dot in it would be read as markup.
void print_man(FILE *f) {
    std::fprintf(f, ".TH LGDB 1 \"\" \"liblg %s\" \"User Commands\"\n", lg_version());
    std::fprintf(f, ".SH NAME\nlgdb \\- look into liblg databases from the shell\n");
    std::fprintf(f, ".SH SYNOPSIS\n.B lgdb\n[\\fB\\-\\-no\\-exec\\fR]\n.I COMMAND\n[\\fIARGUMENTS\\fR] [\\fIOPTIONS\\fR]\n.br\n"
                    ".B lgdb help\n[\\fICOMMAND\\fR]\n.br\n.B lgdb \\-\\-version\n");
    std::fprintf(f, ".SH DESCRIPTION\n%s\n.PP\n%s\n.SH COMMANDS\n", roff(kAbout).c_str(), roff(kReach).c_str());
    for (const Command &c : commands()) {
        std::fprintf(f, ".SS %s\n%s\n.PP\n%s\n", roff(usage_line(c)).c_str(), roff(sentence(c.summary)).c_str(),
                     roff(c.description).c_str());
        std::vector<Option> all = c.options;
        all.push_back(kHelpOption);
        for (const Option &o : all) {
            // .BI sets its arguments in bold and italic by turns and joins them without a blank,
            // so the blank between name and value stands inside the quotes of the first.
            if (o.value)
                std::fprintf(f, ".TP\n.BI \"%s \" %s\n", roff(o.name).c_str(), roff(o.value).c_str());
            else
                std::fprintf(f, ".TP\n.B %s\n", roff(o.name).c_str());
            std::fprintf(f, "%s\n", roff(option_help(o)).c_str());
        }
        if (!c.examples.empty()) {
            // .nf keeps each example on its own line instead of filling them into a paragraph. .fi
            // and .RE below undo .nf and .RS, so what follows is filled and unindented again.
            std::fprintf(f, ".PP\nExample%s:\n.PP\n.RS\n.nf\n", c.examples.size() > 1 ? "s" : "");
            for (const char *e : c.examples) std::fprintf(f, "%s\n", roff(e).c_str());
            std::fprintf(f, ".fi\n.RE\n");
        }
    }
    std::fprintf(f, ".SH \"EXIT STATUS\"\n%s\n", roff(kExitStatus).c_str());
    std::fprintf(f, ".SH \"SEE ALSO\"\nThe documents installed with liblg: the tutorial, the expression language "
                    "(expressions.md), descriptors and schemas, file formats.\n");
}

void print_markdown(FILE *f) {
    std::fprintf(f, "# lgdb\n\n<!-- Made by `lgdb help --markdown`; a test keeps it equal to the command's "
                    "own help. -->\n\n%s\n\n%s\n\n", kAbout, kReach);
    std::fprintf(f, "```\nlgdb [--no-exec] COMMAND [ARGUMENTS] [OPTIONS]\nlgdb help [COMMAND]\nlgdb --version\n```\n\n");
    std::fprintf(f, "| command | what it does |\n|---|---|\n");
    // The link target is the anchor that Markdown viewers commonly derive from the heading "##
    // lgdb NAME" printed below, so the two formats must change together.
    for (const Command &c : commands()) std::fprintf(f, "| [`%s`](#lgdb-%s) | %s |\n", c.name, c.name, c.summary);
    std::fprintf(f, "\nExit status: %s\n", kExitStatus);
    for (const Command &c : commands()) {
        std::fprintf(f, "\n## lgdb %s\n\n```\n%s\n```\n\n%s\n\n", c.name, usage_line(c).c_str(),
                     sentence(c.summary).c_str());
        std::string d = c.description;
        // The description goes out unfolded: its blank lines already separate paragraphs in
        // Markdown. The blank line after it is needed for the table to be read as one.
        std::fprintf(f, "%s\n\n| option | meaning |\n|---|---|\n", d.c_str());
        std::vector<Option> all = c.options;
        all.push_back(kHelpOption);
        for (const Option &o : all) std::fprintf(f, "| `%s` | %s |\n", option_words(o).c_str(), option_help(o).c_str());
        if (!c.examples.empty()) {
            std::fprintf(f, "\n```sh\n");
            for (const char *e : c.examples) std::fprintf(f, "$ %s\n", e);
            std::fprintf(f, "```\n");
        }
    }
}

}  // namespace lgdb
