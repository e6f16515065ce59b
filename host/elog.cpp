// The error log: one register of messages for the whole process, shared by
// every thread, plus the calls that report at once or end the process.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "p_host.h"

namespace {

constexpr size_t kKeep = 1000;  // newest messages kept in the register

struct Register {
    std::mutex lock;
    std::deque<std::string> messages;
    long next = 0;  // sequence number the next message will get
    long first() const { return next - static_cast<long>(messages.size()); }
};

Register &the_register() {
    static Register *r = new Register;  // never destroyed: usable from exit handlers
    return *r;
}

// Formats fmt/ap, adding the text of errno (saved before formatting) when
// flag is 1 and there is a system error to tell: with errno 0 the text
// would only say "Success".
std::string format(int flag, int saved_errno, const char *fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
    // A message too long to format (2 GB and more) still says what it was
    // about: its format, as written.
    if (n < 0) text = std::string("(a message too long to be formatted) ") + fmt;
    if (flag == 1 && saved_errno != 0) {
        const char *err = std::strerror(saved_errno);
        if (!text.empty() && text.back() == '\n') {
            text += '\t';
            text += err;
            text += '\n';
        } else {
            text += ": ";
            text += err;
        }
    }
    return text;
}

void add(std::string text) {
    Register &r = the_register();
    std::lock_guard<std::mutex> g(r.lock);
    r.messages.push_back(std::move(text));
    r.next++;
    while (r.messages.size() > kKeep) r.messages.pop_front();
}

const char *program_name() {
    return program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name
                                                                            : "liblg";
}

// Reports made lately, so that one that repeats an earlier one within a
// minute is not shown again: a failure met on every retry of a call, or by
// every call of a loop, is said once.
constexpr size_t kRecentReports = 16;
constexpr time_t kRepeatSeconds = 60;

struct RecentReports {
    std::mutex lock;
    std::deque<std::pair<std::string, time_t>> texts;
};

bool seen_lately(const std::string &text) {
    static RecentReports *recent = new RecentReports;  // never destroyed: usable from exit handlers
    std::lock_guard<std::mutex> g(recent->lock);
    const time_t now = std::time(nullptr);
    for (auto &[t, when] : recent->texts) {
        if (t == text && now - when < kRepeatSeconds) return true;
    }
    recent->texts.emplace_back(text, now);
    if (recent->texts.size() > kRecentReports) recent->texts.pop_front();
    return false;
}

// Where reports go instead of standard error, when a program says so.
struct Reporter {
    std::mutex lock;
    void (*report)(const char *, void *) = nullptr;
    void *arg = nullptr;
};

Reporter &the_reporter() {
    static Reporter *reporter = new Reporter;  // never destroyed: usable from exit handlers
    return *reporter;
}

void report(const char *tag, const std::string &text) {
    // A fatal report or a fault is always shown: it is the last word.
    if (!*tag && seen_lately(text)) return;
    if (std::strcmp(tag, " *fatal*") != 0) {
        Reporter &r = the_reporter();
        void (*to)(const char *, void *) = nullptr;
        void *arg = nullptr;
        {
            std::lock_guard<std::mutex> g(r.lock);
            to = r.report;
            arg = r.arg;
        }
        if (to) {
            std::string message = text;
            if (message.empty() || message.back() != '\n') message += '\n';
            to(message.c_str(), arg);
            return;
        }
    }
    std::string line = program_name();
    line += tag;
    line += ": ";
    line += text;
    if (line.back() != '\n') line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// The register's messages from position `from` (an index into the kept
// messages) on, one line ended by a newline each; when printed for a
// person, a message that repeats one already shown is left out.
std::string collect(const Register &r, size_t from, bool once) {
    std::string out;
    std::set<std::string> shown;
    for (size_t i = from; i < r.messages.size(); i++) {
        const std::string &m = r.messages[i];
        if (once && !shown.insert(m).second) continue;
        out += m;
        if (m.empty() || m.back() != '\n') out += '\n';
    }
    return out;
}

// Writes the register's messages from sequence number `from` on to f.
void print_from(FILE *f, long from) {
    Register &r = the_register();
    std::lock_guard<std::mutex> g(r.lock);
    const long first = std::max(from, r.first());
    std::fputs(collect(r, static_cast<size_t>(first - r.first()), true).c_str(), f);
}

// The last n messages (all when n is 0 or more than there are).
std::string last_messages(int n, bool once) {
    Register &r = the_register();
    std::lock_guard<std::mutex> g(r.lock);
    const size_t count = r.messages.size();
    const size_t start = (n <= 0 || static_cast<size_t>(n) >= count) ? 0 : count - static_cast<size_t>(n);
    return collect(r, start, once);
}

}  // namespace

#define LG_FORMAT_MESSAGE(text)              \
    int saved_errno = errno;                 \
    va_list ap;                              \
    va_start(ap, fmt);                       \
    std::string text = format(flag, saved_errno, fmt, ap); \
    va_end(ap)

extern "C" {

void elog_log(int flag, const char *fmt, ...) {
    LG_FORMAT_MESSAGE(text);
    add(std::move(text));
}

void elog_complain(int flag, const char *fmt, ...) {
    LG_FORMAT_MESSAGE(text);
    report("", text);
}

void elog_notify(int flag, const char *fmt, ...) {
    LG_FORMAT_MESSAGE(text);
    report("", text);
}

void elog_fault(int flag, const char *fmt, ...) {
    LG_FORMAT_MESSAGE(text);
    report(" *fault*", text);
}

void elog_die(int flag, const char *fmt, ...) {
    LG_FORMAT_MESSAGE(text);
    print_from(stderr, 0);
    report(" *fatal*", text);
    std::exit(1);
}

void elog_out_of_memory(const char *file, int line, const char *function, unsigned long bytes,
                        const char *what) {
    // No allocation here: memory is what ran out.
    std::fprintf(stderr, "Out of memory in %s at line %d of '%s'\n\tCan't malloc %lu bytes for %s\n", function,
                 line, file, bytes, what);
    std::fflush(stderr);
    std::exit(1);
}

void elog_set_reporter(void (*report_to)(const char *, void *), void *arg) {
    Reporter &r = the_reporter();
    std::lock_guard<std::mutex> g(r.lock);
    r.report = report_to;
    r.arg = arg;
}

void elog_clear_register(int flag) {
    if (flag == 1) print_from(stderr, 0);
    Register &r = the_register();
    std::lock_guard<std::mutex> g(r.lock);
    r.messages.clear();
}

int elog_mark(void) {
    Register &r = the_register();
    std::lock_guard<std::mutex> g(r.lock);
    return static_cast<int>(r.next);
}

void elog_flush(int flag, int mark) {
    if (flag == 1) print_from(stderr, mark);
    Register &r = the_register();
    std::lock_guard<std::mutex> g(r.lock);
    while (!r.messages.empty() && r.next - 1 >= mark) {
        r.messages.pop_back();
        r.next--;
    }
}

int elog_count(void) {
    Register &r = the_register();
    std::lock_guard<std::mutex> g(r.lock);
    return static_cast<int>(r.messages.size());
}

char *elog_string(int n) { return lg_strdup(last_messages(n, false).c_str(), "elog_string"); }

void elog_print(FILE *f, int n) { std::fputs(last_messages(n, true).c_str(), f); }

}  // extern "C"
