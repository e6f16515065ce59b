// dbcopy: records of a table or view copied into another table, same-typed
// fields as text, the rest converted or computed by expressions compiled
// once for the whole copy; each output record is assembled whole, and the
// records are appended in batches of whole records, one write each, so
// that a copy cut short leaves whole copies of the first records.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "p_db.h"
#include "p_storage.h"
#include "storage/text_check.h"
#include "views/progress_count.h"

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

// What one step found on the current input record, ready to be written:
// the source field's text (or bytes) in `text`, or a value (`value.t` an
// evaluated text, owned here).
struct Found {
    bool ready = false;
    Dbvalue value{};
    char *owned = nullptr;
    std::vector<char> text;
    void clear() {
        std::free(owned);
        owned = nullptr;
        ready = false;
    }
    ~Found() { std::free(owned); }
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

// Reads or computes what step puts in its field for input record `record`.
// Done before the output's lock is taken: evaluation may set up and lock
// the input's tables, and no two tables' locks are held at once.
void find_step(Step &step, long record, Found &found) {
    found.clear();
    step.source.record = record;
    if (step.copy) {
        if (dbget(step.source, found.text.data()) != 0) return;
        if (step.type == dbDBPTR) std::memcpy(&found.value.db, found.text.data(), sizeof found.value.db);
        found.ready = true;
        return;
    }
    Dbptr from = step.source;
    from.field = dbALL;
    if (step.type == dbSTRING) {
        found.ready = dbex_eval(from, step.tree, 0, &found.owned) != dbINVALID && found.owned;
        found.value.t = found.owned;
    } else if (step.type == dbREAL || step.type == dbTIME) {
        found.ready = dbex_eval(from, step.tree, 0, &found.value.d) != dbINVALID;
    } else {
        found.ready = dbex_eval(from, step.tree, 0, &found.value.i) != dbINVALID;
    }
}

// Writes what step found into the field of output record `record` (the
// scratch record, for all but a copy straight into a table) through the
// library's own field writes, which convert, pad and report overflows.
void write_step(const Step &step, Found &found, long record, Dbptr output) {
    if (!found.ready) return;
    Dbptr out = output;
    out.field = step.field;
    out.record = record;
    if (step.copy && step.type != dbDBPTR) {
        dbput(out, found.text.data());
    } else {
        dbputx(out, &found.value);
    }
}

// Bytes of assembled records kept waiting before they are appended: one
// write and one sync for this many is still quick, and a reader that meets
// the write part done waits for it.
constexpr size_t kWaitingBytes = 4 << 20;

// The records assembled and not yet appended, laid end to end, and the
// appends of the copy so far.
class Waiting {
  public:
    explicit Waiting(Dbptr output) : output_(output) {}

    // Room for one more record of size bytes at the end, counted in.
    char *room(size_t size) {
        records_.resize(records_.size() + size);
        n_++;
        return records_.data() + records_.size() - size;
    }
    size_t bytes() const { return records_.size(); }

    // Appends the records waiting (add_records): false when one of them
    // could not be appended, those before it kept.
    bool append() {
        if (n_ == 0) return true;
        long added = 0;
        const long number = lg_storage::add_records(output_, records_.data(), n_, &added);
        if (first_ < 0 && added > 0) first_ = number;
        const bool all = added == n_;
        records_.clear();
        n_ = 0;
        return all;
    }
    // The number of the copy's first record appended, or dbINVALID.
    long first() const { return first_; }

