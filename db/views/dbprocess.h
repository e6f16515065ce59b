// What the files of dbprocess share: a script line copied and cut into
// words, the state a script carries from line to line, and the table of
// its commands.
#pragma once

#include <string>
#include <vector>

#include "views/p_views.h"

namespace lg_script {

// A copy of one script line, cut into its command word and the rest.
// The words handed out point into the copy and live as long as it does.
class Line {
  public:
    explicit Line(const char *text);
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    // The line as written.
    const char *text() const { return text_.c_str(); }
    // The first run of characters that are neither blank nor tab; "" when
    // the line has none.
    const char *command() const { return command_; }
    // Everything after the one character that ends the command word,
    // leading blanks included; 0 when nothing follows the word at all.
    char *rest() const { return rest_; }

  private:
    std::string text_;
    std::vector<char> copy_;
    char *command_ = nullptr;
    char *rest_ = nullptr;
};

// Cuts the next word of *p at blanks and tabs: skips those before it, ends
// it in place at the one that follows it and leaves *p just past that one
// (at the end of the text when none does).  0 when no word is left.
char *cut_word(char **p);

// Whether s is 0, empty or only blanks and tabs.
bool blank(const char *s);

// The key lists a join is handed, made from key words ("a", or "a#b": a
// for the left operand, b for the right); both 0 when there is no word,
// so that the join infers them and leaves its lists here.  The words are
// cut at "#" in place.  Freed (lists only) when the keys go.
struct JoinKeys {
    Tbl *keys1 = nullptr;
    Tbl *keys2 = nullptr;
    explicit JoinKeys(char *words);
    ~JoinKeys();
    JoinKeys(const JoinKeys &) = delete;
    JoinKeys &operator=(const JoinKeys &) = delete;
};

// Reads the option words at the front of a sort's word list into *flags
// (dbSORT_REVERSE for "r", dbSORT_UNIQUE for "u") and removes them.
// false, with "Unrecognized sort flags %s\n" registered, at an option
// word holding any other letter.
bool take_sort_flags(Tbl *words, int *flags);

// What a command asks of the script after it ran.
enum class Outcome {
    Done,     // count the result and carry on
    Next,     // straight to the next line (verbose)
    Abort,    // end the script at once with dbinvalid()
    Missing,  // the argument it needs is missing: end after this line
};

struct Script {
    Dbptr current{};
    int verbosity = 0;
};

using Command = Outcome (*)(Script &script, char *rest);

// The command named `word`, or 0 when it is none.
Command find_command(const char *word);

// Registers that `command` lacks its argument; Outcome::Missing.
Outcome missing(const char *command);

}  // namespace lg_script
