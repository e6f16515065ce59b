// The expressions of lgdb summary (see summary_values.h).
#include "summary_values.h"

#include <cctype>
#include <cstdlib>

namespace lgdb {

namespace {

// The casts are needed because isalpha and isdigit are undefined for negative char values, which
// bytes beyond ASCII can be.
bool name_char(char c, bool first) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           (!first && std::isdigit(static_cast<unsigned char>(c)));
}

// The decimals of the print format of the field tree is, when it is one.
std::optional<int> field_decimals(Dbptr db, const Expression *tree) {
    // Anything but a lone field, such as a product of two, has no print format of its own.
    if (tree->kind != exFIELD || !tree->value.s) return std::nullopt;
    const int mark = elog_mark();
    Dbptr f = dblookup(db, nullptr, nullptr, tree->value.s, nullptr);
    char *format = nullptr;
    const bool found = f.field >= 0 && dbquery(f, dbFIELD_FORMAT, &format) == 0;
    elog_flush(0, mark);
    return found ? format_decimals(format) : std::nullopt;
}

}  // namespace

SummaryItem::SummaryItem(const std::string &word) : name_(word), text_(word) {
    size_t i = 0;
    while (i < word.size() && name_char(word[i], i == 0)) i++;
    if (i > 0 && i + 1 < word.size() && word[i] == '=' && word[i + 1] != '=' && word[i + 1] != '~') {
        name_ = word.substr(0, i);
        text_ = word.substr(i + 1);
    }
}

SummaryItem::SummaryItem(SummaryItem &&o) noexcept
    : name_(std::move(o.name_)), text_(std::move(o.text_)), tree_(o.tree_), type_(o.type_),
      nulls_(std::move(o.nulls_)), decimals_(o.decimals_), epoch_(o.epoch_) {
    // The tree has one owner: without this both destructors would free it.
    o.tree_ = nullptr;
}

SummaryItem::~SummaryItem() { dbex_free(tree_); }

// Must succeed before evaluate or the text methods are used, as they go by type_ and tree_.
// Decimals are chosen in order: the precision asked for, 3 for times, then the field's format, so
// a Real field with "%7.2f" gets 2. Otherwise six significant digits stand.
bool SummaryItem::compile(Dbptr db, const char *precision_set, int precision, bool epoch) {
    type_ = compile_expression(db, text_.c_str(), &tree_, 0);
    if (type_ == dbINVALID) return false;
    // The range test relies on the numeric order of the type constants, with dbDBPTR taken out by
    // itself.
    if (type_ < dbBOOLEAN || type_ > dbSTRING || type_ == dbDBPTR) {
        elog_log(0, "%s gives %s, which has no statistics: give a number, a time, a boolean or a text\n",
                 name_.c_str(), type_ == dbDBPTR ? "a record pointer" : "no value");
        return false;
    }
    nulls_ = NullFields::of_expression(db, tree_);
    epoch_ = epoch;
    if (precision_set)
        decimals_.fixed = precision;
    else if (type_ == dbTIME)
        decimals_.fixed = 3;  // times are kept to the millisecond
    else if (const auto places = field_decimals(db, tree_); places && type_ == dbREAL)
        decimals_.fixed = *places;
    return true;
}

// False means the evaluation failed, not that the value is null. One null field makes the whole
// value null, and the expression is then not evaluated at all.
bool SummaryItem::evaluate(Dbptr record, Value *value) const {
    *value = Value();
    if (nulls_.any_null(record)) {
        value->null = true;
        return true;
    }
    switch (type_) {
    case dbBOOLEAN:
    case dbINTEGER:
    case dbYEARDAY: {
        // dbex_eval writes through an untyped pointer, so the variable must match the type: long
        // here, double or char * below.
        long v = 0;
        if (dbex_eval(record, tree_, 0, &v) == dbINVALID) return false;
        value->number = static_cast<double>(v);
        return true;
    }
    case dbREAL:
    case dbTIME:
        return dbex_eval(record, tree_, 0, &value->number) != dbINVALID;
    default: {
        char *v = nullptr;
        if (dbex_eval(record, tree_, 0, &v) == dbINVALID) return false;
        value->text = v ? v : "";
        // The text handed back by dbex_eval belongs to the caller and has been copied by now.
        std::free(v);
        return true;
    }
    }
}

std::string SummaryItem::value_text(const Value &value) const {
    switch (type_) {
    case dbSTRING:
        return value.text;
    case dbBOOLEAN:
        return value.number != 0 ? "true" : "false";
    case dbINTEGER:
    case dbYEARDAY:
        // Values are held as doubles; the cast back prints 2024123 without decimals.
        return std::to_string(static_cast<long>(value.number));
    default:
        return statistic_text(value.number, false);
    }
}

// A spread of times is a length in seconds, not a moment, so it is written as a number even when
// times are readable: 12.5 gives "12.500" with the 3 decimals of a time.
std::string SummaryItem::statistic_text(double value, bool spread) const {
    if (type_ == dbTIME && !spread && !epoch_) {
        char *t = strtime(value);
        std::string text = t ? t : "";
        std::free(t);
        return text;
    }
    return number_text(value, decimals_);
}

}  // namespace lgdb