  private:
    Dbptr output_;
    std::vector<char> records_;
    long n_ = 0;
    long first_ = dbINVALID;
};

// What became of one record's assembly.
enum class Assembled { waiting, refused, failed };

// Assembles the output record from found in the output table's scratch
// record, starting from the null record, and puts it at the end of the
// records waiting.  The scratch record is given back what it held, as a
// copy that only appends leaves it.  The table's lock is held from the
// null record to the copy, as dbaddv holds it to its append, so no other
// thread's values mix in.  refused when the append would refuse the
// record (the record then waits last, for the append to say why); failed,
// nothing added, when the null record could not be had.  *transient tells
// whether the output is a table in memory.
Assembled assemble(const Plan &plan, std::vector<Found> &found, Dbptr output, std::vector<char> &saved,
                   Waiting &waiting, bool *transient) {
    Dbptr null_db = output;
    null_db.record = dbNULL;
    Database *database = lg_resolve::database_at(output.database);
    Table *table = lg_storage::table_made(database, lg_resolve::relation_at(database, output.table));
    lg_resolve::TableLock appending(table);
    char *scratch = table ? lg_resolve::scratch_record(database, table) : nullptr;
    const size_t size = table && table->rel->size > 0 ? static_cast<size_t>(table->rel->size) : 0;
    if (scratch && saved.size() < size) saved.resize(size);
    if (scratch) std::memcpy(saved.data(), scratch, size);
    // A scratch record that did not take the null record would lend its
    // old values to the fields the copy leaves out.
    if (lg_storage::start_new_record(null_db, appending) != 0 || !scratch) {
        if (scratch) std::memcpy(scratch, saved.data(), size);
        return Assembled::failed;
    }
    for (size_t i = 0; i < plan.steps.size(); i++) write_step(plan.steps[i], found[i], dbSCRATCH, output);
    char *record = waiting.room(size);
    std::memcpy(record, scratch, size);
    std::memcpy(scratch, saved.data(), size);
    *transient = table->rel->transient;
    // Known now, so that no record after it is computed: its append says
    // why, once those before it are in.
    const int mark = elog_mark();
    const bool allowed = lg_storage::record_appendable(record, table->rel);
    elog_flush(0, mark);
    return allowed ? Assembled::waiting : Assembled::refused;
}

}  // namespace

extern "C" {

long dbcopy(Dbptr dbinput, Dbptr dboutput, Arr *expressions) {
    Dbptr input{dbinput.database, dbinput.table, dbALL, dbALL};
    Dbptr output{dboutput.database, dboutput.table, dbALL, dbALL};
    Plan plan;
    if (plan_copy(input, output, expressions, plan) > 0) return -1;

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

    std::vector<Found> found(plan.steps.size());
    for (Found &f : found) f.text.resize(static_cast<size_t>(std::max(1024L, plan.widest)) + 10);
    if (e - s == 1 && dboutput.record == dbSCRATCH) {
        for (size_t i = 0; i < plan.steps.size(); i++) {
            find_step(plan.steps[i], s, found[i]);
            write_step(plan.steps[i], found[i], dbSCRATCH, output);
        }
        return dbSCRATCH;
    }
    std::vector<char> saved;
    Waiting waiting(output);
    Dbprogress *progress = lg_views::thread_progress();
    lg_views::progress_start(progress, e - s);
    for (long r = s; r < e; r++) {
        for (size_t i = 0; i < plan.steps.size(); i++) find_step(plan.steps[i], r, found[i]);
        bool transient = false;
        const Assembled assembled = assemble(plan, found, output, saved, waiting, &transient);
        if (assembled == Assembled::failed) {
            waiting.append();
            return waiting.first();
        }
        // The first record is appended at once, so that what keeps the
        // table from taking records is said at the first, and the table
        // has data to map for the records after it; a table in memory
        // takes each record as it comes.
        if (assembled == Assembled::refused || r == s || transient || waiting.bytes() >= kWaitingBytes) {
            if (!waiting.append() || assembled == Assembled::refused) return waiting.first();
        }
        if ((r - s + 1) % lg_views::kProgressChunk == 0) lg_views::progress_add(progress, lg_views::kProgressChunk);
    }
    waiting.append();
    lg_views::progress_add(progress, (e - s) % lg_views::kProgressChunk);
    return waiting.first();
}

}  // extern "C"
