// dbcopy: records of a table or view copied into another table field by
// field, same-typed fields as text, the rest converted or computed by
// expressions compiled once for the whole copy.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "p_db.h"

namespace {

// One output field: copied as text from `source`, computed by `tree`, or
// neither (left as the null record has it).
struct Step {
    long field = 0;
    int type = 0;
    Dbptr source{};
    bool copy = false;
    Expression *tree = nullptr;
};

struct Plan {
    std::vector<Step> steps;
    long widest = 0;
    ~Plan() {
        for (Step &s : steps) dbex_free(s.tree);
    }
};

// Only the value types of the expression language can be asked of it.
bool computable(int type) { return type >= dbBOOLEAN && type <= dbSTRING; }

// Plans every field of output; the number of expressions that did not
// compile.
long plan_copy(Dbptr input, Dbptr output, Arr *expressions, Plan &plan) {
    long failures = 0, count = 0;
    dbquery(output, dbFIELD_COUNT, &count);
    for (long f = 0; f < count; f++) {
        Dbptr out = output;
        out.field = f;
        char *name = nullptr;
        long size = 0, type = 0;
        if (dbquery(out, dbFIELD_NAME, &name) != 0 || !name) continue;
        dbquery(out, dbFIELD_SIZE, &size);
        dbquery(out, dbFIELD_TYPE, &type);
        plan.widest = std::max(plan.widest, size);
        Step step;
        step.field = f;
        step.source = input;
        step.type = static_cast<int>(type);
        const char *text = expressions ? static_cast<const char *>(getarr(expressions, name)) : nullptr;
        if (!text) {
            step.source = dblookup(input, nullptr, nullptr, name, nullptr);
            if (step.source.field < 0) continue;
            int source_type = 0;
            Dbptr probe = step.source;
            probe.record = dbALL;
            long t = 0;
            if (dbquery(probe, dbFIELD_TYPE, &t) >= 0) source_type = static_cast<int>(t);
            step.copy = source_type == step.type;
            if (!step.copy) text = name;
        }
        if (text) {
            if (!computable(step.type) ||
                dbex_compile(input, const_cast<char *>(text), &step.tree, step.type) < 0) {
                elog_log(0, "Can't compile expression '%s'\n", text);
                failures++;
                continue;
            }
        }
        plan.steps.push_back(step);
    }
    return failures;
}

void write_step(const Step &step, long record, Dbptr output, char *buffer) {
    Dbptr out = output;
    out.field = step.field;
    out.record = record;
    if (step.copy) {
        if (dbget(step.source, buffer) != 0) return;
        if (step.type == dbDBPTR) {
            Dbvalue value;
            std::memcpy(&value.db, buffer, sizeof value.db);
            dbputx(out, &value);
        } else {
            dbput(out, buffer);
        }
        return;
    }
    Dbptr from = step.source;
    from.field = dbALL;
    Dbvalue value;
    if (step.type == dbSTRING) {
        char *text = nullptr;
        if (dbex_eval(from, step.tree, 0, &text) != dbINVALID && text) {
            value.t = text;
            dbputx(out, &value);
        }
        std::free(text);
    } else if (step.type == dbREAL || step.type == dbTIME) {
        if (dbex_eval(from, step.tree, 0, &value.d) != dbINVALID) dbputx(out, &value);
    } else {
        if (dbex_eval(from, step.tree, 0, &value.i) != dbINVALID) dbputx(out, &value);
    }
}

}  // namespace

extern "C" {

long dbcopy(Dbptr dbinput, Dbptr dboutput, Arr *expressions) {
    Dbptr input{dbinput.database, dbinput.table, dbALL, dbALL};
    Dbptr output{dboutput.database, dboutput.table, dbALL, dboutput.record == dbSCRATCH ? dbSCRATCH : dbALL};
    Plan plan;
    if (plan_copy(input, Dbptr{output.database, output.table, dbALL, dbALL}, expressions, plan) > 0) return -1;

    // A pointer to one record names that record, which the range of a
    // bundle would take for the whole table.
    long s = 0, e = 0;
    if (dbinput.record >= 0 && dbinput.field < 0) {
        s = static_cast<long>(dbinput.record);
        e = s + 1;
    } else {
        dbget_range(dbinput, &s, &e);
    }
    if (e <= s) return -1;

    std::vector<char> buffer(static_cast<size_t>(std::max(1024L, plan.widest)) + 10);
    const bool into_scratch = e - s == 1 && output.record == dbSCRATCH;
    long first = dbSCRATCH;
    for (long r = s; r < e; r++) {
        long record = dbSCRATCH;
        if (!into_scratch) {
            record = dbaddnull(Dbptr{output.database, output.table, dbALL, dbALL});
            if (record < 0) return r == s ? dbINVALID : first;
            if (r == s) first = record;
        }
        for (Step &step : plan.steps) {
            step.source.record = r;
            write_step(step, record, output, buffer.data());
        }
    }
    return first;
}

}  // extern "C"
