// The command line of a subcommand: options (--name VALUE, --name=VALUE,
// flags) anywhere among the positional arguments, checked against the
// subcommand's table entry so that a mistyped option is refused rather
// than taken for a name; and the option names the subcommand's own code
// reads, checked against the same entry.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lgdb.h"

namespace lgdb {

namespace {

const Option *find_option(const Command &command, const std::string &name) {
    for (const Option &o : command.options)
        if (name == o.name || (o.alias && name == o.alias)) return &o;
    return nullptr;
}

// The code of a subcommand names its options by their text: a name its
// table does not hold (a slip of the keyboard, an option of another
// command) would read as never given, so it stops lgdb instead, in the
// first test that takes that path.
void check_declared(const Command *command, const char *name, bool with_value) {
    const Option *option = command ? find_option(*command, name) : nullptr;
    if (option && (option->value || !with_value)) return;
    std::fprintf(stderr, "lgdb: internal error: %s reads the option %s, which %s\n",
                 command ? command->name : "a command", name,
                 !option ? "is not in its table" : "takes no value there");
    std::abort();
}

// Every spelling the command line of command takes, for the nearest to
// a mistyped one.
std::vector<std::string> option_spellings(const Command &command) {
    std::vector<std::string> names{"--help", "--no-exec"};
    for (const Option &o : command.options) {
        names.push_back(o.name);
        if (o.alias) names.push_back(o.alias);
    }
    return names;
}

// "-x", "--x": an option; "-" alone and negative numbers are arguments.
bool looks_like_option(const char *a) {
    // The bare "--" passes as an option here, so parse_args has to catch it before looking up
    // names.
    if (a[0] != '-' || a[1] == 0) return false;
    return !(a[1] >= '0' && a[1] <= '9') && a[1] != '.';
}

}  // namespace

bool Args::has(const char *name) const {
    check_declared(command, name, false);
    for (const auto &o : options)
        if (o.first == name) return true;
    return false;
}

const char *Args::value(const char *name) const {
    check_declared(command, name, true);
    for (const auto &o : options)
        if (o.first == name) return o.second.c_str();
    return nullptr;
}

std::vector<std::string> Args::values(const char *name) const {
    check_declared(command, name, true);
    std::vector<std::string> out;
    for (const auto &o : options)
        if (o.first == name) out.push_back(o.second);
    return out;
}

bool parse_args(const Command &command, int argc, char **argv, Args *args) {
    args->command = &command;
    bool options_end = false;
    for (int i = 0; i < argc; i++) {
        const char *a = argv[i];
        if (options_end || !looks_like_option(a)) {
            args->positional.push_back(a);
            continue;
        }
        if (std::strcmp(a, "--") == 0) {
            options_end = true;
            continue;
        }
        std::string name = a, value;
        const size_t eq = name.find('=');
        const bool inline_value = eq != std::string::npos;
        if (inline_value) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // lgdb's own option, taken wherever it stands on the line.
        if (name == "--no-exec" && !inline_value) {
            dbset(Dbptr{}, dbEXPR_NO_EXTERNAL, const_cast<char *>("on"));
            continue;
        }
        const Option *option = find_option(command, name);
        if (!option) {
            // A letter or two after the dashes is near every short option.
            const bool guessable = name.find_first_not_of('-') != std::string::npos &&
                                   name.size() - name.find_first_not_of('-') >= 3;
            usage_error(command, "unknown option '" + name + "' for " + command.name +
                                     (guessable ? did_you_mean(name, option_spellings(command)) : ""));
            return false;
        }
        if (option->value && !inline_value) {
            if (i + 1 >= argc) {
                usage_error(command, name + " wants a value: " + name + " " + option->value);
                return false;
            }
            value = argv[++i];
        } else if (!option->value && inline_value) {
            usage_error(command, name + " takes no value");
            return false;
        }
        if (!option->repeatable && args->has(option->name)) {
            usage_error(command, name + " is given twice");
            return false;
        }
        args->options.emplace_back(option->name, value);
    }
    const long n = static_cast<long>(args->positional.size());
    if (n < command.min_args) {
        usage_error(command, n == 0 ? std::string("no arguments") : "too few arguments");
        return false;
    }
    if (command.max_args >= 0 && n > command.max_args) {
        usage_error(command, "too many arguments: '" + args->positional[static_cast<size_t>(command.max_args)] +
                                 "' is one too many");
        return false;
    }
    return true;
}

bool whole_number(const char *s, long *n) {
    char *end = nullptr;
    // strtol sets errno only on failure, so it is cleared first to make overflow show. Empty text,
    // trailing characters and negative numbers are refused too, but *n is written even then.
    errno = 0;
    *n = std::strtol(s, &end, 10);
    return *s && end && *end == 0 && errno == 0 && *n >= 0;
}

// Returns the exit code so that a subcommand can return the call itself.
int usage_error(const Command &command, const std::string &message) {
    std::fprintf(stderr, "lgdb: %s\n", message.c_str());
    print_usage(stderr, command);
    std::fprintf(stderr, "Run 'lgdb help %s' for more.\n", command.name);
    return kBadUsage;
}

}  // namespace lgdb
