// The expressions lgdb summary groups by and summarises: each named
// (NAME=EXPR, else by its text), compiled once, evaluated on each record
// into a value that is null by the rule of null_values.h, and its numbers
// written rounded as the field's print format, --precision or six
// significant digits say.
#pragma once

#include <string>
#include <vector>

#include "lg/db.h"
#include "lgdb.h"
#include "null_values.h"
#include "summary_stats.h"

namespace lgdb {

// One value of an expression on one record.
struct Value {
    bool null = false;
    double number = 0;  // booleans 0 or 1, integers, reals, times
    std::string text;   // texts
    bool operator<(const Value &o) const {
        if (null != o.null) return o.null;  // nulls last
        if (number != o.number) return number < o.number;
        return text < o.text;
    }
};

class SummaryItem {
  public:
    // word is NAME=EXPR or EXPR: NAME letters, digits and _, not starting
    // with a digit, and the = not part of == or =~.
    explicit SummaryItem(const std::string &word);
    SummaryItem(const SummaryItem &) = delete;
    SummaryItem(SummaryItem &&other) noexcept;
    ~SummaryItem();

    // Compiles the expression against table db: false with the reason
    // registered (also for a type summary can't take).
    bool compile(Dbptr db, const char *precision_set, int precision, bool epoch);
    // Its value on record: false with the reason registered when it can't
    // be evaluated.
    bool evaluate(Dbptr record, Value *value) const;

    const std::string &name() const { return name_; }
    long type() const { return type_; }
    bool text() const { return type_ == dbSTRING; }
    bool numeric() const { return type_ != dbSTRING && type_ != dbBOOLEAN; }
    // A value as it prints: a key, a minimum or a maximum.
    std::string value_text(const Value &value) const;
    // A mean, a percentile (exact: false) or a standard deviation (a
    // spread: true, in seconds for times).
    std::string statistic_text(double value, bool spread) const;

  private:
    std::string name_, text_;
    Expression *tree_ = nullptr;
    long type_ = 0;
    NullFields nulls_;
    Decimals decimals_;
    bool epoch_ = false;
};

}  // namespace lgdb
